import QtQuick 2.15
import "../js/style.js" as Style

// A wheel over a list model (each entry's `name` is shown; a JS array of
// texts works too) with the current entry highlighted in the middle, a "+"
// button above that selects the next entry and a "-" button below that selects
// the previous one, wrapping round at either end. Holding a button repeats the
// step every 250 ms. A tap, and the release of a held button, emit
// scrolled(index); setCurrentIndex emits it as well, setCurrentText does not.
// The wheel cannot be flicked by hand.
Item {
    id: wheel

    property var model: []
    property int currentIndex: 0
    property real xLocation: 0
    property real yLocation: 0
    property int scroll_width: 80
    property int scroll_height: 190
    property int scroll_font_pointsize: 24
    property int buttonHeight: 44
    readonly property int count: !model ? 0 : (model.count !== undefined ? model.count : model.length)

    signal scrolled(int index)

    x: xLocation
    y: yLocation
    width: scroll_width
    height: scroll_height + 2 * buttonHeight
    opacity: enabled ? 1 : Style.disabledOpacity

    function getTextAt(i) {
        if (i < 0 || i >= count)
            return "";
        var entry = typeof model.get === "function" ? model.get(i) : model[i];
        if (entry === undefined || entry === null)
            return "";
        if (typeof entry === "object")
            return entry.name === undefined ? "" : String(entry.name);
        return String(entry);
    }

    function getCurrentIndex() {
        return currentIndex;
    }

    function getCurrentText() {
        return getTextAt(currentIndex);
    }

    function setCurrentIndex(i) {
        if (i < 0 || i >= count)
            return;
        currentIndex = i;
        scrolled(i);
    }

    function setCurrentText(value) {
        for (var i = 0; i < count; ++i) {
            if (getTextAt(i) === String(value)) {
                currentIndex = i;
                return;
            }
        }
        currentIndex = 0;
    }

    function step(delta) {
        if (count === 0)
            return;
        currentIndex = ((currentIndex + delta) % count + count) % count;
    }

    onCurrentIndexChanged: view.positionViewAtIndex(currentIndex, ListView.Center)

    Timer {
        id: repeatTimer
        property int delta: 0
        interval: 250
        repeat: true
        onTriggered: wheel.step(delta)
    }

    Rectangle {
        id: plus
        objectName: "wheelPlus"
        width: parent.width
        height: wheel.buttonHeight
        radius: 4
        color: plusArea.pressed ? Style.selectionColor : Style.buttonColor

        Text {
            anchors.centerIn: parent
            text: "+"
            color: Style.textColor
            font.family: Style.fontFamily
            font.pointSize: wheel.scroll_font_pointsize
        }

        MouseArea {
            id: plusArea
            anchors.fill: parent
            onPressed: {
                wheel.step(1);
                repeatTimer.delta = 1;
                repeatTimer.start();
            }
            onReleased: {
                repeatTimer.stop();
                wheel.scrolled(wheel.currentIndex);
            }
            onCanceled: repeatTimer.stop()
        }
    }

    Rectangle {
        y: wheel.buttonHeight
        width: parent.width
        height: wheel.scroll_height
        color: Style.listColor
        border.color: Style.panelBorderColor
        clip: true

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: view.entryHeight
            color: Style.listSelectedColor
            opacity: 0.5
        }

        ListView {
            id: view
            readonly property int entryHeight: Math.round(wheel.scroll_height / 3)
            anchors.fill: parent
            interactive: false
            model: wheel.model
            highlightRangeMode: ListView.StrictlyEnforceRange
            preferredHighlightBegin: (height - entryHeight) / 2
            preferredHighlightEnd: (height + entryHeight) / 2
            currentIndex: wheel.currentIndex
            // Another model (the month names of another language) puts the
            // list back at its start: the wheel's entry goes back to the
            // middle.
            onModelChanged: {
                currentIndex = Qt.binding(function() { return wheel.currentIndex; });
                positionViewAtIndex(wheel.currentIndex, ListView.Center);
            }

            delegate: Item {
                width: view.width
                height: view.entryHeight

                Text {
                    anchors.centerIn: parent
                    text: wheel.getTextAt(index)
                    color: Style.listTextColor
                    font.family: Style.fontFamily
                    font.pointSize: index === wheel.currentIndex ? wheel.scroll_font_pointsize : wheel.scroll_font_pointsize * 0.7
                    font.bold: index === wheel.currentIndex
                }
            }
        }
    }

    Rectangle {
        id: minus
        objectName: "wheelMinus"
        y: wheel.buttonHeight + wheel.scroll_height
        width: parent.width
        height: wheel.buttonHeight
        radius: 4
        color: minusArea.pressed ? Style.selectionColor : Style.buttonColor

        Text {
            anchors.centerIn: parent
            text: "-"
            color: Style.textColor
            font.family: Style.fontFamily
            font.pointSize: wheel.scroll_font_pointsize
        }

        MouseArea {
            id: minusArea
            anchors.fill: parent
            onPressed: {
                wheel.step(-1);
                repeatTimer.delta = -1;
                repeatTimer.start();
            }
            onReleased: {
                repeatTimer.stop();
                wheel.scrolled(wheel.currentIndex);
            }
            onCanceled: repeatTimer.stop()
        }
    }
}
