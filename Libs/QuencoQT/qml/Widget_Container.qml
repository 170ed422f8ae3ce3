import QtQuick 2.15
import "../js/style.js" as Style

// A framed group of widgets; the children are placed inside the frame.
Rectangle {
    radius: Style.containerRadius
    color: Style.panelColor
    border.width: Style.containerBorderWidth
    border.color: Style.panelBorderColor
}
