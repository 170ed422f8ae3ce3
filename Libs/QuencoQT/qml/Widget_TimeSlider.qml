import QtQuick 2.15
import "../js/style.js" as Style

// A day bar of `steps` steps of `minutesForStep` minutes (48 x 30) with a start
// handle (green) and a stop handle (red), each one step wide and snapping to
// whole steps. A time "HH:MM" sits at position (minutes / 30) x step - step / 2
// (a handle's x); a position reads back as round(position / step) x 30 minutes.
// The start handle stays left of the stop handle by at least one step.
//
// Moving a handle emits handlerLeftTimeHasChanged(time) or
// handlerRightTimeHasChanged(time) with the 24-hour time (never on the
// defaultSlider, whose handles write no times); setHandlerLeftTime and
// setHandlerRightTime place a handle without a signal. The labels follow
// timeFormat ("12" or "24"), read from the settings when the slider is made or
// shown.
//
// Up to maxtimelines spans are drawn, in order, in the bar:
// timelineUpdate(index, startPos, endPos, colour) sets one (positions as
// handle positions), mark(index, start, end) paints the span between two times
// in the background colour; timeLinesCount says how many are drawn.
Item {
    id: ts

    property int steps: 48
    property int minutesForStep: 30
    property bool disablePointers: false
    property bool defaultSlider: false
    property int timeLinesCount: 20
    property int maxtimelines: 20
    property string timeFormat: "24"
    property color backgroundColor: "#f0f0f0"
    property color startColor: "green"
    property color stopColor: "red"
    property color spanColor: "#a6cee3"
    property int barHeight: 36
    property var timelines: []

    readonly property real step: width / steps
    // Handle places in steps from midnight (0 to steps)
    property int leftIndex: 0
    property int rightIndex: steps
    readonly property string leftTime: minutesToTime(leftIndex * minutesForStep, false)
    readonly property string rightTime: minutesToTime(rightIndex * minutesForStep, false)

    signal handlerLeftTimeHasChanged(string time)
    signal handlerRightTimeHasChanged(string time)

    width: 480
    height: barHeight + 22

    function twoDigits(n) {
        return n < 10 ? "0" + n : String(n);
    }

    function timeToMinutes(time) {
        var parts = String(time).split(":");
        if (parts.length < 2)
            return 0;
        var h = parseInt(parts[0], 10), m = parseInt(parts[1], 10);
        if (isNaN(h) || isNaN(m))
            return 0;
        return h * 60 + m;
    }

    function timeToPosition(time) {
        return (timeToMinutes(time) / minutesForStep) * step - step / 2;
    }

    function minutesToTime(minutes, forDisplay) {
        var h = Math.floor(minutes / 60), m = minutes % 60;
        if (!forDisplay || timeFormat !== "12")
            return twoDigits(h) + ":" + twoDigits(m);
        if (minutes >= 1440)
            return "12:00 am";
        if (h > 12)
            return twoDigits(h - 12) + ":" + twoDigits(m) + " pm";
        if (h < 12)
            return twoDigits(h) + ":" + twoDigits(m) + " am";
        return twoDigits(h) + ":" + twoDigits(m);
    }

    function positionToTime(pos, forDisplay) {
        if (step <= 0)
            return minutesToTime(0, forDisplay);
        return minutesToTime(Math.round(pos / step) * minutesForStep, forDisplay);
    }

    function timeToIndex(time) {
        return Math.max(0, Math.min(steps, Math.round(timeToMinutes(time) / minutesForStep)));
    }

    function setHandlerLeftTime(time) {
        leftIndex = timeToIndex(time);
    }

    function setHandlerRightTime(time) {
        rightIndex = timeToIndex(time);
    }

    // A drag to x (in the slider) moves the start or stop handle there,
    // snapped and kept apart by one step.
    function dragLeft(x) {
        var k = Math.max(0, Math.min(rightIndex - 1, Math.round(x / step)));
        if (k === leftIndex)
            return;
        leftIndex = k;
        if (!defaultSlider)
            handlerLeftTimeHasChanged(leftTime);
    }

    function dragRight(x) {
        var k = Math.min(steps, Math.max(leftIndex + 1, Math.round(x / step)));
        if (k === rightIndex)
            return;
        rightIndex = k;
        if (!defaultSlider)
            handlerRightTimeHasChanged(rightTime);
    }

    function timelineUpdate(index, startPos, endPos, colour) {
        if (index < 0 || index >= maxtimelines)
            return;
        var list = timelines.slice();
        while (list.length <= index)
            list.push(null);
        list[index] = { start: startPos, end: endPos, color: String(colour) };
        timelines = list;
    }

    function mark(index, start, end) {
        timelineUpdate(index, timeToPosition(start), timeToPosition(end), backgroundColor);
    }

    function readTimeFormat() {
        if (typeof qenTableDictionary !== "undefined" && qenTableDictionary)
            timeFormat = qenTableDictionary.getDictionaryValue("timeFormat") === "12" ? "12" : "24";
    }

    Component.onCompleted: readTimeFormat()
    onVisibleChanged: if (visible) readTimeFormat()

    Rectangle {
        id: bar
        width: ts.width
        height: ts.barHeight
        color: ts.defaultSlider ? ts.spanColor : ts.backgroundColor
        border.color: Style.panelBorderColor
        clip: true

        Repeater {
            model: ts.maxtimelines
            Rectangle {
                readonly property var span: index < ts.timelines.length ? ts.timelines[index] : null
                visible: span !== null && index < ts.timeLinesCount && span.end > span.start
                x: span ? span.start + ts.step / 2 : 0
                width: span ? Math.max(0, span.end - span.start) : 0
                height: bar.height
                color: span ? span.color : "transparent"
            }
        }

        // Hour ticks
        Repeater {
            model: Math.floor(ts.steps / 2) + 1
            Rectangle {
                x: index * 2 * ts.step
                y: bar.height - 8
                width: 1
                height: 8
                color: Style.panelBorderColor
            }
        }
    }

    Rectangle {
        id: leftHandle
        objectName: "timeSliderStart"
        visible: !ts.disablePointers
        x: ts.leftIndex * ts.step - ts.step / 2
        width: ts.step
        height: ts.barHeight
        color: ts.startColor
        radius: 2

        // play symbol
        Widget_Triangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 2, 10)
            height: width
            arrowType: 4
            color: "white"
        }

        MouseArea {
            id: leftArea
            anchors.fill: parent
            anchors.margins: -8
            onPositionChanged: ts.dragLeft(leftArea.mapToItem(ts, mouse.x, mouse.y).x)
        }
    }

    Rectangle {
        id: rightHandle
        objectName: "timeSliderStop"
        visible: !ts.disablePointers
        x: ts.rightIndex * ts.step - ts.step / 2
        width: ts.step
        height: ts.barHeight
        color: ts.stopColor
        radius: 2

        // stop symbol
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 4, 8)
            height: width
            color: "white"
        }

        MouseArea {
            id: rightArea
            anchors.fill: parent
            anchors.margins: -8
            onPositionChanged: ts.dragRight(rightArea.mapToItem(ts, mouse.x, mouse.y).x)
        }
    }

    Text {
        objectName: "timeSliderStartLabel"
        visible: !ts.disablePointers
        y: ts.barHeight + 2
        x: Math.max(0, Math.min(ts.width - width, leftHandle.x + ts.step / 2 - width / 2))
        text: ts.minutesToTime(ts.leftIndex * ts.minutesForStep, true)
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeSmall
    }

    Text {
        objectName: "timeSliderStopLabel"
        visible: !ts.disablePointers
        y: ts.barHeight + 2
        x: Math.max(0, Math.min(ts.width - width, rightHandle.x + ts.step / 2 - width / 2))
        text: ts.minutesToTime(ts.rightIndex * ts.minutesForStep, true)
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeSmall
    }
}
