import QtQuick 2.15
import QtQuick.Controls 2.15
import "../js/style.js" as Style

// A square image tile that works as a radio button (or, with autoExclusive
// false, as a toggle): imgBtnSource fills the tile, radioButtonText stands at
// textLocation ("bottom", "top", "left" or "right") and xout draws a red cross
// over the tile. A checked tile has a border in the selection colour.
AbstractButton {
    id: control

    property string radioButtonText: ""
    property var radioButtonValue
    property url imgBtnSource: ""
    property bool xout: false
    property string textLocation: "bottom"
    property int tileSize: 80
    property color textColor: Style.textColor
    property int fontSize: Style.fontSizeSmall

    readonly property bool textBeside: textLocation === "left" || textLocation === "right"

    checkable: true
    autoExclusive: true
    text: radioButtonText
    opacity: enabled ? 1 : Style.disabledOpacity
    implicitWidth: textBeside ? tileSize + 6 + label.implicitWidth : Math.max(tileSize, label.implicitWidth)
    implicitHeight: textBeside ? Math.max(tileSize, label.implicitHeight) : tileSize + 4 + label.implicitHeight
    contentItem: Item {}
    background: Item {}

    Rectangle {
        id: tile
        width: control.tileSize
        height: control.tileSize
        x: control.textLocation === "left" ? control.width - width
           : control.textLocation === "right" ? 0 : (control.width - width) / 2
        y: control.textLocation === "top" ? control.height - height
           : control.textBeside ? (control.height - height) / 2 : 0
        radius: 6
        color: control.pressed ? Style.buttonPressedColor : Style.buttonColor
        border.width: control.checked ? 4 : 1
        border.color: control.checked ? Style.selectionColor : Style.buttonBorderColor

        Image {
            anchors.fill: parent
            anchors.margins: 6
            source: control.imgBtnSource
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }

        // The red cross of a crossed-out tile
        Rectangle {
            visible: control.xout
            anchors.centerIn: parent
            width: parent.width * 1.3
            height: 5
            color: Style.warningColor
            rotation: 45
            antialiasing: true
        }
        Rectangle {
            visible: control.xout
            anchors.centerIn: parent
            width: parent.width * 1.3
            height: 5
            color: Style.warningColor
            rotation: -45
            antialiasing: true
        }
    }

    Text {
        id: label
        text: control.text
        color: control.checked ? Style.selectionColor : control.textColor
        font.family: Style.fontFamily
        font.pixelSize: control.fontSize
        horizontalAlignment: Text.AlignHCenter
        x: control.textLocation === "left" ? 0
           : control.textLocation === "right" ? tile.width + 6 : (control.width - width) / 2
        y: control.textLocation === "top" ? 0
           : control.textBeside ? (control.height - height) / 2 : tile.height + 4
    }
}
