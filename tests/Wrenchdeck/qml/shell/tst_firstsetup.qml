import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The first set-up page on the real root page: when it shows, the restore
// from a tmpfs drive through a recording fake restore script (progress,
// exit statuses, a crash), and the three choices' ends: the setting, the
// service lock through the fake "sudo", the screen-sleep schedule the
// restore brought; the statistics stay as they were; a store that cannot be
// used.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    SignalSpy { id: progressSpy; target: qenScriptLauncher; signalName: "loadCompleted" }

    TestCase {
        id: tc
        name: "FirstSetup"
        when: windowShown

        readonly property string restoreScript: testEnv.programFolder() + "/Scripts/configurationRestore.sh"
        readonly property string lockPath: qenPaths.path("/tmp/service.lock")

        // The lock removal runs on after the tap: its one call, once made.
        function lockRemoved() {
            tryVerify(function() { return testEnv.calls("sudo").length > 0; }, 10000, "the lock removal ran");
            compare(testEnv.calls("sudo"), ["rm -rf " + lockPath]);
        }
        readonly property string success: "Sucessfully loaded"
        readonly property string failure: "Fatal error occurred\n\nPlease try to load the settings again"
        property string previousDir: ""

        function page() { return Shell.child(tc, root, "initialCustomize"); }

        function remake(customized) {
            if (root) {
                root.destroy();
                root = null;
                wait(0);
            }
            qenTableDictionary.setDictionaryValue("setupCustomized", customized);
            testEnv.clearCalls();
            root = Shell.makeRoot(tc, top);
        }

        function statsRows() {
            return Number(qenDatabaseHelper.genericGetColumn("SELECT count(*) FROM pourStatistics", []));
        }

        function choose(name) {
            mouseClick(Shell.child(tc, page(), name));
        }

        function confirm() {
            var dialog = Shell.child(tc, page(), "confirmDialog");
            verify(dialog.visible);
            Shell.click(tc, dialog, "dialogYes");
        }

        function initTestCase() {
            systemConfig.systemType = 1;
            // The page runs the restore script by its path from the program's folder.
            previousDir = testEnv.changeDir(testEnv.programFolder());
        }

        function init() {
            testEnv.clearLog();
            progressSpy.clear();
            verify(qenDatabaseHelper.genericQuery("INSERT INTO pourStatistics (syrup_id, flavor_combination) VALUES (1, '0')", []));
        }

        function cleanupTestCase() {
            testEnv.changeDir(previousDir);
            qenTableDictionary.setDictionaryValue("setupCustomized", "true");
            qenTableStats.restoreTableDefaults();
            if (root)
                root.destroy();
        }

        function test_shown_data() {
            return [
                { tag: "false", value: "false", shown: true },
                { tag: "empty", value: "", shown: true },
                { tag: "True", value: "True", shown: true },
                { tag: "TRUE", value: "TRUE", shown: false },
                { tag: "true", value: "true", shown: false }
            ];
        }

        function test_shown(data) {
            remake(data.value);
            compare(page().visible, data.shown);
            compare(root.onLoad, data.shown);
            // Set up already: the root page removes the lock itself.
            if (data.shown)
                compare(testEnv.calls("sudo"), []);
            else
                lockRemoved();
        }

        // A store that cannot be used: its message, not the first set-up
        // page that would load settings over it.
        function test_storeFault() {
            verify(testEnv.checkStore("not the key") !== "");
            remake("false");
            var message = Shell.child(tc, root, "storeFaultMessage");
            verify(message.visible);
            verify(!page().visible);
            verify(Shell.child(tc, message, "storeFaultText").text.indexOf("not a database") >= 0);
            compare(testEnv.checkStore(""), "");
            remake("false");
            verify(!Shell.child(tc, root, "storeFaultMessage").visible);
            verify(page().visible);
        }

        function test_skip() {
            remake("false");
            testEnv.saveScreenshot(root, "firstsetup");
            var finished = 0;
            page().finishSetting.connect(function() { ++finished; });
            choose("skipButton");
            compare(finished, 1);
            verify(!page().visible);
            verify(!root.onLoad);
            compare(qenTableDictionary.getDictionaryValue("setupCustomized"), "false", "for this run only");
            lockRemoved();
        }

        function test_useCurrentSettings() {
            remake("false");
            choose("currentSettingsButton");
            compare(Shell.child(tc, page(), "confirmDialog").label, "Use settings currently on the device?");
            confirm();
            verify(!page().visible);
            compare(qenTableDictionary.getDictionaryValue("setupCustomized"), "true");
            lockRemoved();
        }

        // Either choice ends set-up and leaves the pour statistics alone.
        function test_choiceKeepsStatistics_data() {
            return [
                { tag: "Skip Settings", button: "skipButton", confirmed: false },
                { tag: "Use Current Settings and Yes", button: "currentSettingsButton", confirmed: true }
            ];
        }

        function test_choiceKeepsStatistics(data) {
            verify(qenDatabaseHelper.genericQuery("DELETE FROM pourStatistics", []));
            verify(qenDatabaseHelper.genericQuery("DELETE FROM pourStatisticsCounts", []));
            verify(qenDatabaseHelper.genericQuery("INSERT INTO pourStatistics (syrup_id, flavor_combination) VALUES (2, '1')", []));
            verify(qenDatabaseHelper.genericQuery("INSERT INTO pourStatisticsCounts (pour_statistics_id, date, count, time, iot_synced) "
                                                  + "VALUES (1, '2026-12-15 09:00:00', 3, 1765789200, 0)", []));
            remake("false");
            choose(data.button);
            if (data.confirmed)
                confirm();
            verify(!page().visible);
            compare(statsRows(), 1);
            compare(Number(qenDatabaseHelper.genericGetColumn("SELECT count(*) FROM pourStatisticsCounts WHERE count = 3", [])), 1);
        }

        // The setting refused: the failure shows and the page stays.
        function test_useCurrentSettingsRefused() {
            remake("false");
            verify(testEnv.refuseWrites("setupCustomized"));
            try {
                choose("currentSettingsButton");
                confirm();
            } finally {
                testEnv.allowWrites();
            }
            verify(page().visible);
            compare(testEnv.calls("sudo"), []);
            var result = Shell.child(tc, page(), "resultDialog");
            verify(result.visible, "the failure is shown");
            compare(result.label, failure);
        }

        function test_twoDrives() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            remake("false");
            verify(testEnv.mountDrive("USB1", 1024 * 1024));
            verify(testEnv.mountDrive("USB2", 1024 * 1024));
            try {
                verify(testEnv.writeFile(MEDIA_DIRECTORY + "/USB1/tidewell-config.tar.gz", 10));
                choose("loadUsbButton");
                compare(Shell.child(tc, page(), "confirmDialog").label, "Load custom settings from USB?");
                confirm();
                compare(testEnv.calls("configurationRestore.sh"), []);
                verify(tc.findChild(page(), "configChooser") === null);
                verify(page().visible);
            } finally {
                testEnv.unmountDrive("USB1");
                testEnv.unmountDrive("USB2");
            }
        }

        function test_noDrive() {
            remake("false");
            choose("loadUsbButton");
            confirm();
            verify(Shell.child(tc, page(), "missingUSB").visible);
            Shell.child(tc, page(), "missingUSB").yes();
            verify(page().visible);
        }

        function test_restore_data() {
            return [
                { tag: "exit 0", status: 0, crash: false, ok: true },
                { tag: "exit 2", status: 2, crash: false, ok: true },
                { tag: "exit 1", status: 1, crash: false, ok: false },
                { tag: "crash", status: 0, crash: true, ok: false }
            ];
        }

        function test_restore(data) {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            remake("false");
            verify(testEnv.scriptFake(restoreScript, "configurationRestore.sh", ["Unpacking settings", "Restoring database"],
                                      data.status, data.crash));
            verify(testEnv.mountDrive("USB1", 1024 * 1024));
            var file = MEDIA_DIRECTORY + "/USB1/tidewell-config.tar.gz";
            var finished = 0;
            page().finishSetting.connect(function() { ++finished; });
            try {
                verify(testEnv.writeFile(file, 10));
                choose("loadUsbButton");
                confirm();
            } finally {
                testEnv.unmountDrive("USB1");
            }
            // Started at once with the file, no chooser.
            compare(testEnv.calls("configurationRestore.sh"), [file + " false"]);
            verify(tc.findChild(page(), "configChooser") === null);
            // The progress lines moved the bar.
            var values = [], texts = [];
            for (var i = 0; i < progressSpy.count; ++i) {
                values.push(Number(progressSpy.signalArguments[i][0]));
                texts.push(String(progressSpy.signalArguments[i][1]).trim());
            }
            compare(values, [15, 25, 100]);
            compare(texts, ["Unpacking settings", "Restoring database", data.ok ? "Success..." : "Error..."]);
            compare(Shell.child(tc, page(), "loadingProgress").value, 100);
            verify(!Shell.child(tc, page(), "loadingDialog").visible);

            var result = Shell.child(tc, page(), "resultDialog");
            verify(result.visible);
            compare(result.label, data.ok ? success : failure);
            if (data.tag === "exit 0")
                testEnv.saveScreenshot(root, "firstsetup_loaded");
            Shell.click(tc, result, "dialogYes");
            if (data.ok) {
                compare(qenTableDictionary.getDictionaryValue("setupCustomized"), "true");
                lockRemoved();
                compare(finished, 1);
                verify(!page().visible);
            } else {
                compare(qenTableDictionary.getDictionaryValue("setupCustomized"), "false");
                compare(testEnv.calls("sudo"), []);
                compare(finished, 0);
                verify(page().visible, "the page stays until a choice succeeds");
            }
            verify(statsRows() > 0);
        }

        // An archive chosen in the chooser: the restore runs once, with the
        // chooser gone; two taps where its Ok button was, while the script
        // runs, start nothing more.
        function test_chooserTappedAgainDuringRestore() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            remake("false");
            verify(testEnv.scriptFake(restoreScript, "configurationRestore.sh", ["Unpacking settings", "Restoring database"],
                                      0, false));
            verify(testEnv.mountDrive("USB1", 1024 * 1024));
            var file = MEDIA_DIRECTORY + "/USB1/unit2-config-2026.tar.gz";
            var taps = 0;
            var tapAgain = null;
            try {
                verify(testEnv.writeFile(file, 10));
                choose("loadUsbButton");
                confirm();
                var chooser = Shell.child(tc, page(), "configChooser");
                var entry = null;
                tryVerify(function() { entry = findChild(chooser, "entry_unit2-config-2026.tar.gz"); return entry !== null; });
                mouseClick(entry);
                var ok = Shell.child(tc, chooser, "chooserSelect");
                var at = ok.mapToItem(top, ok.width / 2, ok.height / 2);
                tapAgain = function() {
                    if (taps < 2) {
                        ++taps;
                        mouseClick(top, at.x, at.y);
                    }
                };
                qenScriptLauncher.loadCompleted.connect(tapAgain);
                mouseClick(ok);
            } finally {
                if (tapAgain)
                    qenScriptLauncher.loadCompleted.disconnect(tapAgain);
                testEnv.unmountDrive("USB1");
            }
            compare(taps, 2);
            compare(testEnv.calls("configurationRestore.sh"), [file + " false"]);
            var result = Shell.child(tc, page(), "resultDialog");
            verify(result.visible);
            compare(result.label, success);
            Shell.click(tc, result, "dialogYes");
            verify(!page().visible);
        }

        // A failing restore with another choice tapped at its first progress
        // line, where the user sees it under the loading dialog: set-up does
        // not end, the failure shows on the page, the lock stays and the
        // unit is not marked as set up.
        function test_choiceDuringAFailingRestore_data() {
            return [
                { tag: "Skip Settings", button: "skipButton", confirmed: false },
                { tag: "Use Current Settings and Yes", button: "currentSettingsButton", confirmed: true }
            ];
        }

        function test_choiceDuringAFailingRestore(data) {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            remake("false");
            verify(testEnv.scriptFake(restoreScript, "configurationRestore.sh", ["Unpacking settings", "Restoring database"],
                                      1, false));
            verify(testEnv.mountDrive("USB1", 1024 * 1024));
            var finished = 0;
            page().finishSetting.connect(function() { ++finished; });
            var taps = 0;
            var tapChoice = null;
            try {
                verify(testEnv.writeFile(MEDIA_DIRECTORY + "/USB1/tidewell-config.tar.gz", 10));
                var button = Shell.child(tc, page(), data.button);
                var at = button.mapToItem(top, button.width / 2, button.height / 2);
                tapChoice = function() {
                    if (taps > 0)
                        return;
                    ++taps;
                    mouseClick(top, at.x, at.y);
                    var dialog = Shell.child(tc, page(), "confirmDialog");
                    if (data.confirmed && dialog.visible)
                        mouseClick(Shell.child(tc, dialog, "dialogYes"));
                };
                qenScriptLauncher.loadCompleted.connect(tapChoice);
                choose("loadUsbButton");
                confirm();
            } finally {
                if (tapChoice)
                    qenScriptLauncher.loadCompleted.disconnect(tapChoice);
                testEnv.unmountDrive("USB1");
            }
            compare(taps, 1);
            compare(finished, 0, "set-up did not end");
            verify(page().visible, "the page stays");
            compare(testEnv.calls("sudo"), [], "the lock stays");
            compare(qenTableDictionary.getDictionaryValue("setupCustomized"), "false");
            var result = Shell.child(tc, page(), "resultDialog");
            verify(result.visible, "the failure shows on the page");
            compare(result.label, failure);
            Shell.click(tc, result, "dialogYes");
            verify(page().visible);
            compare(finished, 0);
        }

        // A restore script that never ends: the page waits for it up to its
        // bound, stops it and shows the failure; the page stays for another
        // choice.
        function test_hungRestoreEndsAtItsBound() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            remake("false");
            verify(testEnv.hangingFake(restoreScript, "configurationRestore.sh", ["Unpacking settings"]));
            verify(testEnv.mountDrive("USB1", 1024 * 1024));
            var finished = 0;
            page().finishSetting.connect(function() { ++finished; });
            try {
                page().restoreLimitSeconds = 1;
                verify(testEnv.writeFile(MEDIA_DIRECTORY + "/USB1/tidewell-config.tar.gz", 10));
                choose("loadUsbButton");
                confirm();
            } finally {
                testEnv.unmountDrive("USB1");
                verify(testEnv.scriptFake(restoreScript, "configurationRestore.sh", [], 0, false));
            }
            verify(!page().working, "the page takes touches again");
            var result = Shell.child(tc, page(), "resultDialog");
            verify(result.visible, "the failure shows");
            compare(result.label, failure);
            Shell.click(tc, result, "dialogYes");
            verify(page().visible, "the page stays until a choice succeeds");
            compare(finished, 0);
            compare(qenTableDictionary.getDictionaryValue("setupCustomized"), "false");
        }

        // An archive that brings a sleep schedule inside its window now
        // (12:00 to 13:00, at 12:30): blanking is on once the set-up ends,
        // also when the script puts a new database file in the old one's
        // place (the set-up is then recorded in the new file).
        function test_restoredScheduleArmed_data() {
            return [
                { tag: "written in place", replaced: false },
                { tag: "database file replaced", replaced: true }
            ];
        }

        function test_restoredScheduleArmed(data) {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            remake("false");
            verify(testEnv.scriptFake(restoreScript, "configurationRestore.sh", ["Unpacking settings", "Restoring database"],
                                      0, false));
            verify(testEnv.mountDrive("USB1", 1024 * 1024));
            var keys = ["sleepModeEnabled", "sleepStartTime", "sleepEndTime"];
            var saved = keys.map(function(key) { return qenTableDictionary.getDictionaryValue(key); });
            // The script writes the archive's settings while it runs.
            var connected = false;
            var restoreSettings = function() {
                if (data.replaced) {
                    if (!testEnv.sqlcipher("SELECT value FROM dictionary WHERE name = 'sleepModeEnabled' AND value = 'true';"))
                        verify(testEnv.replaceDatabase("UPDATE dictionary SET value = CASE name WHEN 'sleepModeEnabled' THEN "
                                                       + "'true' WHEN 'sleepStartTime' THEN '12:00 PM' ELSE '1:00 PM' END "
                                                       + "WHERE name IN ('sleepModeEnabled', 'sleepStartTime', 'sleepEndTime');"));
                    return;
                }
                qenTableDictionary.setDictionaryValue("sleepModeEnabled", "true");
                qenTableDictionary.setDictionaryValue("sleepStartTime", "12:00 PM");
                qenTableDictionary.setDictionaryValue("sleepEndTime", "1:00 PM");
            };
            try {
                verify(testEnv.pinClock("2024-01-30T12:30:00"));
                verify(testEnv.writeFile(MEDIA_DIRECTORY + "/USB1/tidewell-config.tar.gz", 10));
                qenScriptLauncher.loadCompleted.connect(restoreSettings);
                connected = true;
                choose("loadUsbButton");
                confirm();
                var result = Shell.child(tc, page(), "resultDialog");
                compare(result.label, success);
                Shell.click(tc, result, "dialogYes");
                verify(!page().visible, "set-up ended");
                compare(testEnv.sqlcipher("SELECT value FROM dictionary WHERE name = 'setupCustomized';"), "true");
                tryVerify(function() {
                    var calls = testEnv.calls("xset").filter(function(c) { return c.indexOf("dpms") >= 0; });
                    return calls.length > 0 && calls[calls.length - 1] === "+dpms s on";
                }, 5000, "blanking on: " + testEnv.calls("xset").join(" | "));
            } finally {
                if (connected)
                    qenScriptLauncher.loadCompleted.disconnect(restoreSettings);
                testEnv.unmountDrive("USB1");
                testEnv.unpinClock();
                for (var i = 0; i < keys.length; ++i)
                    qenTableDictionary.setDictionaryValue(keys[i], saved[i]);
                qenTime.onSleepModeChange(false, "", "");
            }
        }

        // The settings write fails after a good restore: the failure text.
        function test_restoreStoreFails() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            remake("false");
            verify(testEnv.scriptFake(restoreScript, "configurationRestore.sh", [], 0, false));
            verify(testEnv.mountDrive("USB1", 1024 * 1024));
            verify(testEnv.refuseWrites("setupCustomized"));
            try {
                verify(testEnv.writeFile(MEDIA_DIRECTORY + "/USB1/tidewell-config.tar.gz", 10));
                choose("loadUsbButton");
                confirm();
                compare(Shell.child(tc, page(), "resultDialog").label, failure);
            } finally {
                testEnv.allowWrites();
                testEnv.unmountDrive("USB1");
            }
            verify(page().visible);
        }
    }
}
