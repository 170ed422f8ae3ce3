import QtQuick 2.15
import "../js/style.js" as Style

// An image tile with an optional caption; selected tiles have a border in the
// selection colour. clicked() and pressAndHold() on a touch.
Rectangle {
    id: holder

    property url source: ""
    property string text: ""
    property bool selected: false
    property int fontSize: Style.fontSizeSmall

    signal clicked()
    signal pressAndHold()

    width: 120
    height: 120
    radius: 4
    color: area.pressed ? Style.buttonPressedColor : Style.buttonColor
    border.width: selected ? 4 : 1
    border.color: selected ? Style.selectionColor : Style.buttonBorderColor

    Image {
        anchors.fill: parent
        anchors.margins: 6
        anchors.bottomMargin: caption.visible ? caption.height + 6 : 6
        source: holder.source
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        sourceSize.width: 256
        sourceSize.height: 256
    }

    Text {
        id: caption
        visible: text.length > 0
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        width: parent.width - 8
        x: 4
        text: holder.text
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: holder.fontSize
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideMiddle
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: holder.clicked()
        onPressAndHold: holder.pressAndHold()
    }
}
