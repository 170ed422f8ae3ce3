import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml"

// The message pop-up: default and endless durations, the bar, the full-screen
// box that blocks touches below it, the loading animation.
Item {
    id: root
    width: 1280
    height: 800
    property string title: ""

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    // What lies below the pop-up
    MouseArea {
        id: below
        anchors.fill: parent
    }

    Widget_PopUp {
        id: msgPopUp
    }

    SignalSpy { id: belowSpy; target: below; signalName: "clicked" }

    TestCase {
        name: "PopUp"
        when: windowShown

        function init() {
            belowSpy.clear();
        }

        function cleanup() {
            msgPopUp.hideMessage();
            tryCompare(msgPopUp, "visible", false);
        }

        function box() {
            return findChild(msgPopUp, "popUpBox");
        }

        function test_defaultDurationIsTwoSeconds() {
            var shownAt = Date.now();
            msgPopUp.showMessage("Settings saved");
            tryCompare(msgPopUp, "opacity", 1);
            compare(findChild(msgPopUp, "popUpText").text, "Settings saved");
            // Never before its two seconds; a loaded machine may only be later.
            tryCompare(msgPopUp, "shown", false, 10000);
            verify(Date.now() - shownAt >= 1950, "shown for " + (Date.now() - shownAt) + " ms");
            tryCompare(msgPopUp, "visible", false);
        }

        function test_givenDuration() {
            msgPopUp.showMessage("short", 300);
            tryCompare(msgPopUp, "shown", false, 600);
        }

        function test_zeroDurationStaysUntilClosed() {
            msgPopUp.showMessage("stays", 0);
            wait(2500);
            verify(msgPopUp.shown);
            msgPopUp.hideMessage();
            verify(!msgPopUp.shown);
        }

        function test_newMessageRestartsTheTime() {
            msgPopUp.showMessage("first", 0);
            msgPopUp.showMessage("second", 400);
            compare(findChild(msgPopUp, "popUpText").text, "second");
            tryCompare(msgPopUp, "shown", false, 800);
        }

        function test_barLetsTouchesThroughBesideIt() {
            msgPopUp.showMessage("a bar", 0, false);
            tryCompare(msgPopUp, "opacity", 1);
            var b = box();
            compare(b.y + b.height, root.height - 40);
            verify(!findChild(msgPopUp, "popUpClose").visible);
            mouseClick(root, 20, 20);
            compare(belowSpy.count, 1);
        }

        function test_fullScreenBlocksAndCloses() {
            msgPopUp.showMessage("Error saving to database!", 0, true);
            tryCompare(msgPopUp, "opacity", 1);
            var b = box();
            compare(b.width, root.width - 10);
            compare(b.height, root.height - 10);
            mouseClick(root, 2, 2);
            mouseClick(root, root.width / 2, root.height / 2);
            compare(belowSpy.count, 0, "nothing below takes a touch");
            var close = findChild(msgPopUp, "popUpClose");
            verify(close.visible);
            verify(testFiles.saveScreenshot(root, "popup-fullscreen") !== "");
            mouseClick(close);
            verify(!msgPopUp.shown);
            tryCompare(msgPopUp, "visible", false);
            mouseClick(root, 20, 20);
            compare(belowSpy.count, 1);
        }

        function test_loadingAnimationHidesClose() {
            msgPopUp.showMessage("Copying file, please wait...", 0, true, true);
            tryCompare(msgPopUp, "opacity", 1);
            verify(!findChild(msgPopUp, "popUpClose").visible);
            verify(msgPopUp.loadingAnimation);
            verify(testFiles.saveScreenshot(root, "popup-loading") !== "");
        }
    }
}
