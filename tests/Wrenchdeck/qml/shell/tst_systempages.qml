import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The system pages: settings (saved only after every write, the crew-serve
// restart), passwords (masked, digits only), shutdown scripts, the cleaning
// lockout, the admin page's switches, programs and status, versions and
// about.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    // A 100 ms beat: the longest gap between its ticks tells whether events
    // flowed.
    Timer {
        id: beat
        property real last: 0
        property real longestGap: 0
        interval: 100
        repeat: true
        onTriggered: {
            var now = Date.now();
            longestGap = Math.max(longestGap, now - last);
            last = now;
        }
    }

    // Once `after` ms have passed since `since`, runs `action` at its next
    // tick (inside a page's script when events flow there); what it throws
    // goes to `error`.
    Timer {
        id: later
        property var action: null
        property string error: ""
        property real since: 0
        property int after: 5000
        // Acts only once this answers true (null: at once).
        property var ready: null
        interval: 100
        repeat: true
        onTriggered: {
            if (Date.now() - since < after || (ready && !ready()))
                return;
            stop();
            var action = later.action;
            later.action = null;
            try {
                if (action)
                    action();
            } catch (e) {
                later.error = String(e);
            }
        }
    }

    TestCase {
        id: tc
        name: "SystemPages"
        when: windowShown

        readonly property string quenco: qenPaths.path("/usr/local/bin/quenco")

        function page(name) { return Shell.child(tc, root, name); }
        function menu() { return page("serviceMenu"); }
        function popUp() { return page("msgPopUp"); }
        function value(key) { return qenTableDictionary.getDictionaryValue(key); }
        function set(key, v) { verify(qenTableDictionary.setDictionaryValue(key, v), key); }

        function open(password, button, pageName) {
            root.exitUI();
            Shell.login(tc, root, password);
            var p = page(pageName);
            Shell.openFromMenu(tc, root, button, p);
            return p;
        }

        function initTestCase() {
            systemConfig.systemType = 1;
            set("passwordLevel1", "111");
            set("passwordLevel2", "222");
            set("passwordLevel3", "333");
            root = Shell.makeRoot(tc, top);
        }

        function init() {
            testEnv.allowWrites();
            testEnv.clearCalls();
            testEnv.clearLog();
            popUp().hideMessage();
        }

        function cleanup() {
            testEnv.allowWrites();
            systemConfig.serviceWidth = 1920;
            systemConfig.serviceHeight = 1080;
            if (value("language") !== "english") {
                set("language", "english");
                setting.setLanguage("english");
                qenTranslations.languageUpdate();
            }
            systemConfig.systemType = 1;
            root.exitUI();
        }

        // System Settings

        function test_settingsShowStoredValues() {
            set("timeFormat", "24");
            set("dateFormat", "YY-MM-DD");
            set("language", "german");
            set("showCalories", "true");
            set("caloriesCupSize", "20");
            set("portionControlEnabled", "false");
            var p = open("222", "menu_systemSettings", "systemOptions");
            compare(root.title, "System Settings");
            verify(Shell.child(tc, p, "time24").checked);
            verify(!Shell.child(tc, p, "time12").checked);
            verify(Shell.child(tc, p, "dateYMD").checked);
            compare(Shell.child(tc, p, "languageCombo").getCurrentValue(), "german");
            verify(Shell.child(tc, p, "caloriesOn").checked);
            compare(Shell.child(tc, p, "cupOzField").text, "20");
            verify(Shell.child(tc, p, "crewDisabled").checked);
            testEnv.saveScreenshot(root, "system_settings");
        }

        function test_settingsCupSizeMask_data() {
            return [
                { tag: "in range", typed: "32", shown: "32" },
                { tag: "above 100", typed: "250", shown: "100" },
                { tag: "decimals cut", typed: "12.7", shown: "12" },
                { tag: "not a number", typed: "1,5", shown: "0" },
                { tag: "empty", typed: "", shown: "0" }
            ];
        }

        function test_settingsCupSizeMask(data) {
            var p = open("222", "menu_systemSettings", "systemOptions");
            Shell.click(tc, p, "inputBox");
            var keypad = page("keypad");
            verify(keypad.visible);
            compare(keypad.type, "NUMERIC");
            compare(keypad.suffix, " / OZ");
            while (keypad.text.length > 0)
                Shell.click(tc, keypad, "pad_backspace");
            Shell.typePad(tc, keypad, data.typed);
            compare(Shell.child(tc, p, "cupOzField").text, data.shown);
        }

        function test_settingsSaveCloses() {
            set("portionControlEnabled", "false");
            var p = open("222", "menu_systemSettings", "systemOptions");
            Shell.click(tc, p, "time12");
            Shell.click(tc, p, "dateMDY");
            Shell.click(tc, p, "caloriesOff");
            var combo = Shell.child(tc, p, "languageCombo");
            Shell.click(tc, combo, "comboHeader");
            Shell.click(tc, combo, "comboItem_3");
            compare(combo.getCurrentValue(), "french");
            Shell.click(tc, p, "saveButton");
            compare(value("timeFormat"), "12");
            compare(value("dateFormat"), "MM-DD-YY");
            compare(value("language"), "french");
            compare(value("showCalories"), "false");
            verify(popUp().shown);
            compare(popUp().message, qenTranslations.lookUp("Settings saved"));
            verify(!p.showMenu, "closed after all writes succeeded");
            compare(root.title, qenTranslations.lookUp("Service UI"));
        }

        function test_settingsFailedWriteKeepsThePage() {
            set("portionControlEnabled", "false");
            set("showCalories", "true");
            var p = open("222", "menu_systemSettings", "systemOptions");
            verify(testEnv.refuseWrites("caloriesCupSize"));
            Shell.click(tc, p, "caloriesOff");
            Shell.click(tc, p, "saveButton");
            // The writes before and after the refused one still happen ...
            compare(value("showCalories"), "false");
            // ... but the page stays and says so.
            verify(popUp().shown);
            verify(popUp().fullScreen);
            compare(popUp().message, "Error saving to database!");
            verify(p.showMenu);
            verify(!Shell.child(tc, p, "restartDialog").visible);
        }

        // The language's locale (month and day names) follows the stored
        // language: a refused language leaves it, another refused key does
        // not.
        function test_settingsLocaleFollowsStoredLanguage_data() {
            return [
                { tag: "language refused", key: "language", follows: false },
                { tag: "timeFormat refused", key: "timeFormat", follows: true }
            ];
        }

        function test_settingsLocaleFollowsStoredLanguage(data) {
            set("portionControlEnabled", "false");
            set("language", "english");
            setting.setLanguage("english");
            var english = setting.getMonthNames()[0];
            var p = open("222", "menu_systemSettings", "systemOptions");
            var combo = Shell.child(tc, p, "languageCombo");
            Shell.click(tc, combo, "comboHeader");
            Shell.click(tc, combo, "comboItem_3");
            compare(combo.getCurrentValue(), "french");
            verify(testEnv.refuseWrites(data.key));
            Shell.click(tc, p, "saveButton");
            compare(popUp().message, qenTranslations.lookUp("Error saving to database!"));
            verify(p.showMenu);
            compare(value("language"), data.follows ? "french" : "english");
            compare(setting.getMonthNames()[0] !== english, data.follows, setting.getMonthNames()[0]);
        }

        function test_settingsCrewServeRestart() {
            set("portionControlEnabled", "false");
            var p = open("222", "menu_systemSettings", "systemOptions");
            var dialog = Shell.child(tc, p, "restartDialog");
            Shell.click(tc, p, "crewEnabled");
            Shell.click(tc, p, "saveButton");
            verify(dialog.visible);
            verify(p.showMenu, "the page stays under the dialog");
            verify(!Shell.child(tc, p, "saveButton").parent.parent.enabled, "the page's buttons are disabled");
            compare(Shell.child(tc, dialog, "restartText").text, "Changes require restart");

            Shell.click(tc, dialog, "restartCancel");
            verify(!dialog.visible);
            verify(Shell.child(tc, p, "crewDisabled").checked, "back to the stored choice");
            compare(testEnv.calls("start_detached_process.sh"), []);

            Shell.click(tc, p, "crewEnabled");
            Shell.click(tc, p, "saveButton");
            verify(dialog.visible);
            testEnv.saveScreenshot(root, "system_settings_restart");
            Shell.click(tc, dialog, "restartSave");
            verify(!dialog.enabled);
            compare(value("portionControlEnabled"), "true");
            compare(testEnv.calls("start_detached_process.sh"), [quenco + " restart"]);
            set("portionControlEnabled", "false");
        }

        function test_settingsCrewChangeWithFailedWrite() {
            set("portionControlEnabled", "false");
            var p = open("222", "menu_systemSettings", "systemOptions");
            verify(testEnv.refuseWrites("timeFormat"));
            Shell.click(tc, p, "crewEnabled");
            Shell.click(tc, p, "saveButton");
            verify(popUp().fullScreen);
            verify(Shell.child(tc, p, "restartDialog").visible, "the dialog opens whatever the writes gave");
        }

        // The crew-serve value refused under the restart dialog: no restart,
        // the failure said, the dialog still answers (Save & Restart once
        // the store goes through again).
        function test_crewServeRefusedStartsNoRestart_data() {
            return [
                { tag: "switched on", from: "false", tap: "crewEnabled", to: "true" }
            ];
        }

        function test_crewServeRefusedStartsNoRestart(data) {
            set("portionControlEnabled", data.from);
            var p = open("222", "menu_systemSettings", "systemOptions");
            var dialog = Shell.child(tc, p, "restartDialog");
            Shell.click(tc, p, data.tap);
            Shell.click(tc, p, "saveButton");
            verify(dialog.visible);
            popUp().hideMessage();
            verify(testEnv.refuseWrites("portionControlEnabled"));
            Shell.click(tc, dialog, "restartSave");
            compare(testEnv.calls("start_detached_process.sh"), [], "no restart");
            compare(value("portionControlEnabled"), data.from);
            verify(popUp().shown, "the failure is said");
            verify(popUp().fullScreen);
            compare(popUp().message, "Error saving to database!");
            verify(dialog.visible, "the dialog stays");
            verify(dialog.enabled, "the dialog can be used again");

            tryCompare(popUp(), "opacity", 1);
            Shell.click(tc, popUp(), "popUpClose");
            testEnv.allowWrites();
            Shell.click(tc, dialog, "restartSave");
            compare(value("portionControlEnabled"), data.to);
            compare(testEnv.calls("start_detached_process.sh"), [quenco + " restart"]);
            set("portionControlEnabled", "false");
        }

        function test_settingsChildPagesAndKeyboard() {
            var p = open("222", "menu_systemSettings", "systemOptions");
            var dateTime = page("dateTime");
            Shell.click(tc, p, "dateTimeButton");
            tryCompare(dateTime, "x", 0);
            // The Date & Time page shows the clock as its title.
            verify(root.title.indexOf(String(new Date().getFullYear())) > 0, root.title);
            Shell.click(tc, dateTime, "cancelButton");
            compare(root.title, "System Settings");
            tryCompare(p, "x", 0);

            var sleep = page("sleepMode");
            Shell.click(tc, p, "sleepButton");
            tryCompare(sleep, "x", 0);
            compare(root.title, "Edit System Sleep Mode");
            Shell.click(tc, sleep, "cancelButton");
            tryCompare(p, "x", 0);

            Shell.click(tc, p, "keyboardButton");
            compare(testEnv.calls("start_detached_process.sh"), ["/usr/bin/onboard"]);
        }

        // Password Change

        function test_passwordFieldsByLevel_data() {
            return [
                { tag: "operator", password: "111", shown: [true, false, false] },
                { tag: "manager", password: "222", shown: [true, true, false] },
                { tag: "technician", password: "333", shown: [true, true, true] },
                { tag: "engineering", password: "4242", shown: [true, true, true] }
            ];
        }

        function test_passwordFieldsByLevel(data) {
            var p = open(data.password, "menu_passwordChange", "passwordChange");
            compare(p.accessLevel, menu().privilege);
            compare(Shell.child(tc, p, "operatorField").visible, data.shown[0]);
            compare(Shell.child(tc, p, "managerField").visible, data.shown[1]);
            compare(Shell.child(tc, p, "technicianField").visible, data.shown[2]);
        }

        function test_passwordsMaskedAndEdited() {
            set("passwordLevel2", "2468");
            var p = open("333", "menu_passwordChange", "passwordChange");
            var manager = Shell.child(tc, p, "managerField");
            compare(Shell.child(tc, manager, "inputText").text, "****");
            testEnv.saveScreenshot(root, "password_change");

            var keypad = page("keypad");
            Shell.click(tc, manager, "inputBox");
            verify(keypad.visible);
            compare(keypad.type, "NUMERIC");
            compare(keypad.text, "", "the pad starts empty, not with the stored password");
            Shell.typePad(tc, keypad, "5.6,7");
            compare(manager.text, "567");
            compare(Shell.child(tc, manager, "inputText").text, "***");

            // A field cleared by the user is stored as "0".
            var operator = Shell.child(tc, p, "operatorField");
            Shell.click(tc, operator, "inputBox");
            Shell.typePad(tc, keypad, "");
            compare(operator.text, "0");

            // Cancel leaves the field alone.
            Shell.click(tc, manager, "inputBox");
            Shell.click(tc, keypad, "pad_9");
            Shell.click(tc, keypad, "pad_cancel");
            compare(manager.text, "567");

            Shell.click(tc, p, "saveButton");
            compare(value("passwordLevel1"), "0");
            compare(value("passwordLevel2"), "567");
            compare(value("passwordLevel3"), "333");
            compare(popUp().message, "save successful");
            verify(!p.showMenu);

            // The new password logs in at its level.
            root.exitUI();
            Shell.login(tc, root, "567");
            compare(menu().privilege, 2);
            set("passwordLevel1", "111");
            set("passwordLevel2", "222");
        }

        function test_passwordSaveFailure() {
            var p = open("333", "menu_passwordChange", "passwordChange");
            verify(testEnv.refuseWrites("passwordLevel2"));
            Shell.click(tc, p, "saveButton");
            verify(popUp().fullScreen);
            compare(popUp().message, "save failed");
            verify(p.showMenu);
        }

        // Shutdown

        function test_shutdownScripts_data() {
            return [
                { tag: "reboot", button: "rebootButton", script: "reboot" },
                { tag: "shutdown", button: "shutdownButton", script: "shutdown" },
                { tag: "restart", button: "restartButton", script: "restart" }
            ];
        }

        function test_shutdownScripts(data) {
            var p = open("111", "menu_shutdown", "shutdownPage");
            if (data.tag === "reboot")
                testEnv.saveScreenshot(root, "shutdown");
            Shell.click(tc, p, data.button);
            compare(testEnv.calls(data.script), ["OK"]);
            Shell.click(tc, p, "backButton");
            verify(!p.showMenu);
        }

        // Screen Cleaning Lockout

        function test_cleaningLockout() {
            var p = open("111", "menu_cleaningLockout", "cleaningLockout");
            var frame = page("mainMenuBackgound");
            var countdown = Shell.child(tc, p, "countdown");
            compare(countdown.seconds, 20);
            testEnv.saveScreenshot(root, "cleaning_lockout");
            countdown.seconds = 1;
            mouseClick(countdown);
            verify(countdown.running);
            verify(!frame.backgroundShown);
            compare(frame.border.width, 0);
            verify(!Shell.child(tc, p, "backButton").visible);
            tryCompare(countdown, "running", false, 3000);
            verify(frame.backgroundShown);
            verify(Shell.child(tc, p, "backButton").visible);
            countdown.seconds = 20;
        }

        // System Admin

        function test_adminSwitches() {
            set("wallModeEnabled", "false");
            set("screenshotEnabled", "false");
            var p = open("4242", "menu_systemAdmin", "systemAdmin");
            var capture = page("captureButton");
            verify(!capture.visible);
            Shell.click(tc, p, "wallEnable");
            compare(value("wallModeEnabled"), "true");
            Shell.click(tc, p, "screenshotOn");
            compare(value("screenshotEnabled"), "true");
            verify(capture.visible, "the capture button follows the switch");
            Shell.click(tc, p, "screenshotOff");
            compare(value("screenshotEnabled"), "false");
            verify(!capture.visible);

            verify(testEnv.refuseWrites("wallModeEnabled"));
            Shell.click(tc, p, "wallDisable");
            verify(popUp().fullScreen);
            compare(popUp().message, "Error saving to database");
            compare(value("wallModeEnabled"), "true");
            verify(Shell.child(tc, p, "wallEnable").checked, "the switch shows the stored value again");
            testEnv.allowWrites();
            set("wallModeEnabled", "false");
        }

        function test_adminPrograms_data() {
            return [
                { tag: "quit", button: "quitButton", type: 1, started: "QUENCO stop" },
                { tag: "dolphin", button: "dolphinButton", type: 1, started: "/usr/bin/dolphin /home/quenwick" },
                { tag: "terminal", button: "terminalButton", type: 1, started: "/usr/bin/konsole OK" },
                { tag: "terminal on Zemlo", button: "terminalButton", type: 2, started: "/usr/bin/xterm OK" },
                { tag: "terminal on gateway", button: "terminalButton", type: 3,
                  started: "/usr/bin/x-terminal-emulator OK" },
                { tag: "wifi", button: "wifiButton", type: 1, started: "/./Scripts/console-launch ./Scripts/wifi-setup" }
            ];
        }

        function test_adminPrograms(data) {
            var p = open("4242", "menu_systemAdmin", "systemAdmin");
            systemConfig.systemType = data.type;
            testEnv.clearCalls();
            Shell.click(tc, p, data.button);
            var calls = testEnv.calls("start_detached_process.sh");
            compare(calls.length, 1);
            var started = data.started.replace("QUENCO", quenco);
            verify(calls[0] === started || calls[0].endsWith(started), calls[0]);
        }

        function test_adminResetInitFlag() {
            var p = open("4242", "menu_systemAdmin", "systemAdmin");
            Shell.click(tc, p, "resetInitButton");
            compare(value("setupCustomized"), "false");
            verify(popUp().fullScreen);
            compare(popUp().message, "set setupCustomized = false");
            set("setupCustomized", "true");
        }

        function test_adminResetInitFlagRefused() {
            set("setupCustomized", "true");
            var p = open("4242", "menu_systemAdmin", "systemAdmin");
            verify(testEnv.refuseWrites("setupCustomized"));
            Shell.click(tc, p, "resetInitButton");
            compare(value("setupCustomized"), "true");
            verify(popUp().fullScreen);
            compare(popUp().message, "Error saving to database", "the failure, not the flag's message");
        }

        function test_adminStatus() {
            var p = open("4242", "menu_systemAdmin", "systemAdmin");
            var text = Shell.child(tc, p, "statusText").text;
            verify(text.indexOf("Core 0 : 41.0\nCore 1 : 42.5\nCore 2 : 40.5\nCore 3 : 43.0") >= 0, text);
            verify(text.indexOf("Temp 0 : 38.0\nTemp 1 : 39.5") >= 0, text);
            verify(text.indexOf("Mem: 1024 MB total, 512 MB free") >= 0, text);
            verify(text.indexOf("Available Disk Space: Free 3.1G of 7.2G SSD health 98%") >= 0, text);
            verify(text.indexOf("Available Media Space: " + qenFileHelper.availableStorageMediaSize()) >= 0, text);
            verify(/ [KMG]?B$/.test(qenFileHelper.availableStorageMediaSize()));
            compare(testEnv.calls("getDiskSpace.sh").length >= 1, true);
            verify(/IoT ID: ?$/.test(text), text);
            compare(testEnv.calls("quenco"), ["mem"]);
            testEnv.saveScreenshot(root, "system_admin");
            // Refreshed every 5 s while shown, not at all once left.
            var timer = p.statusTimer;
            compare(timer.interval, 5000);
            verify(timer.repeat);
            verify(timer.running);
            Shell.click(tc, p, "backButton");
            verify(!timer.running);
        }

        // Versions

        function test_versions_data() {
            return [
                { tag: "Oskan", type: 1, status: "1.0" },
                // The Zemlo has no status board.
                { tag: "Zemlo", type: 2, status: "Not Installed" }
            ];
        }

        function test_versions(data) {
            systemConfig.systemType = data.type;
            var p = open("111", "menu_versions", "versionsPage");
            var table = Shell.child(tc, p, "versionsTable");
            compare(table.tableColumns[0][0], "Module");
            compare(table.tableColumns[0][1], 250);
            compare(table.tableColumns[1][0], "Version");
            compare(table.tableColumns[1][1], 180);
            compare(table.rowCount, 5);
            compare(table.tableData[0][0], "User Interface Version");
            compare(table.tableData[0][1], "1.03.00");
            var boards = ["Zemlo Control (UI) Board", "Zemlo I/O Board", "Zemlo Motor Board", "Zemlo Status Board"];
            for (var i = 0; i < 4; ++i)
                compare(table.tableData[i + 1][0], boards[i]);
            // The simulated board's versions, as soon as the controller has
            // read them (the page follows versionsChanged).
            tryCompare(zemloCon, "isConnected", true, 30000);
            tryVerify(function () { return table.tableData[1][1] === "3.12"; }, 15000, "control board version");
            compare(table.tableData[2][1], "2.5");
            compare(table.tableData[3][1], "1.7");
            compare(table.tableData[4][1], data.status);
            if (data.type === 1)
                testEnv.saveScreenshot(root, "versions");
        }

        // About

        function rowValue(table, label) {
            for (var i = 0; i < table.rowCount; ++i) {
                if (table.tableData[i][0] === label)
                    return table.tableData[i][1];
            }
            return undefined;
        }

        function rowIndex(table, label) {
            for (var i = 0; i < table.rowCount; ++i) {
                if (table.tableData[i][0] === label)
                    return i;
            }
            return -1;
        }

        // A page's script that keeps its output open for 20 s (until the
        // test lets it end): the 100 ms beat never stops for 5 s, and Back,
        // tapped 5 s after the page opened, closes it at once. Guard: quick
        // scripts still fill the status.
        function test_hungPageScript_data() {
            return [
                { tag: "System Admin, sensors-core.sh", password: "4242", button: "menu_systemAdmin", page: "systemAdmin",
                  script: "sensors-core.sh", output: "41.0|42.5|40.5|43.0", hang: true },
                { tag: "About, queryIoTID.sh", password: "111", button: "menu_about", page: "about",
                  script: "queryIoTID.sh", output: "DMS-KEY-1234", hang: true },
                { tag: "System Admin, quick", password: "4242", button: "menu_systemAdmin", page: "systemAdmin",
                  script: "sensors-core.sh", output: "41.0|42.5|40.5|43.0", hang: false },
                { tag: "About, quick", password: "111", button: "menu_about", page: "about",
                  script: "queryIoTID.sh", output: "DMS-KEY-1234", hang: false }
            ];
        }

        function test_hungPageScript(data) {
            var path = testEnv.programFolder() + "/Scripts/" + data.script;
            var gate = qenPaths.path("/tmp/tw-script-gate");
            testEnv.removeFile(gate);
            if (data.hang)
                verify(testEnv.gatedFake(path, data.script, [data.output], gate, 20));
            root.exitUI();
            Shell.login(tc, root, data.password);
            var p = page(data.page);
            tryCompare(menu(), "x", 0);
            var seen = {};
            try {
                beat.last = Date.now();
                beat.longestGap = 0;
                beat.start();
                later.error = "";
                later.since = Date.now();
                later.after = data.hang ? 5000 : 0;
                later.ready = data.hang ? null : function() { return p.x === 0; };
                later.action = function() {
                    // Also the gap that ends now, before the beat's next tick.
                    seen.gap = Math.max(beat.longestGap, Date.now() - beat.last);
                    Shell.click(tc, p, "backButton");
                    seen.closed = !p.showMenu;
                    testEnv.writeText(gate, "");
                };
                later.start();
                // Not waited for: Back may close the page before the script ends.
                Shell.click(tc, menu(), data.button);
                tryVerify(function() { return later.action === null; }, 30000);
                compare(later.error, "");
                verify(seen.gap < 5000, "the beat stopped for " + seen.gap + " ms");
                compare(seen.closed, true, "Back closes the page at once");
                if (!data.hang) {
                    // Shown again: the status as the quick scripts gave it.
                    Shell.openFromMenu(tc, root, data.button, p);
                    if (data.page === "systemAdmin")
                        tryVerify(function() { return Shell.child(tc, p, "statusText").text.indexOf("Core 3 : 43.0") >= 0; });
                    else
                        compare(rowValue(Shell.child(tc, p, "aboutTable"), "DMS Access Key"), data.output);
                }
            } finally {
                beat.stop();
                later.stop();
                later.action = null;
                testEnv.writeText(gate, "");
                verify(testEnv.scriptFake(path, data.script, [data.output], 0, false));
                root.exitUI();
            }
        }

        function test_aboutRows() {
            verify(qenTableManufacturerSetup.setValue("serialNumber", "TW-0001"));
            verify(qenTableManufacturerSetup.setValue("doorSerialNumber", "D-77"));
            var p = open("111", "menu_about", "about");
            var table = Shell.child(tc, p, "aboutTable");
            compare(table.tableData[0][0], "Software Version");
            compare(table.tableData[0][1], "1.03.00");
            // The valve boards' versions on the valve-board model (no hardware
            // manager on this bus: empty).
            compare(rowValue(table, "MFV IO Board Firmware (Left)"), "");
            compare(rowValue(table, "MFV IO Board Firmware (Right)"), "");
            compare(rowValue(table, "DMS Access Key"), "DMS-KEY-1234");
            compare(rowValue(table, "Unit Serial Number"), "TW-0001");
            compare(rowValue(table, "Screen Serial Number \u270E"), "D-77");
            verify(rowIndex(table, "E-Box Serial Number \u270E") > 0);
            verify(rowIndex(table, "Modem Serial Number \u270E") > 0);
            verify(rowIndex(table, "Modem MAC Address \u270E") > 0);
            compare(rowIndex(table, "Unit Serial Number \u270E"), -1, "the unit serial number is not editable");

            // The QR code of the same rows, from qrencode.
            verify(testEnv.fileExists(p.qrFile), p.qrFile);
            verify(p.qrFile.indexOf(qenPaths.path("/tmp/qrcode")) === 0, p.qrFile);
            tryCompare(Shell.child(tc, p, "qrImage"), "status", Image.Ready);
            testEnv.saveScreenshot(root, "about");
        }

        function qrFiles() {
            return qenFileHelper.getAllInFolder(qenPaths.path("/tmp")).filter(function(name) {
                return /^qrcode\d+\.png$/.test(name);
            });
        }

        // Ten openings, each in a second of its own (a new file name each
        // time): the QR file of the last one is all that stays.
        function test_aboutLeavesOneQrFile() {
            var earlier = qrFiles();
            for (var e = 0; e < earlier.length; ++e)
                verify(testEnv.removeFile(qenPaths.path("/tmp/") + earlier[e]));
            var p = null;
            for (var i = 0; i < 10; ++i) {
                var second = Math.floor(Date.now() / 1000);
                tryVerify(function() { return Math.floor(Date.now() / 1000) !== second; }, 2000);
                p = open("111", "menu_about", "about");
                Shell.click(tc, p, "backButton");
            }
            var files = qrFiles();
            compare(files.length, 1, files.join(" "));
            compare(qenPaths.path("/tmp/") + files[0], p.qrFile);
        }

        function test_aboutMacRows() {
            var p = page("about");
            var text = "Intfc  MAC Address        IP Address\n"
                     + "eth0   00:1a:2b:3c:4d:5e  192.168.1.20\n"
                     + "lo     00:00:00:00:00:00  127.0.0.1\n"
                     + "wlan0  no-mac             -\n"
                     + "eth-1  11:22:33:44:55:66  10.0.0.2\n"
                     + "wlan1  A0:B1:C2:D3:E4:F5  10.0.0.3\n"
                     + "\n"
                     + "eth9   99:99:99:99:99:99  10.0.0.9\n";
            var rows = p.macRows(text);
            compare(rows.length, 2);
            compare(rows[0].label, "Network MAC Address (eth0)");
            compare(rows[0].value, "00:1a:2b:3c:4d:5e");
            compare(rows[1].label, "Network MAC Address (wlan1)");
        }

        function test_aboutEditRow() {
            verify(qenTableManufacturerSetup.setValue("eBoxSerialNumber", "E1"));
            var p = open("111", "menu_about", "about");
            var table = Shell.child(tc, p, "aboutTable");
            var row = rowIndex(table, "E-Box Serial Number \u270E");
            var oldQr = p.qrFile;
            mouseClick(Shell.child(tc, table, "tableCell_0_" + row));
            var kb2 = page("kb2");
            verify(kb2.visible);
            compare(kb2.type, "ALPHA_NUMERIC");
            compare(kb2.text, "E1");
            Shell.click(tc, kb2, "key_backspace");
            Shell.click(tc, kb2, "key_backspace");
            // Quotes and semicolons are stored as typed.
            Shell.typeText(tc, kb2, "O'Neil; 2");
            Shell.click(tc, kb2, "key_enter");
            compare(qenTableManufacturerSetup.getValue("eBoxSerialNumber"), "O'Neil; 2");
            compare(rowValue(table, "E-Box Serial Number \u270E"), "O'Neil; 2");
            verify(testEnv.fileExists(p.qrFile));

            // A row without the mark opens nothing.
            mouseClick(Shell.child(tc, table, "tableCell_1_0"));
            verify(!kb2.visible);
        }

        // A refused row: the failure is said and the row shows what is stored.
        function test_aboutEditRowRefused() {
            verify(qenTableManufacturerSetup.setValue("eBoxSerialNumber", "E1"));
            var p = open("111", "menu_about", "about");
            var table = Shell.child(tc, p, "aboutTable");
            verify(testEnv.refuseWrites("eBoxSerialNumber", "manufacturerSetup"));
            mouseClick(Shell.child(tc, table, "tableCell_0_" + rowIndex(table, "E-Box Serial Number \u270E")));
            var kb2 = page("kb2");
            verify(kb2.visible);
            Shell.typeText(tc, kb2, "9");
            Shell.click(tc, kb2, "key_enter");
            compare(qenTableManufacturerSetup.getValue("eBoxSerialNumber"), "E1");
            compare(rowValue(table, "E-Box Serial Number \u270E"), "E1");
            verify(popUp().shown, "the failure is said");
            verify(popUp().fullScreen);
            compare(popUp().message, "Save failed");
        }

        function test_aboutLicence_data() {
            return [
                { tag: "Oskan", type: 1, fcc: "", radio: false },
                { tag: "Zemlo with a radio module", type: 2, fcc: "QX7731KVA", radio: true },
                { tag: "Oskan with an id", type: 1, fcc: "QX7731KVA", radio: false }
            ];
        }

        function test_aboutLicence(data) {
            var p = open("111", "menu_about", "about");
            systemConfig.systemType = data.type;
            systemConfig.wifiFccId = data.fcc;
            Shell.click(tc, p, "licensingButton");
            var notice = Shell.child(tc, p, "licenceNotice");
            verify(notice.visible);
            var text = Shell.child(tc, p, "licenceText").text;
            verify(text.indexOf(systemConfig.systemModel) === 0);
            verify(text.indexOf("GNU General Public License version 3") >= 0);
            verify(text.indexOf("SQLCipher") >= 0);
            verify(text.indexOf("THIS SOFTWARE IS PROVIDED BY ZETETIC LLC") >= 0);
            compare(text.indexOf("Contains FCC ID: QX7731KVA") >= 0, data.radio);
            if (data.radio)
                testEnv.saveScreenshot(root, "about_licence");
            Shell.click(tc, p, "licenceClose");
            verify(!notice.visible);
            systemConfig.wifiFccId = "";
        }

        function test_aboutKeyboardAndRegistration() {
            var p = open("111", "menu_about", "about");
            Shell.click(tc, p, "keyboardButton");
            var calls = testEnv.calls("start_detached_process.sh");
            compare(calls.length, 1);
            verify(calls[0].endsWith("/Scripts/keyboard.sh"), calls[0]);

            var corner = Shell.child(tc, p, "registrationCorner");
            var registration = page("manufactureRegistration");
            verify(qenTableManufacturerSetup.setValue("setupComplete", "true"));
            mouseDoubleClickSequence(corner, 50, 50);
            verify(!registration.showMenu, "a registered unit opens nothing");

            verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
            verify(qenTableManufacturerSetup.setValue("serialNumber", "TW-0002"));
            mouseDoubleClickSequence(corner, 50, 50);
            verify(registration.showMenu);
            compare(registration.serialNumber, "TW-0002");
            compare(registration.parentMenu, p);
            verify(qenTableManufacturerSetup.setValue("setupComplete", "true"));
        }

        function test_aboutControllerRows_data() {
            return [
                { tag: "Zemlo", type: 2, status: "Not Installed" },
                { tag: "gateway", type: 3, status: "1.0" },
                { tag: "Oskan", type: 1, status: undefined }
            ];
        }

        function test_aboutControllerRows(data) {
            systemConfig.systemType = data.type;
            tryCompare(zemloCon, "isConnected", true, 30000);
            // Until the board has given its versions they read "n/a".
            tryVerify(function () { return zemloCon.getVersions()[0] === "3.12"; }, 15000);
            var p = open("111", "menu_about", "about");
            var table = Shell.child(tc, p, "aboutTable");
            compare(rowValue(table, "Zemlo Control (UI) Board"), data.status === undefined ? undefined : "3.12");
            compare(rowValue(table, "Zemlo Motor Board"), data.status === undefined ? undefined : "1.7");
            compare(rowValue(table, "Zemlo Status Board"), data.status);
            compare(rowValue(table, "MFV IO Board Firmware (Left)") !== undefined, data.type === 1);
        }

        function test_aboutOnGateway() {
            var p = open("111", "menu_about", "about");
            systemConfig.systemType = 3;
            verify(!Shell.child(tc, p, "keyboardButton").visible);
            compare(Shell.child(tc, p, "registrationCorner").width, 200);
        }

        // The hardware manager and the video player answering, then their
        // names owned by a peer that answers nothing: About opens no more
        // than 6 s later than beside the answering one and shows the valve
        // boards' versions when they come; a test pour and a playlist
        // hand-over come back within 8 s, the unanswered pour as failed.
        property int answeringAboutMs: -1

        function test_besideHardwareManager_data() {
            var names = ["--own", "valvekeep", "--own", "reelcast"];
            return [
                { tag: "answering", peer: names, poured: true, version: "1.0", call: "call setPlaylist" },
                { tag: "never answering", peer: names.concat(["--mute"]), poured: false, version: "",
                  call: "silent setPlaylist" }
            ];
        }

        function test_besideHardwareManager(data) {
            if (data.poured === false && answeringAboutMs < 0)
                skip("needs the answering row first");
            verify(testEnv.startPeer(data.peer));
            try {
                var start = Date.now();
                var p = open("111", "menu_about", "about");
                var openMs = Date.now() - start;
                if (data.poured)
                    answeringAboutMs = openMs;
                else
                    verify(openMs <= answeringAboutMs + 6000,
                           "About opened after " + openMs + " ms, beside an answering manager after "
                           + answeringAboutMs + " ms");
                var table = Shell.child(tc, p, "aboutTable");
                tryVerify(function() {
                    return rowValue(table, "MFV IO Board Firmware (Left)") === data.version
                        && rowValue(table, "MFV IO Board Firmware (Right)") === data.version;
                }, 10000, "the valve boards' versions");

                start = Date.now();
                var poured = event.pour(10, 256, 1);
                var pourMs = Date.now() - start;
                compare(poured, data.poured);
                verify(pourMs < 8000, "the test pour came back after " + pourMs + " ms");
                compare(testEnv.logContains("Test pour not confirmed"), !data.poured);

                start = Date.now();
                event.sendVideoPlaylist("http://127.0.0.1/feed.m3u");
                var handMs = Date.now() - start;
                verify(handMs < 8000, "the playlist hand-over came back after " + handMs + " ms");
                verify(testEnv.peerWaitFor(data.call, 5000) !== "", data.call);
            } finally {
                testEnv.stopPeer();
            }
        }

        // The pages fit the gateway's service area of 800 by 480.
        function test_gatewayLayout_data() {
            return [
                { tag: "settings", button: "menu_systemSettings", page: "systemOptions" },
                { tag: "about", button: "menu_about", page: "about" },
                { tag: "admin", button: "menu_systemAdmin", page: "systemAdmin" },
                { tag: "password", button: "menu_passwordChange", page: "passwordChange" },
                { tag: "versions", button: "menu_versions", page: "versionsPage" },
                { tag: "shutdown", button: "menu_shutdown", page: "shutdownPage" },
                { tag: "lockout", button: "menu_cleaningLockout", page: "cleaningLockout" }
            ];
        }

        function test_gatewayLayout(data) {
            systemConfig.systemType = 3;
            systemConfig.serviceWidth = 800;
            systemConfig.serviceHeight = 480;
            var p = open("4242", data.button, data.page);
            compare(p.width, 800);
            var items = p.children;
            for (var i = 0; i < items.length; ++i) {
                var item = items[i];
                if (!item.visible || item.width === undefined)
                    continue;
                var r = item.mapToItem(p, 0, 0);
                var w = item.childrenRect !== undefined ? Math.max(item.width, item.childrenRect.x + item.childrenRect.width)
                                                        : item.width;
                verify(r.x >= 0 && r.x + w <= p.width + 1, data.tag + ": " + item + " from " + r.x + " to " + (r.x + w));
                verify(r.y >= 0 && r.y + item.height <= p.height + 1, data.tag + ": " + item + " at " + r.y);
            }
            if (data.tag === "settings" || data.tag === "about")
                testEnv.saveScreenshot(root, "gateway_" + data.tag);
            systemConfig.serviceWidth = 1920;
            systemConfig.serviceHeight = 1080;
        }

        // Reset Database, last: it puts every table back to its defaults.

        function test_zzAdminResetDatabase() {
            set("caloriesCupSize", "77");
            var p = open("4242", "menu_systemAdmin", "systemAdmin");
            Shell.click(tc, p, "resetDatabaseButton");
            compare(value("caloriesCupSize"), "16");
            set("systemType", "oskan");
            set("ep", "4242");
            set("setupCustomized", "true");
            set("passwordLevel1", "111");
            set("passwordLevel2", "222");
            set("passwordLevel3", "333");
            verify(testEnv.layBrandImages());
        }
    }
}
