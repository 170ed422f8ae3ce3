import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The screen goes on while a page waits for the outside: each tap that
// starts a slow command (the search path's fakes taking 3 s), a copy to a
// drive file nobody reads, or a network test against a broker that never
// answers holds the GUI thread at most 1 s (a 20 ms timer's longest gap),
// and the page still tells the outcome.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    GuiWatch {
        id: watch
    }

    TestCase {
        id: tc
        name: "Waits"
        when: windowShown

        readonly property int stillLimitMs: 1000
        readonly property string manualTarget: MEDIA_DIRECTORY + "/USB1/Manual.PDF"

        function popUp() { return Shell.child(tc, root, "msgPopUp"); }
        function set(key, v) { verify(qenTableDictionary.setDictionaryValue(key, v), key); }

        function open(password, button, name) {
            Shell.login(tc, root, password);
            var page = Shell.child(tc, root, name);
            Shell.openFromMenu(tc, root, button, page);
            return page;
        }

        function initTestCase() {
            systemConfig.systemType = 1;
            set("passwordLevel2", "222");
            verify(testEnv.layManuals());
            verify(testEnv.setLocaltime("Europe/Paris"));
            root = Shell.makeRoot(tc, top);
        }

        function init() {
            verify(testEnv.setFakeDelay(0));
            root.exitUI();
            testEnv.clearCalls();
            popUp().hideMessage();
        }

        function cleanupTestCase() {
            testEnv.setFakeDelay(0);
            root.exitUI();
        }

        // Each way: prepare() opens what the tap needs, tap() starts the
        // wait, ended() tells that the page has the outcome, check() what
        // it shows.
        readonly property var ways: ({
            dateTime: {
                prepare: function() {
                    set("sleepModeEnabled", "false");
                    Shell.login(tc, root, "222");
                    var options = Shell.child(tc, root, "systemOptions");
                    Shell.openFromMenu(tc, root, "menu_systemSettings", options);
                    var p = Shell.child(tc, root, "dateTime");
                    Shell.click(tc, options, "dateTimeButton");
                    tryCompare(p, "x", 0);
                    var hours = Shell.child(tc, p, "hourWheel");
                    Shell.click(tc, hours, "wheelPlus");
                    Shell.click(tc, hours, "wheelMinus");
                    return p;
                },
                tap: function(p) { Shell.click(tc, p, "setButton"); },
                ended: function(p) { return popUp().message === "Save successful"; },
                check: function(p) {
                    compare(testEnv.calls("sudo").length, 3);
                    tryCompare(p, "showMenu", false);
                }
            },
            eject: {
                prepare: function() {
                    Shell.login(tc, root, "4242");
                    var menu = Shell.child(tc, root, "serviceMenu");
                    tryCompare(menu, "x", 0);
                    return menu;
                },
                tap: function(menu) { Shell.click(tc, menu, "menu_ejectThumbDrive"); },
                ended: function(menu) { return popUp().message === "OK to remove thumb drive"; },
                check: function(menu) {
                    compare(testEnv.calls("python"), ["./Scripts/umount-thumbdrive.py"]);
                }
            },
            manualToUnreadFile: {
                prepare: function() {
                    verify(testEnv.mountDrive("USB1", 8 * 1024 * 1024));
                    verify(testEnv.makeFifo(manualTarget));
                    var manuals = open("4242", "menu_manuals", "manualViewer");
                    var list = Shell.child(tc, manuals, "manualsList");
                    list.setCurrentIndex(list.listText.indexOf("Manual.PDF"));
                    return manuals;
                },
                // Nobody reads the file for 3 s; then a reader takes it.
                tap: function(manuals) {
                    Shell.click(tc, manuals, "exportButton");
                    if (popUp().message === "Copying file")
                        wait(3000);
                    verify(testEnv.drainFifo(manualTarget));
                },
                ended: function(manuals) {
                    return ["File copied successfully", "Error copying file"].indexOf(popUp().message) >= 0;
                },
                check: function(manuals) { compare(popUp().message, "File copied successfully"); },
                finish: function() { testEnv.unmountDrive("USB1"); }
            },
            networkTest: {
                prepare: function() {
                    var port = testEnv.httpStubPort();
                    verify(port > 0);
                    var silent = testEnv.silentPort();
                    verify(silent > 0);
                    var base = "http://127.0.0.1:" + port;
                    set("netTestCdnUrl", base + "/ok");
                    set("netTestCmsUrl", base + "/ok");
                    set("netTestDnsHost", "localhost");
                    set("netTestIotHost", "127.0.0.1");
                    set("netTestIotPort", String(silent));
                    set("netTestOta1Url", base + "/ok");
                    set("netTestOta2Url", base + "/ok");
                    set("netTestDmsHost", "127.0.0.1:" + port);
                    return open("4242", "menu_iotConfig", "iotConfig");
                },
                tap: function(page) { Shell.click(tc, page, "networkTestButton"); },
                ended: function(page) { return !page.testRunning && page.results[0] === true; },
                check: function(page) {
                    compare(page.results, [true, true, true, false, true, true, true]);
                }
            }
        })

        function test_stillAtMostOneSecond_data() {
            return [
                { tag: "Date & Time Set", way: "dateTime", drive: false },
                { tag: "Eject Thumb Drive", way: "eject", drive: false },
                { tag: "manual copied to a drive file nobody reads", way: "manualToUnreadFile", drive: true },
                { tag: "Network Test, broker never answers", way: "networkTest", drive: false }
            ];
        }

        function test_stillAtMostOneSecond(data) {
            if (data.drive && !testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            var way = ways[data.way];
            var target = way.prepare();
            try {
                verify(testEnv.setFakeDelay(3));
                watch.begin();
                way.tap(target);
                tryVerify(function() { return way.ended(target); }, 60000, "the page tells the outcome");
                var still = watch.end();
                verify(still <= stillLimitMs, "the screen stood still " + still + " ms");
                way.check(target);
            } finally {
                watch.stop();
                if (way.finish)
                    way.finish();
            }
        }

        // The page left while the clock is set and opened again: it says
        // that the setting still runs, a Set meanwhile starts nothing, and
        // the end neither closes the page shown now nor leaves it on the
        // time from before.
        function test_dateTimeReopenedWhileSetting_data() {
            return [
                { tag: "left by Cancel", way: "cancel" },
                { tag: "forced return to the login", way: "exitUI" }
            ];
        }

        function test_dateTimeReopenedWhileSetting(data) {
            var p = ways.dateTime.prepare();
            verify(testEnv.setFakeDelay(3));
            Shell.click(tc, p, "setButton");
            compare(popUp().message, "Setting date and time");
            if (data.way === "cancel")
                Shell.click(tc, p, "cancelButton");
            else
                root.exitUI();
            tryCompare(p, "showMenu", false);
            root.exitUI();
            p = ways.dateTime.prepare();
            verify(popUp().shown && popUp().message === "Setting date and time",
                   "reopened: " + popUp().shown + " " + popUp().message);
            Shell.click(tc, p, "setButton");
            verify(popUp().shown && popUp().message === "Setting date and time",
                   "Set while setting: " + popUp().shown + " " + popUp().message);
            tryCompare(popUp(), "message", "Save successful", 60000);
            compare(testEnv.calls("sudo").length, 3);
            verify(p.showMenu, "the page shown now stays");
            compare(Shell.child(tc, p, "setButton").enabled, false);

            // The next Set on it runs and closes it.
            verify(testEnv.setFakeDelay(0));
            testEnv.clearCalls();
            var hours = Shell.child(tc, p, "hourWheel");
            Shell.click(tc, hours, "wheelPlus");
            Shell.click(tc, hours, "wheelMinus");
            Shell.click(tc, p, "setButton");
            tryCompare(p, "showMenu", false, 30000);
            compare(testEnv.calls("sudo").length, 3);
            compare(popUp().message, "Save successful");
        }

        // The manuals page left while a copy waits for the drive and opened
        // again: a tap on the copy says that the copy still runs and starts
        // no second one; the end is told.
        function test_manualCopyTappedAgainAfterReturn() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            var manuals = ways.manualToUnreadFile.prepare();
            try {
                Shell.click(tc, manuals, "exportButton");
                compare(popUp().message, "Copying file");
                Shell.click(tc, manuals, "backButton");
                tryCompare(manuals, "showMenu", false);
                root.exitUI();
                manuals = open("4242", "menu_manuals", "manualViewer");
                var list = Shell.child(tc, manuals, "manualsList");
                list.setCurrentIndex(list.listText.indexOf("Manual.PDF"));
                popUp().hideMessage();
                Shell.click(tc, manuals, "exportButton");
                verify(popUp().shown && popUp().message === "Copying file",
                       "tap while copying: " + popUp().shown + " " + popUp().message);
                verify(testEnv.drainFifo(manualTarget));
                tryCompare(popUp(), "message", "File copied successfully", 60000);
            } finally {
                ways.manualToUnreadFile.finish();
            }
        }

        // The root page removes the service lock as it is made: a slow
        // removal holds it at most 1 s longer than a quick one.
        function test_zzRootPageMadeWithSlowLockRemoval() {
            var made = [];
            testEnv.clearLog();
            for (var delay = 0; delay <= 3; delay += 3) {
                verify(testEnv.setFakeDelay(delay));
                root.exitUI();
                root.destroy();
                root = null;
                wait(0);
                testEnv.clearCalls();
                watch.begin();
                root = Shell.makeRoot(tc, top);
                tryVerify(function() { return testEnv.logContains("Delete /tmp/service.lock"); }, 20000);
                made.push(watch.end());
                testEnv.clearLog();
                compare(testEnv.calls("sudo")[0], "rm -rf " + qenPaths.path("/tmp/service.lock"));
            }
            verify(made[1] <= made[0] + stillLimitMs, "still " + made[1] + " ms against " + made[0] + " ms");
        }
    }
}
