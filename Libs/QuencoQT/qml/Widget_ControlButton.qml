import QtQuick 2.15
import "../js/style.js" as Style

// A labelled status button: `text` beside a lamp that shows `status` (on in
// onColor, off in offColor). clicked() on a touch.
Rectangle {
    id: control

    property string text: ""
    property bool status: false
    property color onColor: Style.okColor
    property color offColor: Style.warningColor
    property int fontSize: Style.fontSizeNormal

    signal clicked()

    width: 200
    height: 50
    radius: Style.buttonRadius
    opacity: enabled ? 1 : Style.disabledOpacity
    color: area.pressed ? Style.buttonPressedColor : Style.buttonColor
    border.color: Style.buttonBorderColor

    Rectangle {
        id: lamp
        objectName: "controlLamp"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 11
        color: control.status ? control.onColor : control.offColor
        border.color: "white"
    }

    Text {
        anchors.left: lamp.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: control.text
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: control.fontSize
        elide: Text.ElideRight
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: control.clicked()
    }
}
