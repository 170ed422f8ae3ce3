import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The System Messages page on real rows of the short log (paging, filters,
// sort, cell text, clear) and the Edit System Sleep Mode page (slider times
// in both formats, saving, refusing equal times only while sleep is on).
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    TestCase {
        id: tc
        name: "MessagesAndSleep"
        when: windowShown

        readonly property var types: ["Message", "Warning", "Critical", "Error"]
        readonly property var names: ["Pourdeck", "Wrenchdeck", "Valvekeep"]

        function page(name) { return Shell.child(tc, root, name); }
        function popUp() { return page("msgPopUp"); }
        function value(key) { return qenTableDictionary.getDictionaryValue(key); }
        function set(key, v) { verify(qenTableDictionary.setDictionaryValue(key, v), key); }

        function initTestCase() {
            systemConfig.systemType = 1;
            set("passwordLevel1", "111");
            set("passwordLevel2", "222");
            root = Shell.makeRoot(tc, top);
        }

        function init() {
            testEnv.allowWrites();
            testEnv.clearLog();
            popUp().hideMessage();
            root.exitUI();
        }

        // System Messages

        // 130 rows: row i has type types[i % 4], name names[i % 3] and the
        // message "message <i>" (zero-padded, so that the text sorts as the
        // number does).
        function fillMessages() {
            Shell.child(tc, page("systemMessages"), "messagesController").clearHistory();
            for (var i = 0; i < 130; ++i) {
                var n = ("00" + i).slice(-3);
                verify(testEnv.insertMessage(names[i % 3], types[i % 4], "message " + n));
            }
            compare(testEnv.messageCount(), 130);
        }

        function openMessages() {
            Shell.login(tc, root, "111");
            var p = page("systemMessages");
            Shell.openFromMenu(tc, root, "menu_systemMessages", p);
            return p;
        }

        function choose(combo, index) {
            Shell.click(tc, combo, "comboHeader");
            tryCompare(Shell.child(tc, combo, "comboDropDown"), "visible", true);
            var item = Shell.child(tc, combo, "comboItem_" + index);
            mouseClick(item);
        }

        function test_messagesPagingAndColumns() {
            fillMessages();
            var p = openMessages();
            compare(root.title, "System Messages");
            var table = Shell.child(tc, p, "messagesTable");
            compare(table.tableColumns[0][0], "Name");
            compare(table.tableColumns[0][1], 100);
            compare(table.tableColumns[1][1], 100);
            compare(table.tableColumns[2][1], 150);
            compare(table.tableColumns[3][0], "Message");
            compare(table.tableColumns[3][1], table.width - 353);
            compare(table.rowCount, 100, "a page of the newest 100");
            // Newest first; the columns are name, type, date, message.
            compare(table.tableData[0][0], names[129 % 3]);
            compare(table.tableData[0][1], types[129 % 4]);
            compare(table.tableData[0][3], "message 129");
            verify(/^\d\d-\d\d-\d\d \d\d:\d\d:\d\d$/.test(table.tableData[0][2]), table.tableData[0][2]);
            testEnv.saveScreenshot(root, "system_messages");

            Shell.click(tc, p, "fetchMoreButton");
            compare(table.rowCount, 130);
            compare(table.tableData[129][3], "message 000");

            // Shown again: back to the newest 100.
            Shell.click(tc, p, "backButton");
            Shell.openFromMenu(tc, root, "menu_systemMessages", p);
            compare(table.rowCount, 100);
        }

        function test_messagesFilters() {
            fillMessages();
            var p = openMessages();
            var table = Shell.child(tc, p, "messagesTable");
            var level = Shell.child(tc, p, "levelFilter");
            var component = Shell.child(tc, p, "componentFilter");
            compare(level.textList.length, 5);
            compare(component.valueList, ["All", "Pourdeck", "Wrenchdeck", "Reelcast", "Valvekeep", "Patchwell",
                                          "Telemetra"]);

            choose(level, 4); // Error
            compare(level.getCurrentValue(), "Error");
            compare(table.rowCount, 32);
            for (var i = 0; i < table.rowCount; ++i)
                compare(table.tableData[i][1], "Error");

            choose(component, 1); // Pourdeck, with Error still chosen
            // Rows i with i % 4 == 3 and i % 3 == 0: 3, 15, 27, ... 123.
            compare(table.rowCount, 11);
            for (i = 0; i < table.rowCount; ++i) {
                compare(table.tableData[i][0], "Pourdeck");
                compare(table.tableData[i][1], "Error");
            }

            choose(component, 3); // Reelcast: none
            compare(table.rowCount, 0);

            choose(level, 0);
            choose(component, 0);
            compare(table.rowCount, 100);
        }

        function test_messagesSortAndReload() {
            fillMessages();
            var p = openMessages();
            var table = Shell.child(tc, p, "messagesTable");
            mouseClick(Shell.child(tc, table, "tableHeader_3")); // Message
            compare(table.tableData[0][3], "message 000", "ascending first");
            mouseClick(Shell.child(tc, table, "tableHeader_3"));
            compare(table.tableData[0][3], "message 129", "then descending");
            // The direction flips on every touch, whatever the column: Name
            // now ascends (44 Pourdeck, 43 Valvekeep, then Wrenchdeck).
            mouseClick(Shell.child(tc, table, "tableHeader_0"));
            compare(table.tableData[0][0], "Pourdeck");
            compare(table.tableData[43][0], "Pourdeck");
            compare(table.tableData[44][0], "Valvekeep");
            compare(table.tableData[99][0], "Wrenchdeck");
            Shell.click(tc, p, "reloadButton");
            compare(table.tableData[0][3], "message 129", "reload: newest first again");
        }

        function test_messagesCellText() {
            fillMessages();
            verify(testEnv.insertMessage("Wrenchdeck", "Warning",
                                         "A long message that does not fit into its column of the table at all"));
            var p = openMessages();
            var table = Shell.child(tc, p, "messagesTable");
            mouseClick(Shell.child(tc, table, "tableCell_3_0"));
            verify(popUp().shown);
            compare(popUp().message, "A long message that does not fit into its column of the table at all");
            wait(2500);
            verify(popUp().shown, "shown for 5 s");
            tryCompare(popUp(), "shown", false, 4000);
        }

        function test_messagesClear() {
            fillMessages();
            var p = openMessages();
            var table = Shell.child(tc, p, "messagesTable");
            Shell.click(tc, p, "clearButton");
            compare(table.rowCount, 0);
            compare(testEnv.messageCount(), 0);
        }

        // Clear History with the delete refused: the rows stay listed, the
        // failure is said; allowed again, Clear empties both.
        function test_messagesClearRefused() {
            fillMessages();
            var p = openMessages();
            var table = Shell.child(tc, p, "messagesTable");
            var listed = table.rowCount;
            verify(listed > 0);
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=ON"));
            try {
                Shell.click(tc, p, "clearButton");
            } finally {
                verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=OFF"));
            }
            compare(testEnv.messageCount(), 130);
            compare(table.rowCount, listed, "the rows still stored stay listed");
            verify(popUp().shown, "the failure is said");
            verify(popUp().fullScreen);
            compare(popUp().message, "Error saving to database");
            verify(p.showMenu);

            tryCompare(popUp(), "opacity", 1);
            Shell.click(tc, popUp(), "popUpClose");
            Shell.click(tc, p, "clearButton");
            compare(testEnv.messageCount(), 0);
            compare(table.rowCount, 0);
        }

        // Edit System Sleep Mode

        function openSleep() {
            Shell.login(tc, root, "222");
            var settings = page("systemOptions");
            Shell.openFromMenu(tc, root, "menu_systemSettings", settings);
            var p = page("sleepMode");
            Shell.click(tc, settings, "sleepButton");
            tryCompare(p, "x", 0);
            compare(root.title, "Edit System Sleep Mode");
            return p;
        }

        function test_sliderTimes_data() {
            return [
                { tag: "0, 12 h", format: "12", position: 0, text: "12:00 AM" },
                { tag: "15, 12 h", format: "12", position: 15, text: "07:30 AM" },
                { tag: "24, 12 h", format: "12", position: 24, text: "12:00 PM" },
                { tag: "38, 12 h", format: "12", position: 38, text: "07:00 PM" },
                { tag: "47, 12 h", format: "12", position: 47, text: "11:30 PM" },
                { tag: "0, 24 h", format: "24", position: 0, text: "00:00" },
                { tag: "15, 24 h", format: "24", position: 15, text: "07:30" },
                { tag: "38, 24 h", format: "24", position: 38, text: "19:00" }
            ];
        }

        function test_sliderTimes(data) {
            set("timeFormat", data.format);
            set("sleepModeEnabled", "true");
            var p = openSleep();
            var slider = Shell.child(tc, p, "startSlider");
            slider.value = data.position;
            compare(Shell.child(tc, slider, "sliderLabel").text, data.text);
            set("timeFormat", "12");
        }

        function test_sleepLoadsStoredTimes_data() {
            return [
                { tag: "12 h", start: "11:30 PM", end: "06:00 AM", startPos: 47, endPos: 12 },
                { tag: "noon and midnight", start: "12:00 PM", end: "12:30 AM", startPos: 24, endPos: 1 },
                { tag: "24 h", start: "19:30", end: "07:00", startPos: 39, endPos: 14 }
            ];
        }

        function test_sleepLoadsStoredTimes(data) {
            set("sleepModeEnabled", "true");
            set("sleepStartTime", data.start);
            set("sleepEndTime", data.end);
            var p = openSleep();
            verify(Shell.child(tc, p, "enableSleep").checked);
            var start = Shell.child(tc, p, "startSlider");
            var end = Shell.child(tc, p, "endSlider");
            verify(start.enabled && end.enabled);
            compare(start.position, data.startPos);
            compare(end.position, data.endPos);
        }

        function test_sleepDisableAndEnable() {
            set("sleepModeEnabled", "false");
            set("sleepStartTime", "10:00 PM");
            set("sleepEndTime", "05:30 AM");
            var p = openSleep();
            var start = Shell.child(tc, p, "startSlider");
            verify(Shell.child(tc, p, "disableSleep").checked);
            verify(!start.enabled);
            testEnv.saveScreenshot(root, "sleep_mode_off");
            Shell.click(tc, p, "enableSleep");
            verify(start.enabled);
            compare(start.position, 44);
            compare(Shell.child(tc, p, "endSlider").position, 11);
            testEnv.saveScreenshot(root, "sleep_mode");
            Shell.click(tc, p, "disableSleep");
            verify(!start.enabled);
            compare(start.position, 0);
            // Cancel writes nothing.
            Shell.click(tc, p, "cancelButton");
            compare(value("sleepStartTime"), "10:00 PM");
            compare(value("sleepModeEnabled"), "false");
        }

        function test_sleepSaveAcrossMidnight() {
            set("timeFormat", "12");
            set("sleepModeEnabled", "false");
            var p = openSleep();
            Shell.click(tc, p, "enableSleep");
            Shell.child(tc, p, "startSlider").value = 47;
            Shell.child(tc, p, "endSlider").value = 12;
            Shell.click(tc, p, "saveButton");
            compare(value("sleepModeEnabled"), "true");
            compare(value("sleepStartTime"), "11:30 PM");
            compare(value("sleepEndTime"), "06:00 AM");
            verify(testEnv.logContains("Sleep Mode is  true 23:30 6:0"), testEnv.log().join("\n"));
            compare(popUp().message, "save successful");
            verify(!p.showMenu);
        }

        function test_sleepSave24Hour() {
            set("timeFormat", "24");
            set("sleepModeEnabled", "true");
            var p = openSleep();
            Shell.child(tc, p, "startSlider").value = 38;
            Shell.child(tc, p, "endSlider").value = 15;
            Shell.click(tc, p, "saveButton");
            compare(value("sleepStartTime"), "19:00");
            compare(value("sleepEndTime"), "07:30");
            verify(testEnv.logContains("Sleep Mode is  true 19:0 7:30"));
            set("timeFormat", "12");
        }

        // A forced return while the page's refusal shows, the message left
        // up: the next login shows no message and the password's keys reach
        // the keyboard; the video player's call-up as the log out. Guard:
        // the same with no message up.
        function test_messageEndsWithForcedReturn_data() {
            return [
                { tag: "refusal up", refused: true, way: "exitUI" },
                { tag: "refusal up, call-up", refused: true, way: "videoPlayer" },
                { tag: "no message", refused: false, way: "exitUI" }
            ];
        }

        function test_messageEndsWithForcedReturn(data) {
            set("sleepModeEnabled", "true");
            set("sleepStartTime", "09:00 PM");
            set("sleepEndTime", "06:00 AM");
            var p = openSleep();
            if (data.refused) {
                Shell.click(tc, p, "enableSleep");
                Shell.child(tc, p, "startSlider").value = 20;
                Shell.child(tc, p, "endSlider").value = 20;
                Shell.click(tc, p, "saveButton");
                compare(popUp().message, "ERROR: Start And End Time Cannot Be The Same");
                verify(popUp().shown);
            }
            if (data.way === "videoPlayer") {
                Shell.videoPlayerCallsUp(tc, root);
            } else {
                root.exitUI();
                event.loadUI();
            }
            tryCompare(page("keyboard"), "visible", true);
            compare(popUp().shown, false, "no message over the login");
            Shell.login(tc, root, "222");
            tryCompare(page("serviceMenu"), "showMenu", true, 2000, "the password opens the menu");
            root.exitUI();
        }

        function test_sleepEqualTimes_data() {
            return [
                { tag: "sleep on", enabled: true, refused: true },
                { tag: "sleep off", enabled: false, refused: false }
            ];
        }

        function test_sleepEqualTimes(data) {
            set("sleepModeEnabled", data.enabled ? "false" : "true");
            set("sleepStartTime", "09:00 PM");
            set("sleepEndTime", "06:00 AM");
            var p = openSleep();
            Shell.click(tc, p, data.enabled ? "enableSleep" : "disableSleep");
            Shell.child(tc, p, "startSlider").value = 20;
            Shell.child(tc, p, "endSlider").value = 20;
            Shell.click(tc, p, "saveButton");
            if (data.refused) {
                verify(popUp().fullScreen);
                compare(popUp().message, "ERROR: Start And End Time Cannot Be The Same");
                verify(p.showMenu);
                compare(value("sleepModeEnabled"), "false", "nothing written");
            } else {
                // Only the switch is written; the times stay.
                compare(value("sleepModeEnabled"), "false");
                compare(value("sleepStartTime"), "09:00 PM");
                compare(value("sleepEndTime"), "06:00 AM");
                verify(testEnv.logContains("Sleep Mode is  false"));
                verify(!p.showMenu);
            }
        }

        // A refused write arms the schedule that is stored, not the one on
        // the page; allowed again, Save stores and arms the page's.
        function test_sleepRefusedArmsTheStored_data() {
            return [
                { tag: "sleepModeEnabled", key: "sleepModeEnabled", armed: "Sleep Mode is  false" },
                { tag: "sleepEndTime", key: "sleepEndTime", armed: "Sleep Mode is  true 23:30 5:30" }
            ];
        }

        function test_sleepRefusedArmsTheStored(data) {
            set("timeFormat", "12");
            set("sleepModeEnabled", "false");
            set("sleepStartTime", "10:00 PM");
            set("sleepEndTime", "05:30 AM");
            var p = openSleep();
            Shell.click(tc, p, "enableSleep");
            Shell.child(tc, p, "startSlider").value = 47;
            Shell.child(tc, p, "endSlider").value = 12;
            verify(testEnv.refuseWrites(data.key));
            testEnv.clearLog();
            Shell.click(tc, p, "saveButton");
            compare(popUp().message, "Error saving to database");
            verify(p.showMenu);
            verify(!testEnv.logContains("Sleep Mode is  true 23:30 6:0"), "the page's schedule is not armed");
            verify(testEnv.logContains(data.armed), testEnv.log().join("\n"));

            testEnv.allowWrites();
            tryCompare(popUp(), "opacity", 1);
            Shell.click(tc, popUp(), "popUpClose");
            Shell.click(tc, p, "saveButton");
            compare(value("sleepModeEnabled"), "true");
            compare(value("sleepEndTime"), "06:00 AM");
            verify(testEnv.logContains("Sleep Mode is  true 23:30 6:0"));
            compare(popUp().message, "save successful");
            verify(!p.showMenu);
        }

        function test_sleepSaveFailure() {
            set("sleepModeEnabled", "true");
            var p = openSleep();
            Shell.child(tc, p, "startSlider").value = 40;
            Shell.child(tc, p, "endSlider").value = 10;
            verify(testEnv.refuseWrites("sleepEndTime"));
            Shell.click(tc, p, "saveButton");
            verify(popUp().fullScreen);
            compare(popUp().message, "Error saving to database");
            verify(p.showMenu);
            compare(value("sleepStartTime"), "08:00 PM");
        }
    }
}
