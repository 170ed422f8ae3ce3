import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml"
import "../shell"

// Draw-capacity test page: the pours of each test kind as the hardware
// manager (the test peer) receives them, the history rows, the timer, the
// end after the kind's number of pours, and pours without a water mapping.
Item {
    id: root
    width: 1800
    height: 620
    property string title: ""

    Rectangle {
        id: frame
        width: 1020
        height: 500
        color: "#1d2731"

        Widget_MenuPage {
            id: menu
            pageTitle: "Service UI"
            width: parent.width
            height: parent.height
            showMenu: true
        }

        DrawCapacityTest {
            id: page
            width: parent.width
            height: parent.height
        }
    }

    Widget_PopUp {
        id: msgPopUp
    }

    GuiWatch {
        id: watch
    }

    TestCase {
        name: "DrawCapacityTest"
        when: windowShown

        // Water masks of the defaults database: CW 3, PW 12. Each expected
        // pour: valve mask, side, label.
        readonly property var listKindPours: [
            [259, 0, "S1, CW1, CW2"], [515, 0, "S2, CW1, CW2"],
            [259, 0, "S1, CW1, CW2"], [1027, 0, "S3, CW1, CW2"],
            [259, 0, "S1, CW1, CW2"], [2051, 0, "S4, CW1, CW2"],
            [259, 0, "S1, CW1, CW2"], [4099, 0, "S5, CW1, CW2"],
            [259, 0, "S1, CW1, CW2"], [8195, 0, "S6, CW1, CW2"],
            [259, 0, "S1, CW1, CW2"], [16387, 0, "S7, CW1, CW2"],
            [259, 0, "S1, CW1, CW2"], [32780, 0, "A1, PW1, PW2"],
            [259, 0, "S1, CW1, CW2"], [65548, 0, "A2, PW1, PW2"],
            [259, 0, "S1, CW1, CW2"], [131084, 0, "A3, PW1, PW2"],
            [259, 0, "S1, CW1, CW2"], [259, 1, "S8, CW3, CW4"],
            [259, 0, "S1, CW1, CW2"], [515, 1, "S9, CW3, CW4"]
        ]
        readonly property var cePours: [
            [259, 0, "S1, CW1, CW2"], [259, 1, "S8, CW3, CW4"],
            [515, 0, "S2, CW1, CW2"], [515, 1, "S9, CW3, CW4"],
            [259, 0, "S1, CW1, CW2"], [259, 1, "S8, CW3, CW4"],
            [515, 0, "S2, CW1, CW2"], [515, 1, "S9, CW3, CW4"],
            [259, 0, "S1, CW1, CW2"], [259, 1, "S8, CW3, CW4"],
            [524, 0, "S2, PW1, PW2"], [524, 1, "S9, PW3, PW4"],
            [259, 0, "S1, CW1, CW2"]
        ]

        function init() {
            verify(testSupport.resetProducts());
            testSupport.clearPeer();
        }

        function cleanup() {
            if (page.showMenu)
                mouseClick(findChild(page, "backButton"));
            tryCompare(menu, "x", 0);
        }

        function open() {
            page.showAsChild(menu);
            tryCompare(page, "x", 0);
            compare(root.title, "Draw Capacity");
        }

        function expectPour(number, pour) {
            compare(testSupport.waitForPeer("call uiMFVPour"), "call uiMFVPour 40 " + pour[0] + " " + pour[1],
                    "pour " + number);
            // Listed once the hardware manager has confirmed it.
            tryVerify(function() { return page.history.length >= number; }, 10000, "pour " + number + " listed");
            var row = page.history[number - 1];
            compare(row.slice(0, 4), [String(number), pour[2], "4", String(page.kind.rest)]);
            verify(/^\d\d:\d\d:\d\d$/.test(row[4]), row[4]);
        }

        function test_pours_data() {
            return [
                { tag: "Korvel", kind: 0, interval: 30000, rest: 26, pours: listKindPours },
                { tag: "Pembra", kind: 1, interval: 15000, rest: 11, pours: listKindPours },
                { tag: "CE", kind: 2, interval: 15000, rest: 11, pours: cePours }
            ];
        }

        function test_pours(data) {
            open();
            mouseClick(findChild(page, "kind_" + data.kind));
            compare(page.kindIndex, data.kind);
            mouseClick(findChild(page, "startButton"));
            var timer = findChild(page, "pourTimer");
            verify(timer.running);
            compare(timer.interval, data.interval);
            verify(!findChild(page, "kind_0").enabled, "the kinds are locked while the test runs");
            expectPour(1, data.pours[0]);
            // the timer's ticks, without waiting for them
            for (var i = 1; i < data.pours.length; ++i) {
                page.nextPour();
                expectPour(i + 1, data.pours[i]);
            }
            compare(page.history.length, data.pours.length);
            if (data.kind === 0)
                testSupport.saveScreenshot(page, "drawcapacity");
            mouseClick(findChild(page, "stopButton"));
            verify(!timer.running);
            verify(findChild(page, "kind_0").enabled);
        }

        // The timer stops with the kind's last pour.
        function test_stopsAfterTheLastPour() {
            open();
            mouseClick(findChild(page, "kind_1"));
            mouseClick(findChild(page, "startButton"));
            var timer = findChild(page, "pourTimer");
            for (var i = 1; i < 89; ++i)
                page.nextPour();
            verify(timer.running);
            page.nextPour();
            compare(page.pourCount, 90);
            verify(!timer.running);
            testSupport.clearPeer();
        }

        function test_withoutWaterMapping() {
            verify(testSupport.exec("DELETE FROM waterMapping"));
            open();
            mouseClick(findChild(page, "kind_0"));
            mouseClick(findChild(page, "startButton"));
            compare(testSupport.waitForPeer("call uiMFVPour"), "call uiMFVPour 40 256 0");
            page.nextPour();
            compare(testSupport.waitForPeer("call uiMFVPour"), "call uiMFVPour 40 512 0");
        }

        // Start while the test runs, tapped or reached another way: the
        // running test keeps its record and pours nothing inside its rest.
        function test_startWhileRunning_data() {
            return [
                { tag: "Start tapped", way: "tap" },
                { tag: "start again", way: "call" }
            ];
        }

        function test_startWhileRunning(data) {
            open();
            mouseClick(findChild(page, "startButton"));
            compare(testSupport.waitForPeer("call uiMFVPour"), "call uiMFVPour 40 259 0");
            page.nextPour();
            page.nextPour();
            // Pours go out without waiting: the manager has seen them once
            // it has confirmed them.
            tryVerify(function() { return page.history.length === 3; }, 10000);
            compare(testSupport.countPeer("call uiMFVPour"), 2);
            var record = page.history.slice();
            if (data.way === "tap")
                mouseClick(findChild(page, "startButton"));
            else
                page.start();
            compare(page.history.length, 3, "the record is kept");
            compare(page.history, record);
            compare(page.pourCount, 3);
            compare(Object.keys(page.pending).length, 0, "no pour sent inside the rest");
            compare(testSupport.countPeer("call uiMFVPour"), 0, "no pour inside the rest");
            verify(findChild(page, "pourTimer").running, "the test goes on");
            compare(findChild(page, "startButton").enabled, false, "Start is off while the test runs");
        }

        // A hardware manager that never answers the pour: the screen goes on
        // (a 20 ms timer's longest gap at most 1 s), the pour is not listed,
        // the test stops and the screen says that the pour failed.
        function test_unconfirmedPour() {
            verify(testSupport.sendPeer("reply uiMFVPour none"));
            try {
                open();
                msgPopUp.hideMessage();
                watch.begin();
                mouseClick(findChild(page, "startButton"));
                tryVerify(function() { return msgPopUp.shown || page.history.length > 0; }, 20000,
                          "the pour's end is shown");
                var still = watch.end();
                verify(still <= 1000, "the screen stood still " + still + " ms");
                verify(msgPopUp.shown, "the failure is shown");
                compare(msgPopUp.message, "Pour failed: not confirmed by the hardware manager");
                compare(page.history.length, 0, "no row for the unconfirmed pour");
                verify(!findChild(page, "pourTimer").running, "the test stopped");
                compare(testSupport.waitForPeer("call uiMFVPour"), "call uiMFVPour 40 259 0");
            } finally {
                watch.stop();
                testSupport.sendPeer("reply uiMFVPour u:3");
                msgPopUp.hideMessage();
            }
        }

        function test_backStopsTheTest() {
            open();
            mouseClick(findChild(page, "startButton"));
            var timer = findChild(page, "pourTimer");
            verify(timer.running);
            mouseClick(findChild(page, "backButton"));
            verify(!timer.running);
            verify(!page.showMenu);
        }
    }
}
