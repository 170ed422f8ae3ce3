import QtQuick 2.15
import "../js/style.js" as Style

// A circular countdown started by a touch: the ring empties over `seconds`,
// the middle shows the seconds left (or `name` while idle). begun() at the
// start, finished() at the end; resetValues() stops it and refills the ring.
Item {
    id: progress

    property int seconds: 60
    property string name: ""
    property bool running: false
    property real elapsedMs: 0
    property color ringColor: Style.selectionColor
    property color trackColor: Style.panelBorderColor
    property int lineWidth: 14
    readonly property int remaining: Math.max(0, Math.ceil(seconds - elapsedMs / 1000))
    readonly property real fraction: seconds > 0 ? Math.min(1, elapsedMs / (seconds * 1000)) : 1

    signal begun()
    signal finished()

    width: 300
    height: 300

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

    property double startTime: 0

    onFractionChanged: ring.requestPaint()

    Timer {
        id: tick
        interval: 100
        repeat: true
        onTriggered: {
            progress.elapsedMs = Date.now() - progress.startTime;
            if (progress.elapsedMs >= progress.seconds * 1000) {
                stop();
                progress.elapsedMs = progress.seconds * 1000;
                progress.running = false;
                progress.finished();
            }
        }
    }

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d");
            ctx.reset();
            var r = Math.min(width, height) / 2 - progress.lineWidth / 2 - 1;
            var cx = width / 2, cy = height / 2;
            ctx.lineWidth = progress.lineWidth;
            ctx.strokeStyle = progress.trackColor;
            ctx.beginPath();
            ctx.arc(cx, cy, r, 0, 2 * Math.PI);
            ctx.stroke();
            var left = 1 - progress.fraction;
            if (left > 0) {
                ctx.strokeStyle = progress.ringColor;
                ctx.beginPath();
                ctx.arc(cx, cy, r, -Math.PI / 2, -Math.PI / 2 + left * 2 * Math.PI);
                ctx.stroke();
            }
        }
    }

    Text {
        anchors.centerIn: parent
        width: parent.width * 0.7
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: progress.running ? String(progress.remaining) : progress.name
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: progress.running ? Math.max(20, progress.height / 4) : Style.fontSizeLarge
        font.bold: progress.running
    }

    MouseArea {
        anchors.fill: parent
        onClicked: progress.start()
    }
}
