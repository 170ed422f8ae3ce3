import QtQuick 2.15

// A 20 ms timer of the GUI thread, as the soak's watchdog: the longest gap
// between its ticks from begin() to end(), in ms.
Timer {
    property real last: 0
    property real longest: 0

    interval: 20
    repeat: true
    onTriggered: tick()

    function tick() {
        var now = Date.now();
        longest = Math.max(longest, now - last);
        last = now;
    }
    function begin() {
        last = Date.now();
        longest = 0;
        start();
    }
    function end() {
        tick();
        stop();
        return longest;
    }
}
