import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/style.js" as Style

// A time-of-day slider: `steps` positions (48 by default, one per 30 minutes
// from midnight) and a label beside it, which the page fills (for example
// with the time of the position). moved() when the user drags it.
Item {
    id: root

    property alias value: slider.value
    property int steps: 48
    readonly property int position: Math.round(slider.value)
    property string label: ""
    property int labelWidth: 130
    property int fontSize: Style.fontSizeLarge

    signal moved()

    width: 520
    height: 50
    opacity: enabled ? 1 : Style.disabledOpacity

    Slider {
        id: slider
        objectName: "slider"
        width: parent.width - root.labelWidth
        anchors.verticalCenter: parent.verticalCenter
        from: 0
        to: root.steps - 1
        stepSize: 1
        snapMode: Slider.SnapAlways
        onMoved: root.moved()

        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 8
            radius: 4
            color: Style.panelBorderColor

            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 4
                color: Style.selectionColor
            }
        }

        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            implicitWidth: 34
            implicitHeight: 34
            radius: 17
            color: slider.pressed ? Style.selectionColor : "white"
            border.color: Style.selectionColor
            border.width: 2
        }
    }

    Text {
        objectName: "sliderLabel"
        anchors.left: slider.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: root.labelWidth - 10
        text: root.label
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: root.fontSize
    }
}
