import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell
import "layout.js" as Layout

// The Date & Time page on the install tree's zone folder and localtime link,
// with the recording fake "sudo": the zone list, the present shown, "Set"
// with both clock formats, refused and invalid dates, the sleep schedule
// re-armed, a system zone outside the list, the wrapping wheel, the title
// in the chosen language.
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
        name: "DateTime"
        when: windowShown

        function page(name) { return Shell.child(tc, root, name); }
        function popUp() { return page("msgPopUp"); }
        function set(key, v) { verify(qenTableDictionary.setDictionaryValue(key, v), key); }
        function wheel(p, name) { return Shell.child(tc, p, name); }

        function open() {
            root.exitUI();
            Shell.login(tc, root, "222");
            var options = page("systemOptions");
            Shell.openFromMenu(tc, root, "menu_systemSettings", options);
            var p = page("dateTime");
            Shell.click(tc, options, "dateTimeButton");
            tryCompare(p, "x", 0);
            return p;
        }

        // The wheels on a moment, as a user would leave them.
        function choose(p, monthIndex, day, year, hour, minute, ampm, zone) {
            wheel(p, "monthWheel").setCurrentIndex(monthIndex);
            wheel(p, "dayWheel").setCurrentText(String(day));
            wheel(p, "yearWheel").setCurrentText(String(year));
            wheel(p, "hourWheel").setCurrentText(String(hour));
            wheel(p, "minuteWheel").setCurrentText(String(minute));
            if (ampm !== "")
                wheel(p, "ampmWheel").setCurrentText(ampm);
            wheel(p, "zoneWheel").setCurrentText(zone);
        }

        function dateCall() {
            var calls = testEnv.calls("sudo");
            return calls.length > 0 ? calls[calls.length - 1] : "";
        }

        function initTestCase() {
            systemConfig.systemType = 1;
            set("passwordLevel2", "222");
            verify(testEnv.setLocaltime("Europe/Paris"));
            root = Shell.makeRoot(tc, top);
        }

        function init() {
            testEnv.clearCalls();
            testEnv.clearLog();
            testEnv.setSudoMode("");
            popUp().hideMessage();
            set("timeFormat", "24");
            set("sleepModeEnabled", "false");
        }

        function cleanupTestCase() {
            testEnv.setSudoMode("");
            set("timeFormat", "24");
            root.exitUI();
        }

        function test_zonesAndPresent() {
            var p = open();
            var controller = Shell.child(tc, p, "dateTimeController");
            compare(controller.zones, ["Europe/Berlin", "Europe/london", "Europe/Paris", "US/Eastern", "US/Pacific"]);
            compare(controller.systemZone, "Europe/Paris");
            compare(wheel(p, "zoneWheel").getCurrentText(), "Europe/Paris");
            var now = new Date();
            compare(wheel(p, "yearWheel").getCurrentText(), String(now.getFullYear()));
            compare(wheel(p, "monthWheel").getCurrentIndex(), now.getMonth());
            compare(wheel(p, "dayWheel").getCurrentIndex(), now.getDate() - 1);
            compare(wheel(p, "hourWheel").model.length, 24);
            verify(!wheel(p, "ampmWheel").visible);
            verify(!Shell.child(tc, p, "setButton").enabled, "Set waits for a wheel to move");
            // The title shows the clock.
            verify(root.title.indexOf(String(now.getFullYear())) > 0, root.title);
            testEnv.saveScreenshot(root, "datetime");

            // The wheel wraps round at both ends.
            var minutes = wheel(p, "minuteWheel");
            minutes.setCurrentText("59");
            Shell.click(tc, minutes, "wheelPlus");
            compare(minutes.getCurrentText(), "0");
            Shell.click(tc, minutes, "wheelMinus");
            compare(minutes.getCurrentText(), "59");
            verify(Shell.child(tc, p, "setButton").enabled);
            Shell.click(tc, p, "cancelButton");
            compare(testEnv.calls("sudo"), []);
        }

        // The title names the day and the month in the chosen language, as
        // the month wheel does.
        function test_titleInTheLanguage_data() {
            return [{ tag: "german", language: "german" }, { tag: "spanish", language: "spanish" },
                    { tag: "french", language: "french" }];
        }

        function test_titleInTheLanguage(data) {
            set("language", data.language);
            setting.setLanguage(data.language);
            qenTranslations.languageUpdate();
            try {
                var p = open();
                var month = wheel(p, "monthWheel").model[new Date().getMonth()];
                tryVerify(function() { return root.title.indexOf(month) >= 0; }, 3000,
                          "the month " + month + " in the title: " + root.title);
                var english = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
                compare(english.filter(function(day) { return root.title.indexOf(day) >= 0; }), [], root.title);
                Shell.click(tc, p, "cancelButton");
            } finally {
                set("language", "english");
                setting.setLanguage("english");
                qenTranslations.languageUpdate();
            }
        }

        // The entry a wheel shows in its middle.
        function shownIndex(w) {
            var found = null;
            (function walk(item) {
                if (found === null && typeof item.indexAt === "function")
                    found = item;
                for (var i = 0; found === null && i < item.children.length; ++i)
                    walk(item.children[i]);
            })(w);
            verify(found !== null, "the wheel has a list");
            return found.indexAt(found.width / 2, found.contentY + found.height / 2);
        }

        // Shown again after the language changed at run time, the month
        // wheel shows the month it holds, in the new language.
        function test_monthShownAfterLanguageChange(data) {
            var month = new Date().getMonth();
            var p = open();
            Shell.click(tc, p, "cancelButton");
            set("language", data.language);
            setting.setLanguage(data.language);
            qenTranslations.languageUpdate();
            try {
                p = open();
                var w = wheel(p, "monthWheel");
                compare(w.getCurrentIndex(), month);
                compare(shownIndex(w), month);
                Shell.click(tc, p, "cancelButton");
            } finally {
                set("language", "english");
                setting.setLanguage("english");
                qenTranslations.languageUpdate();
            }
        }

        function test_monthShownAfterLanguageChange_data() {
            return test_titleInTheLanguage_data();
        }

        // Every text of the page keeps its words whole in each language.
        function test_wordsWhole_data() {
            return [{ tag: "english", language: "english" }].concat(test_titleInTheLanguage_data());
        }

        function test_wordsWhole(data) {
            set("language", data.language);
            setting.setLanguage(data.language);
            qenTranslations.languageUpdate();
            try {
                var p = open();
                compare(Layout.brokenWords(tc, p), []);
                Shell.click(tc, p, "cancelButton");
            } finally {
                set("language", "english");
                setting.setLanguage("english");
                qenTranslations.languageUpdate();
            }
        }

        function test_setInTwentyFourHours() {
            set("sleepModeEnabled", "true");
            set("sleepStartTime", "10:30 PM");
            set("sleepEndTime", "6:00 AM");
            var p = open();
            choose(p, 2, 5, 2024, 14, 7, "", "Europe/Berlin");
            Shell.click(tc, wheel(p, "minuteWheel"), "wheelPlus");
            Shell.click(tc, wheel(p, "minuteWheel"), "wheelMinus");
            Shell.click(tc, p, "setButton");
            tryCompare(popUp(), "message", "Save successful", 10000);
            compare(testEnv.calls("sudo"), [
                "rm " + testEnv.root + "/etc/localtime",
                "ln -sf " + testEnv.root + "/usr/share/zoneinfo/Europe/Berlin " + testEnv.root + "/etc/localtime",
                "date 030514072024.00"]);
            compare(qenTableDictionary.getDictionaryValue("timezone"), "Europe/Berlin");
            tryCompare(p, "showMenu", false);
            // The sleep schedule follows the new clock.
            verify(testEnv.logContains("true 22:30 6:0"));
        }

        // The zone refused: the failure shown, no success, the page stays.
        function test_refusedZoneIsNoSuccess_data() {
            return [
                { tag: "timezone refused", key: "timezone" }
            ];
        }

        function test_refusedZoneIsNoSuccess(data) {
            set("timezone", "Europe/Paris");
            var p = open();
            verify(testEnv.refuseWrites(data.key));
            try {
                choose(p, 2, 5, 2024, 14, 7, "", "Europe/Berlin");
                Shell.click(tc, wheel(p, "minuteWheel"), "wheelPlus");
                Shell.click(tc, wheel(p, "minuteWheel"), "wheelMinus");
                Shell.click(tc, p, "setButton");
                verify(popUp().shown, "the failure is shown");
                verify(popUp().message !== "Save successful", "no success message");
                compare(popUp().message, "Save failed");
                verify(popUp().fullScreen);
                verify(p.showMenu, "the page stays");
                compare(qenTableDictionary.getDictionaryValue("timezone"), "Europe/Paris");
            } finally {
                testEnv.allowWrites();
            }
        }

        function test_twelveHourClock_data() {
            return [
                { tag: "12 AM", hour: 12, ampm: "AM", expected: "00" },
                { tag: "12 PM", hour: 12, ampm: "PM", expected: "12" },
                { tag: "3 PM", hour: 3, ampm: "PM", expected: "15" },
                { tag: "9 AM", hour: 9, ampm: "AM", expected: "09" }
            ];
        }

        function test_twelveHourClock(data) {
            set("timeFormat", "12");
            var p = open();
            verify(wheel(p, "ampmWheel").visible);
            compare(wheel(p, "hourWheel").model.length, 12);
            choose(p, 10, 12, 2030, data.hour, 5, data.ampm, "US/Eastern");
            Shell.click(tc, wheel(p, "dayWheel"), "wheelPlus");
            Shell.click(tc, wheel(p, "dayWheel"), "wheelMinus");
            Shell.click(tc, p, "setButton");
            tryCompare(p, "showMenu", false, 10000);
            compare(dateCall(), "date 1112" + data.expected + "052030.00");
        }

        function test_failures_data() {
            return [
                { tag: "31 February", mode: "", month: 1, day: 31 },
                { tag: "refused without 'invalid'", mode: "refuse", month: 2, day: 5 }
            ];
        }

        function test_failures(data) {
            testEnv.setSudoMode(data.mode);
            var p = open();
            choose(p, data.month, data.day, 2024, 14, 7, "", "US/Pacific");
            Shell.click(tc, wheel(p, "dayWheel"), "wheelPlus");
            Shell.click(tc, wheel(p, "dayWheel"), "wheelMinus");
            Shell.click(tc, p, "setButton");
            tryCompare(popUp(), "message", "Setting Time/Date Failed - Invalid Date", 10000);
            compare(testEnv.calls("sudo").length, 3);
            verify(popUp().fullScreen);
            verify(p.showMenu, "the page stays");
            verify(Shell.child(tc, p, "setButton").enabled);
            testEnv.saveScreenshot(root, "datetime_failed");
            popUp().hideMessage();
            // Reset shows the present again.
            Shell.click(tc, p, "resetButton");
            compare(wheel(p, "yearWheel").getCurrentText(), String(new Date().getFullYear()));
            verify(!Shell.child(tc, p, "setButton").enabled);
            Shell.click(tc, p, "cancelButton");
        }

        // Last: the root page is made again so that the page's controller
        // reads a link to a zone outside the list.
        function test_zzSystemZoneOutsideTheList() {
            verify(testEnv.setLocaltime("Asia/Tokyo"));
            root.exitUI();
            root.destroy();
            root = null;
            wait(0);
            root = Shell.makeRoot(tc, top);
            var p = open();
            compare(Shell.child(tc, p, "dateTimeController").systemZone, "Asia/Tokyo");
            compare(wheel(p, "zoneWheel").getCurrentText(), "Europe/Berlin");
            Shell.click(tc, wheel(p, "hourWheel"), "wheelPlus");
            Shell.click(tc, p, "setButton");
            tryCompare(p, "showMenu", false, 10000);
            var calls = testEnv.calls("sudo");
            compare(calls[calls.length - 2],
                    "ln -sf " + testEnv.root + "/usr/share/zoneinfo/Europe/Berlin " + testEnv.root + "/etc/localtime");
            verify(testEnv.setLocaltime("Europe/Paris"));
        }
    }
}
