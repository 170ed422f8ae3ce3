import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/style.js" as Style

// A round radio button with its text to the right (and an optional image
// between them). Buttons with the same parent are exclusive; a ButtonGroup
// groups others. radioButtonValue carries the value the choice stands for.
RadioButton {
    id: control

    property string radioButtonText: ""
    property var radioButtonValue
    property url imgBtnSource: ""
    property color textColor: Style.textColor
    property int fontSize: Style.fontSizeNormal

    text: radioButtonText
    spacing: 10
    padding: 4
    opacity: enabled ? 1 : Style.disabledOpacity

    indicator: Rectangle {
        implicitWidth: 30
        implicitHeight: 30
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 15
        color: "white"
        border.width: 2
        border.color: control.checked ? Style.selectionColor : Style.buttonBorderColor

        Rectangle {
            anchors.centerIn: parent
            width: 16
            height: 16
            radius: 8
            color: Style.selectionColor
            visible: control.checked
        }
    }

    contentItem: Row {
        leftPadding: control.indicator.width + control.spacing
        spacing: 8

        Image {
            visible: control.imgBtnSource != ""
            source: control.imgBtnSource
            height: 40
            width: visible ? 40 : 0
            fillMode: Image.PreserveAspectFit
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            text: control.text
            color: control.textColor
            font.family: Style.fontFamily
            font.pixelSize: control.fontSize
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
