import QtQuick 2.15
import "../js/style.js" as Style

// A countdown bar started by a touch: the bar wipes away over `seconds`, the
// label shows the seconds left (or `name` while idle). begun() at the start,
// finished() at the end; resetValues() stops it and refills the bar.
Rectangle {
    id: wipe

    property int seconds: 60
    property string name: ""
    property bool running: false
    property real elapsedMs: 0
    property double startTime: 0
    property color barColor: Style.selectionColor
    readonly property int remaining: Math.max(0, Math.ceil(seconds - elapsedMs / 1000))
    readonly property real fraction: seconds > 0 ? Math.min(1, elapsedMs / (seconds * 1000)) : 1

    signal begun()
    signal finished()

    width: 400
    height: 80
    radius: 6
    color: Style.panelColor
    border.color: Style.panelBorderColor

    function start() {
        if (running)
            return;
        elapsedMs = 0;
        running = true;
        startTime = Date.now();
        tick.start();
        begun();
    }

    function resetValues() {
        tick.stop();
        running = false;
        elapsedMs = 0;
    }

    Timer {
        id: tick
        interval: 100
        repeat: true
        onTriggered: {
            wipe.elapsedMs = Date.now() - wipe.startTime;
            if (wipe.elapsedMs >= wipe.seconds * 1000) {
                stop();
                wipe.elapsedMs = wipe.seconds * 1000;
                wipe.running = false;
                wipe.finished();
            }
        }
    }

    Rectangle {
        x: 3
        y: 3
        height: parent.height - 6
        width: (parent.width - 6) * (1 - wipe.fraction)
        radius: 4
        color: wipe.barColor
    }

    Text {
        anchors.centerIn: parent
        text: wipe.running ? String(wipe.remaining) : wipe.name
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeLarge
        font.bold: wipe.running
    }

    MouseArea {
        anchors.fill: parent
        onClicked: wipe.start()
    }
}
