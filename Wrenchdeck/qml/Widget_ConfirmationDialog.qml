import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// A yes/no question over its parent, which it dims and blocks. show() opens
// it, close() closes it (and emits closed()); either button closes it and
// emits yes() or no(). It closes with the page it is on, without an answer.
Item {
    id: dialog

    property string label: qenTranslations.lookUp("Are you sure ?") + qenTranslations.languageBinder
    property string yesButtonText: qenTranslations.lookUp("Yes") + qenTranslations.languageBinder
    property string noButtonText: qenTranslations.lookUp("No") + qenTranslations.languageBinder
    property bool yesButtonVisible: true
    property bool noButtonVisible: true
    // Closed by the page it is on when that page closes (Widget_MenuPage).
    readonly property bool closesWithPage: true

    signal yes()
    signal no()
    signal closed()

    anchors.fill: parent
    z: 950
    visible: false

    function show() {
        visible = true;
    }

    function close() {
        visible = false;
        closed();
    }

    Rectangle {
        anchors.fill: parent
        color: Style.dimColor

        MouseArea {
            anchors.fill: parent
        }
    }

    Rectangle {
        id: box
        anchors.centerIn: parent
        width: Math.min(dialog.width - 20, 560)
        height: question.height + buttons.height + 3 * 25
        radius: 8
        color: Style.dialogColor
        border.color: Style.selectionColor
        border.width: 3

        Text {
            id: question
            objectName: "dialogLabel"
            y: 25
            x: 30
            width: box.width - 60
            text: dialog.label
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Row {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 25
            spacing: 40

            Widget_Quenco_Button2 {
                objectName: "dialogYes"
                text: dialog.yesButtonText
                shortButton: true
                hidden: !dialog.yesButtonVisible
                onClicked: {
                    dialog.close();
                    dialog.yes();
                }
            }

            Widget_Quenco_Button2 {
                objectName: "dialogNo"
                text: dialog.noButtonText
                shortButton: true
                hidden: !dialog.noButtonVisible
                onClicked: {
                    dialog.close();
                    dialog.no();
                }
            }
        }
    }
}
