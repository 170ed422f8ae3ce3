import QtQuick 2.15
import "../js/style.js" as Style

// A delete button. Checkable (the default) it stays checked after a click and
// then blinks between its two colours until it is clicked again.
Rectangle {
    id: trash

    property bool checkable: true
    property bool checked: false
    property color colorA: Style.trashColorA
    property color colorB: Style.trashColorB
    property bool blinkPhase: false

    signal clicked()

    width: Style.smallButtonWidth
    height: Style.smallButtonHeight
    radius: Style.buttonRadius
    opacity: enabled ? 1 : Style.disabledOpacity
    color: area.pressed ? Style.buttonPressedColor
         : (checked && blinkPhase) ? colorB : (checked ? colorA : Style.buttonColor)
    border.width: 1
    border.color: Style.buttonBorderColor

    onCheckedChanged: blinkPhase = false

    Timer {
        interval: 500
        repeat: true
        running: trash.checked && trash.visible
        onTriggered: trash.blinkPhase = !trash.blinkPhase
    }

    // A waste bin: lid, handle and body with ribs
    Item {
        anchors.centerIn: parent
        width: 28
        height: 34

        Rectangle { x: 10; y: 0; width: 8; height: 4; color: "white" }
        Rectangle { x: 0; y: 4; width: 28; height: 4; radius: 1; color: "white" }
        Rectangle {
            x: 3; y: 10; width: 22; height: 24; radius: 2
            color: "transparent"
            border.color: "white"
            border.width: 3
            Rectangle { x: 7; y: 4; width: 2; height: 16; color: "white" }
            Rectangle { x: 13; y: 4; width: 2; height: 16; color: "white" }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: {
            if (trash.checkable)
                trash.checked = !trash.checked;
            trash.clicked();
        }
    }
}
