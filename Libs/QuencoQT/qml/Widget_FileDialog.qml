import QtQuick 2.15
import MyLibrary 2.0
import "../js/style.js" as Style

// A file chooser that is itself a FileHelper: set filterNames and
// disableChangingDirectory first, then currentPath (the first value is the
// top the chooser never climbs above), and call show(). A touch on a folder
// enters it, on a file selects it; "Ok" (enabled while a file is selected)
// hides the chooser and emits chooseFile(path); "Cancel" only hides it.
//
//     Widget_FileDialog {
//         filterNames: ["*.mp4", "*.wmv", "*.mov"]
//         disableChangingDirectory: true
//         onChooseFile: page.useVideo(filePath)
//     }
//     dialog.currentPath = TIDEWELL_LOCATION_VIDEOS_SHARED; dialog.show()
FileHelper {
    id: dialog

    property string cancelButtonText: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
    property string selectButtonText: qenTranslations.lookUp("Ok") + qenTranslations.languageBinder
    property string title: ""
    property string chosenName: ""

    width: 800
    height: 480
    visible: false
    z: 900

    onEnteredChanged: chosenName = isFile ? selectedPath.substring(selectedPath.lastIndexOf("/") + 1) : ""

    function cancel() {
        chosenName = "";
        dialog.visible = false;
    }

    // Touches stay in the chooser.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        anchors.fill: parent
        color: Style.backgroundColor
        border.color: Style.selectionColor
        border.width: 2
        radius: 6
    }

    Text {
        id: pathText
        objectName: "dialogPath"
        x: Style.margin
        y: Style.margin
        width: dialog.width - 2 * Style.margin
        height: 30
        verticalAlignment: Text.AlignVCenter
        text: dialog.title.length > 0 ? dialog.title : dialog.currentPath
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        elide: Text.ElideLeft
    }

    Rectangle {
        id: entryFrame
        x: Style.margin
        anchors.top: pathText.bottom
        anchors.bottom: buttons.top
        anchors.bottomMargin: Style.margin
        width: dialog.width - 2 * Style.margin
        color: Style.listColor
        border.color: Style.panelBorderColor

        ListView {
            id: entryList
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: dialog.folderEntries

            delegate: Rectangle {
                readonly property bool chosen: dialog.isFile && dialog.chosenName === modelData
                objectName: "dialogEntry_" + modelData
                width: entryList.width
                height: Style.listItemHeight
                color: chosen ? Style.listSelectedColor : (index % 2 ? Style.listAlternateColor : Style.listColor)

                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    color: Style.listTextColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal
                    elide: Text.ElideMiddle
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.enterFolder(modelData)
                }
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.margin

        Widget_Quenco_Button2 {
            objectName: "dialogUp"
            text: ".."
            shortButton: true
            enabled: !dialog.disableChangingDirectory
            onClicked: dialog.leaveFolder()
        }

        Widget_Quenco_Button2 {
            objectName: "dialogCancel"
            text: dialog.cancelButtonText
            shortButton: true
            onClicked: dialog.cancel()
        }

        Widget_Quenco_Button2 {
            objectName: "dialogSelect"
            text: dialog.selectButtonText
            shortButton: true
            enabled: dialog.isFile
            onClicked: dialog.choose()
        }
    }
}
