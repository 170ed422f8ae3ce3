import QtQuick 2.15
import "../js/style.js" as Style

// A framed group with a title in its top edge. The children go into the area
// below the title (the frame less its margins).
Rectangle {
    id: container

    property string title: ""
    property bool titleBold: false
    property int titleSize: Style.fontSizeNormal
    property color titleColor: Style.textColor
    default property alias contents: body.data

    radius: Style.containerRadius
    color: Style.panelColor
    border.width: Style.containerBorderWidth
    border.color: Style.panelBorderColor

    Text {
        id: titleText
        x: Style.margin
        y: 4
        width: container.width - 2 * Style.margin
        text: container.title
        visible: text.length > 0
        color: container.titleColor
        font.family: Style.fontFamily
        font.pixelSize: container.titleSize
        font.bold: container.titleBold
        elide: Text.ElideRight
    }

    Item {
        id: body
        x: Style.containerBorderWidth
        y: titleText.visible ? titleText.y + titleText.height + 4 : Style.containerBorderWidth
        width: container.width - 2 * Style.containerBorderWidth
        height: container.height - y - Style.containerBorderWidth
    }
}
