import QtQuick 2.15
import "javascript/style.js" as Style

// A labelled value box of the service pages that opens a keyboard when
// touched: the page handles tapped() (typically keyboard.showKeyboard(field,
// ...)), and the keyboard writes its result into `text`. displayText is what
// the box shows (the text itself unless the page masks it).
Item {
    id: field

    property string label: ""
    property string text: ""
    property string displayText: text
    property int labelWidth: 220
    property int boxWidth: 180

    signal tapped()

    width: labelWidth + boxWidth
    height: 44
    opacity: enabled ? 1 : Style.disabledOpacity

    Text {
        width: field.labelWidth - Style.margin
        anchors.verticalCenter: parent.verticalCenter
        text: field.label
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        elide: Text.ElideRight
    }

    Rectangle {
        id: box
        objectName: "inputBox"
        x: field.labelWidth
        width: field.boxWidth
        height: field.height
        radius: 4
        color: Style.displayColor
        border.width: area.pressed ? 2 : 1
        border.color: area.pressed ? Style.selectionColor : Style.menuBorderColor

        Text {
            objectName: "inputText"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: Text.AlignVCenter
            text: field.displayText
            color: Style.displayTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
            elide: Text.ElideRight
        }

        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: field.tapped()
        }
    }
}
