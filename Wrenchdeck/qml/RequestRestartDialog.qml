import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// Asks before a change that needs the program restarted: "Cancel" emits
// cancel() and closes, "Save & Restart" emits saveAndRestart() (the page
// disables the dialog while the restart is under way).
Item {
    id: dialog

    property string text: qenTranslations.lookUp("Changes require restart") + qenTranslations.languageBinder

    // Closed by the page it is on when that page closes (Widget_MenuPage).
    readonly property bool closesWithPage: true

    signal cancel()
    signal saveAndRestart()

    anchors.fill: parent
    z: 500
    visible: false
    opacity: enabled ? 1 : Style.disabledOpacity

    function show() {
        visible = true;
    }

    function close() {
        visible = false;
    }

    Rectangle {
        anchors.fill: parent
        color: Style.dimColor

        // Nothing below the dialog takes a touch.
        MouseArea {
            anchors.fill: parent
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 460
        height: 200
        radius: 8
        color: Style.dialogColor
        border.color: Style.selectionColor
        border.width: 3

        Text {
            objectName: "restartText"
            y: 30
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: dialog.text
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 25
            spacing: 40

            Widget_Quenco_Button2 {
                objectName: "restartCancel"
                shortButton: true
                text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
                onClicked: {
                    dialog.close();
                    dialog.cancel();
                }
            }

            Widget_Quenco_Button2 {
                objectName: "restartSave"
                shortButton: true
                width: 160
                text: qenTranslations.lookUp("Save & Restart") + qenTranslations.languageBinder
                onClicked: dialog.saveAndRestart()
            }
        }
    }
}
