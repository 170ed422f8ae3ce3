import QtQuick 2.15
import "../js/style.js" as Style

// A bar filled to value between from and to; showText adds the percentage.
Rectangle {
    id: bar

    property real from: 0
    property real to: 100
    property real value: 0
    property bool showText: false
    property color barColor: Style.selectionColor
    readonly property real fraction: to > from ? Math.max(0, Math.min(1, (value - from) / (to - from))) : 0

    width: 300
    height: 24
    radius: 4
    color: Style.panelColor
    border.color: Style.panelBorderColor

    Rectangle {
        x: 2
        y: 2
        width: (bar.width - 4) * bar.fraction
        height: bar.height - 4
        radius: 3
        color: bar.barColor
    }

    Text {
        anchors.centerIn: parent
        visible: bar.showText
        text: Math.round(bar.fraction * 100) + "%"
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Math.max(10, bar.height - 10)
    }
}
