import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/style.js" as Style

// A radio button drawn like the standard button (108 by 68 pixels): text and
// optional image, the selection colour while checked. Exclusive among the
// buttons of the same parent, or of a ButtonGroup.
AbstractButton {
    id: control

    property string radioButtonText: ""
    property var radioButtonValue
    property url imgBtnSource: ""
    property int fontSize: Style.fontSizeNormal

    checkable: true
    autoExclusive: true
    text: radioButtonText
    implicitWidth: Style.buttonWidth
    implicitHeight: Style.shortButtonHeight
    opacity: enabled ? 1 : Style.disabledOpacity

    background: Rectangle {
        radius: Style.buttonRadius
        color: control.pressed ? Style.buttonPressedColor : Style.buttonColor
        border.width: control.checked ? 3 : 1
        border.color: control.checked ? Style.selectionColor : Style.buttonBorderColor
    }

    contentItem: Column {
        spacing: 2

        Image {
            visible: control.imgBtnSource != ""
            source: control.imgBtnSource
            width: parent.width
            height: visible ? control.availableHeight - label.height - 2 : 0
            fillMode: Image.PreserveAspectFit
        }

        Text {
            id: label
            text: control.text
            width: parent.width
            height: control.imgBtnSource != "" ? implicitHeight : control.availableHeight
            color: control.checked ? Style.selectionColor : Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: control.fontSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
    }
}
