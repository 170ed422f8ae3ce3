import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The Backup & Restore page: backup and load through the full-screen console
// (recording fake) on tmpfs drives, the table defaults restored in the real
// database file, a restore without defaults, the calorie file, the toggles
// of the valve-board model, and the idle services and the screen-sleep
// schedule after the general settings were restored.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    // Runs `action` at its first tick: inside the work the test started
    // when that work lets events flow, else after it; what it throws goes
    // to `error`.
    Timer {
        id: during
        property var action: null
        property string error: ""
        interval: 50
        onTriggered: {
            var action = during.action;
            during.action = null;
            try {
                if (action)
                    action();
            } catch (e) {
                during.error = String(e);
            }
        }
    }

    SignalSpy { id: updateSpy; target: autoUpdater; signalName: "startUpdate" }

    TestCase {
        id: tc
        name: "BackupRestore"
        when: windowShown

        // Toggle index, table, a change that the restore must undo.
        readonly property var tables: [
            [0, "dictionary", "INSERT INTO dictionary (name, value) VALUES ('shellJunk', '1')"],
            [1, "syrups", "DELETE FROM syrups WHERE id = (SELECT max(id) FROM syrups)"],
            [2, "playlist", "INSERT INTO playlist (name) VALUES ('shellJunk')"],
            [3, "systemMessages", "INSERT INTO systemMessages (name, type, date, msg) VALUES ('a', 'Error', 'b', 'c')"],
            [4, "pourStatistics", "INSERT INTO pourStatistics (syrup_id, flavor_combination) VALUES (1, '0')"],
            [5, "waterMapping", "DELETE FROM waterMapping WHERE name = 'PW'"],
            [6, "flavorCombos", "INSERT INTO flavorCombos (syrup) VALUES ('shellJunk')"],
            [8, "cups", "DELETE FROM cups WHERE id = (SELECT max(id) FROM cups)"]
        ]

        // The table as its restore leaves it: the defaults' rows; the cups
        // table gets its four standard cups on top of the (empty) defaults.
        function restored(table) {
            if (table === "cups")
                return String(qenDatabaseHelper.genericGetColumn("SELECT group_concat(label) FROM (SELECT label FROM cups ORDER BY id)", []))
                        === "KD,S,M,L";
            return testEnv.matchesDefaults(table);
        }

        function page() { return Shell.child(tc, root, "backupRestore"); }
        function toggle(i) { return Shell.child(tc, page(), "toggle_" + i); }
        function sql(text) { verify(qenDatabaseHelper.genericQuery(text, []), text); }

        function savedDictionary() {
            return qenDatabaseHelper.genericGetMapList("SELECT name, value FROM dictionary", []);
        }

        function restoreDictionary(saved) {
            for (var j = 0; j < saved.length; ++j)
                qenTableDictionary.setDictionaryValue(String(saved[j][0]), String(saved[j][1]));
        }

        // Whether the last display command ("xset" fake) turned blanking on.
        function blanking() {
            var calls = testEnv.calls("xset").filter(function(c) { return c.indexOf("dpms") >= 0; });
            return calls.length > 0 && calls[calls.length - 1] === "+dpms s on";
        }

        function restoreGeneralSettings() {
            open();
            mouseClick(toggle(0));
            mouseClick(Shell.child(tc, page(), "restoreOkButton"));
            verify(!toggle(0).checked, "restored");
        }

        function open() {
            root.exitUI();
            Shell.login(tc, root, "333");
            Shell.openFromMenu(tc, root, "menu_backupRestore", page());
        }

        function initTestCase() {
            systemConfig.systemType = 1;
            qenTableDictionary.setDictionaryValue("passwordLevel3", "333");
            root = Shell.makeRoot(tc, top);
        }

        function init() {
            testEnv.clearCalls();
            testEnv.clearLog();
        }

        function cleanupTestCase() {
            root.exitUI();
            systemConfig.systemType = 1;
        }

        function test_backupWithoutDrive() {
            open();
            compare(root.title, "Backup & Restore");
            Shell.click(tc, page(), "backupButton");
            var notice = Shell.child(tc, page(), "missingUSB");
            verify(notice.visible);
            compare(notice.label, "Please insert a USB memory stick and try again.");
            testEnv.saveScreenshot(root, "backup_nodrive");
            compare(testEnv.calls("console-launch-fullscreen"), []);
            verify(testEnv.logContains("Configuration Backup Started"));
            notice.yes();
        }

        function test_backupAndLoad() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            verify(testEnv.mountDrive("USB1", 4 * 1024 * 1024));
            var drive = MEDIA_DIRECTORY + "/USB1";
            try {
                verify(testEnv.writeFile(drive + "/tidewell-config.tar.gz", 100));
                verify(testEnv.writeFile(drive + "/unit2-config-2026.tar.gz", 100));
                verify(testEnv.writeFile(drive + "/device.tar.gz", 100));
                verify(testEnv.writeFile(drive + "/notes.txt", 10));
                open();
                Shell.click(tc, page(), "backupButton");
                var calls = testEnv.calls("console-launch-fullscreen");
                compare(calls, ["./Scripts/configurationBackup.sh " + drive]);

                testEnv.clearCalls();
                Shell.click(tc, page(), "loadButton");
                var chooser = page().fileChooser;
                verify(chooser !== null, "the chooser is open");
                compare(chooser.parent, root);
                var at = -1;
                for (var i = 0; i < chooser.places.length; ++i)
                    if (chooser.places[i].name === "USB1")
                        at = i;
                verify(at >= 0, "the drive is a place");
                chooser.openPlace(at);
                var names = chooser.entries.map(function(e) { return e.name; });
                compare(names, ["tidewell-config.tar.gz", "unit2-config-2026.tar.gz"]);
                testEnv.saveScreenshot(root, "backup_load");
                chooser.touchEntry(1);
                testEnv.clearLog();
                chooser.select();
                // The connection goes before the restore starts.
                var log = testEnv.log().join("\n");
                var closed = log.indexOf("DB: CLOSED on request");
                verify(closed >= 0, log);
                verify(closed < log.indexOf("console-launch-fullscreen ["), log);
                calls = testEnv.calls("console-launch-fullscreen");
                compare(calls, ["./Scripts/configurationRestore.sh " + drive + "/unit2-config-2026.tar.gz true"]);
                tryVerify(function() { return page().fileChooser === null; });
                // The next query opens it again.
                verify(qenTableDictionary.getDictionaryValue("passwordLevel3") === "333");
            } finally {
                testEnv.unmountDrive("USB1");
            }
        }

        // A configuration restore that runs until the test lets it end, the
        // technician back at the login, a tick in the reboot hour: no reboot
        // while it runs; the next tick after it reboots.
        function test_rebootWaitsForRestore_data() {
            return [
                { tag: "Backup & Restore Load", menu: "menu_backupRestore", page: "backupRestore", day: 10 },
                { tag: "IoT Admin Load Configuration", menu: "menu_iotConfig", page: "iotConfig", day: 11 }
            ];
        }

        function test_rebootWaitsForRestore(data) {
            var launcher = testEnv.programFolder() + "/Scripts/console-launch-fullscreen";
            var gate = qenPaths.path("/tmp/tw-restore-gate");
            testEnv.removeFile(gate);
            var saved = qenTableDictionary.getDictionaryValue("rebootHour");
            var day = (new Date().getDate() + data.day) % 28 + 1;
            verify(testEnv.pinClock("2024-03-" + (day < 10 ? "0" : "") + day + "T03:30:00"));
            verify(qenTableDictionary.setDictionaryValue("rebootHour", "3"));
            root.exitUI();
            Shell.login(tc, root, "4242");
            var p = Shell.child(tc, root, data.page);
            Shell.openFromMenu(tc, root, data.menu, p);
            verify(testEnv.gatedFake(launcher, "console-launch-fullscreen", [], gate, 60));
            testEnv.clearCalls();
            var seen = {};
            try {
                during.error = "";
                during.action = function() {
                    root.exitUI();
                    testEnv.systemIdle();
                    seen.reboots = testEnv.calls("reboot").length;
                    seen.work = runningWork.names.join(", ");
                    testEnv.writeText(gate, "");
                };
                during.start();
                p.restoreFrom("/media/USB1/device-config.tar.gz");
                tryVerify(function() { return during.action === null; }, 5000);
                compare(during.error, "");
                compare(seen.reboots, 0, "no reboot while the restore runs (" + seen.work + ")");
                compare(testEnv.calls("console-launch-fullscreen").length, 1);
                tryCompare(runningWork, "busy", false, 10000);
                testEnv.systemIdle();
                compare(testEnv.calls("reboot").length, 1, "the next tick after the restore reboots");
            } finally {
                during.stop();
                during.action = null;
                testEnv.writeText(gate, "");
                verify(testEnv.scriptFake(launcher, "console-launch-fullscreen", [], 0, false));
                testEnv.unpinClock();
                qenTableDictionary.setDictionaryValue("rebootHour", saved);
                root.exitUI();
            }
        }

        // A configuration restore or backup running, the page left and opened
        // again: the table defaults cannot be restored meanwhile (the restore
        // may be replacing the database file, the backup reading it); once
        // the script ended they can.
        function test_restoreDefaultsWaitsForScript_data() {
            return [
                { tag: "during a restore", restore: true },
                { tag: "during a backup", restore: false }
            ];
        }

        function test_restoreDefaultsWaitsForScript(data) {
            if (!data.restore && !testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            var launcher = testEnv.programFolder() + "/Scripts/console-launch-fullscreen";
            var gate = qenPaths.path("/tmp/tw-restore-gate");
            testEnv.removeFile(gate);
            var saved = savedDictionary();
            var seen = {};
            try {
                if (!data.restore)
                    verify(testEnv.mountDrive("USB1", 4 * 1024 * 1024));
                sql(tables[0][2]);
                open();
                verify(testEnv.gatedFake(launcher, "console-launch-fullscreen", [], gate, 60));
                during.error = "";
                during.action = function() {
                    open();
                    mouseClick(toggle(0));
                    var ok = Shell.child(tc, page(), "restoreOkButton");
                    seen.enabled = ok.enabled;
                    page().restoreSelected();
                    seen.restored = restored("dictionary");
                    testEnv.writeText(gate, "");
                };
                during.start();
                if (data.restore)
                    page().restoreFrom("/media/USB1/device-config.tar.gz");
                else
                    page().backup();
                tryVerify(function() { return during.action === null; }, 10000);
                compare(during.error, "");
                compare(seen.enabled, false, "Ok is off while the script runs");
                compare(seen.restored, false, "nothing restored while the script runs");
                tryCompare(runningWork, "busy", false, 10000);
                var ok = Shell.child(tc, page(), "restoreOkButton");
                verify(toggle(0).checked);
                verify(ok.enabled, "Ok is on again once it ended");
                mouseClick(ok);
                verify(restored("dictionary"));
            } finally {
                during.stop();
                during.action = null;
                testEnv.writeText(gate, "");
                verify(testEnv.scriptFake(launcher, "console-launch-fullscreen", [], 0, false));
                if (!data.restore)
                    testEnv.unmountDrive("USB1");
                restoreDictionary(saved);
                qenDatabaseHelper.genericQuery("DELETE FROM dictionary WHERE name = 'shellJunk'", []);
                root.exitUI();
            }
        }

        // A configuration load whose script puts a new database file in the
        // old one's place, the schedule and the update window changed there:
        // after it the program reads and writes the new file, and the menu
        // left, the screen sleeps as its schedule says (12:00 to 13:00, at
        // 12:30) and updates are offered in its hours.
        function test_loadFollowsReplacedFile_data() {
            return [
                { tag: "sleep on", sleep: true },
                { tag: "sleep off", sleep: false }
            ];
        }

        function test_loadFollowsReplacedFile(data) {
            var launcher = testEnv.programFolder() + "/Scripts/console-launch-fullscreen";
            var gate = qenPaths.path("/tmp/tw-restore-gate");
            testEnv.removeFile(gate);
            var saved = savedDictionary();
            var keys = "name IN ('sleepModeEnabled', 'sleepStartTime', 'sleepEndTime', 'autoUpdateHourMin', 'autoUpdateHourMax')";
            try {
                verify(testEnv.pinClock("2024-01-30T12:30:00"));
                qenTableDictionary.setDictionaryValue("sleepModeEnabled", String(!data.sleep));
                qenTableDictionary.setDictionaryValue("sleepStartTime", "12:00 PM");
                qenTableDictionary.setDictionaryValue("sleepEndTime", "1:00 PM");
                qenTime.onSleepModeChange(!data.sleep, "12:0", "13:0");
                tryVerify(function() { return blanking() === !data.sleep; }, 5000, "the schedule before");
                open();
                verify(testEnv.gatedFake(launcher, "console-launch-fullscreen", [], gate, 60));
                during.error = "";
                during.action = function() {
                    verify(testEnv.replaceDatabase("UPDATE dictionary SET value = CASE name WHEN 'sleepModeEnabled' THEN '"
                                                   + data.sleep + "' WHEN 'autoUpdateHourMin' THEN '4' WHEN "
                                                   + "'autoUpdateHourMax' THEN '5' ELSE value END WHERE " + keys + ";"));
                    testEnv.writeText(gate, "");
                };
                during.start();
                page().restoreFrom("/media/USB1/device-config.tar.gz");
                tryVerify(function() { return during.action === null; }, 5000);
                compare(during.error, "");
                tryCompare(runningWork, "busy", false, 10000);
                compare(qenTableDictionary.getDictionaryValue("sleepModeEnabled"), String(data.sleep), "read from the new file");
                verify(qenTableDictionary.setDictionaryValue("shellProbe", "1"), "written to the new file");
                compare(testEnv.sqlcipher("SELECT value FROM dictionary WHERE name = 'shellProbe';"), "1");
                root.exitUI();
                compare(blanking(), data.sleep, "blanking as the new schedule says: " + testEnv.calls("xset").join(" | "));
                updateSpy.clear();
                var offered = [];
                for (var hour = 0; hour < 24; ++hour) {
                    verify(testEnv.pinClock("2024-01-30T" + (hour < 10 ? "0" : "") + hour + ":30:00"));
                    var before = updateSpy.count;
                    testEnv.systemIdle();
                    if (updateSpy.count > before)
                        offered.push(hour);
                }
                compare(offered, [4, 5]);
            } finally {
                during.stop();
                during.action = null;
                testEnv.writeText(gate, "");
                verify(testEnv.scriptFake(launcher, "console-launch-fullscreen", [], 0, false));
                testEnv.unpinClock();
                restoreDictionary(saved);
                qenDatabaseHelper.genericQuery("DELETE FROM dictionary WHERE name = 'shellProbe'", []);
                qenTime.onSleepModeChange(false, "", "");
                root.exitUI();
            }
        }

        // Every table toggle at once: each table back to the defaults' rows.
        function test_restoreTables() {
            var saved = savedDictionary();
            try {
                for (var i = 0; i < tables.length; ++i) {
                    sql(tables[i][2]);
                    verify(!restored(tables[i][1]), tables[i][1] + " changed");
                }
                open();
                var ok = Shell.child(tc, page(), "restoreOkButton");
                verify(!ok.enabled);
                for (i = 0; i < tables.length; ++i)
                    mouseClick(toggle(tables[i][0]));
                verify(ok.enabled);
                testEnv.saveScreenshot(root, "restore_toggles");
                mouseClick(ok);
                for (i = 0; i < tables.length; ++i) {
                    verify(!toggle(tables[i][0]).checked, tables[i][1] + " toggle off");
                    verify(restored(tables[i][1]), tables[i][1] + " restored");
                }
                verify(!ok.enabled);
            } finally {
                restoreDictionary(saved);
                qenDatabaseHelper.genericQuery("DELETE FROM dictionary WHERE name = 'shellJunk'", []);
                // The defaults name the board's brand images; the later pages
                // show those of this install tree.
                verify(testEnv.layBrandImages());
            }
        }

        // The general settings restored, then the menu left: the automatic
        // update is offered in the default hours only, one idle announcement
        // at half past each hour (a day of the month no other test reboots on).
        function test_restoredUpdateWindow() {
            var saved = savedDictionary();
            try {
                qenTableDictionary.setDictionaryValue("autoUpdateHourMin", "4");
                qenTableDictionary.setDictionaryValue("autoUpdateHourMax", "5");
                restoreGeneralSettings();
                root.exitUI();
                updateSpy.clear();
                var offered = [];
                for (var hour = 0; hour < 24; ++hour) {
                    verify(testEnv.pinClock("2024-01-30T" + (hour < 10 ? "0" : "") + hour + ":30:00"));
                    var before = updateSpy.count;
                    testEnv.systemIdle();
                    if (updateSpy.count > before)
                        offered.push(hour);
                }
                compare(offered, [1, 2]);
            } finally {
                testEnv.unpinClock();
                restoreDictionary(saved);
            }
        }

        // The screen sleeping inside its window (12:00 to 13:00, at 12:30):
        // after the general settings were restored (sleep off) blanking is
        // off and stays off when the menu is left.
        function test_restoredScheduleEndsSleep() {
            var saved = savedDictionary();
            try {
                verify(testEnv.pinClock("2024-01-30T12:30:00"));
                // As the sleep page saves it.
                qenTableDictionary.setDictionaryValue("sleepModeEnabled", "true");
                qenTableDictionary.setDictionaryValue("sleepStartTime", "12:00 PM");
                qenTableDictionary.setDictionaryValue("sleepEndTime", "1:00 PM");
                qenTime.onSleepModeChange(true, "12:0", "13:0");
                tryVerify(function() { return blanking(); }, 5000, "sleeping before the restore");
                restoreGeneralSettings();
                compare(qenTableDictionary.getDictionaryValue("sleepModeEnabled"), "false");
                verify(!blanking(), "blanking off after the restore");
                root.exitUI();
                wait(0);
                verify(!blanking(), "blanking off after the menu");
            } finally {
                testEnv.unpinClock();
                restoreDictionary(saved);
                qenTime.onSleepModeChange(false, "", "");
            }
        }

        function test_failedRestoreKeepsToggle() {
            sql("DELETE FROM cups WHERE id = (SELECT max(id) FROM cups)");
            verify(!restored("cups"));
            verify(testEnv.renameDefaultsTable("cups", "cupsHidden"));
            try {
                open();
                mouseClick(toggle(8));
                mouseClick(Shell.child(tc, page(), "restoreOkButton"));
                verify(toggle(8).checked, "the technician can try again");
                var popUp = Shell.child(tc, root, "msgPopUp");
                verify(popUp.fullScreen, "the failure is said");
                compare(popUp.message, "Save failed");
            } finally {
                verify(testEnv.renameDefaultsTable("cupsHidden", "cups"));
            }
            Shell.child(tc, root, "msgPopUp").hideMessage();
            mouseClick(Shell.child(tc, page(), "restoreOkButton"));
            verify(!toggle(8).checked);
            verify(restored("cups"));
        }

        // "Calories" copies the calorie file of the installed version and
        // reads it; the toggle goes off also when the copy fails (run from a
        // folder without the file).
        function test_calories_data() {
            return [{ tag: "copied", inProgramFolder: true }, { tag: "copy fails", inProgramFolder: false }];
        }

        function test_calories(data) {
            var live = qenPaths.path("/opt/Tidewell/Database/nutrition.csv");
            testEnv.removeFile(live);
            verify(testEnv.writeText(testEnv.programFolder() + "/../Database/nutrition.csv", "1,Cola,123\n"));
            sql("UPDATE syrups SET calories = '0' WHERE name = 'Cola'");
            var previous = data.inProgramFolder ? testEnv.changeDir(testEnv.programFolder()) : "";
            try {
                open();
                mouseClick(toggle(7));
                mouseClick(Shell.child(tc, page(), "restoreOkButton"));
            } finally {
                if (previous !== "")
                    testEnv.changeDir(previous);
            }
            verify(!toggle(7).checked);
            verify(testEnv.logContains("systemCommand: cp [../Database/nutrition.csv, " + qenPaths.path("/opt/Tidewell/Database") + "]"));
            compare(String(qenDatabaseHelper.genericGetColumn("SELECT calories FROM syrups WHERE name = 'Cola'", [])),
                    data.inProgramFolder ? "123" : "0");
            compare(testEnv.fileExists(live), false, "an imported file is removed");
        }

        function test_modelToggles() {
            var frame = Shell.child(tc, root, "mainMenuBackgound");
            root.exitUI();
            var width = frame.width;
            open();
            compare(frame.width, width + 200);
            for (var i = 0; i < 9; ++i)
                verify(toggle(i).visible, "toggle " + i);
            root.exitUI();
            compare(frame.width, width);
            systemConfig.systemType = 2;
            open();
            compare(frame.width, width);
            for (i = 0; i < 9; ++i)
                compare(toggle(i).visible, i < 4, "toggle " + i);
            testEnv.saveScreenshot(root, "restore_zemlo");
            root.exitUI();
            systemConfig.systemType = 1;
        }
    }
}
