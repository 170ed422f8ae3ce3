import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// Saving with the field keyboard still open, on the 1920 by 1080 screen where
// a page's Save lies beside the keyboard: the page stores what was typed (as
// if enter had been pressed, the page's own checks included) and its message
// shows after the page closed. A message that is not the keyboard entry's
// own stays when the keyboard hides: Playlist Edit's failed save, and a
// full-screen message over a page sent back to the login, which the
// radio-module notice of the login does not replace.
Item {
    id: top
    width: 1920
    height: 1080

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    // Fires once, some time after it is started: a message that would close
    // by itself has closed by then.
    Timer { id: laterTimer; repeat: false }
    SignalSpy { id: laterSpy; target: laterTimer; signalName: "triggered" }

    TestCase {
        id: tc
        name: "SaveFields"
        when: windowShown

        readonly property int oskan: 1
        readonly property int gateway: 3
        property var saved: ({})
        property int playlistId: -1

        function popUp() { return Shell.child(tc, root, "msgPopUp"); }
        function page(name) { return Shell.child(tc, root, name); }
        function setting(key) { return String(qenTableDictionary.getDictionaryValue(key)); }
        function set(key, value) { verify(qenTableDictionary.setDictionaryValue(key, value), key); }

        function remakeRoot(type) {
            if (root) {
                root.exitUI();
                root.destroy();
                root = null;
                wait(0);
            }
            systemConfig.systemType = type;
            root = Shell.makeRoot(tc, top);
        }

        function initTestCase() {
            var keys = ["passwordLevel1", "caloriesCupSize", "lumoraUrl"];
            for (var i = 0; i < keys.length; ++i)
                saved[keys[i]] = setting(keys[i]);
            saved.serialNumber = qenTableManufacturerSetup.getValue("serialNumber");
            saved.setupComplete = qenTableManufacturerSetup.getValue("setupComplete");
            remakeRoot(oskan);
        }

        function cleanupTestCase() {
            for (var key in saved) {
                if (key === "serialNumber" || key === "setupComplete")
                    verify(qenTableManufacturerSetup.setValue(key, saved[key]));
                else
                    set(key, saved[key]);
            }
            if (systemConfig.systemType !== oskan)
                remakeRoot(oskan);
            root.exitUI();
        }

        function init() {
            testEnv.clearCalls();
            popUp().hideMessage();
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=OFF"));
            // A playlist whose name can be edited, after the default one
            // alone.
            verify(qenTablePlaylist.restoreTableDefaults());
            verify(qenDatabaseHelper.genericQuery("INSERT INTO playlist VALUES(null, 'Evening', '18:00', '22:00', "
                + "'true', 'true', 'true', 'true', 'true', 'true', 'true', 0)", []));
            playlistId = Number(qenDatabaseHelper.genericGetColumn("SELECT max(id) FROM playlist"));
        }

        function cleanup() {
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=OFF"));
            verify(qenDatabaseHelper.genericQuery("DELETE FROM playlist WHERE id = ?", [playlistId]));
            systemConfig.wifiFccId = "";
            ["keyboard", "kb2", "keypad"].forEach(function(name) { page(name).hideKeyboard(); });
            popUp().hideMessage();
            root.exitUI();
        }

        function playlistName() {
            return String(qenDatabaseHelper.genericGetColumn("SELECT name FROM playlist WHERE id = ?", [playlistId]));
        }

        // Taps a field's box; the field keyboard opens on it.
        function tapField(p, name) {
            var field = Shell.child(tc, p, name);
            Shell.waitLaidOut(tc, field);
            verify(field.visible, name + " is not shown");
            mouseClick(Shell.child(tc, field, "inputBox"));
        }

        // Logs in and opens the row's page with its field keyboard shown; the
        // page.
        function openField(data) {
            Shell.login(tc, root, "4242");
            if (data.kind === "PlayListEdit") {
                var playlist = page("playlist");
                Shell.openFromMenu(tc, root, "menu_playlist", playlist);
                Shell.click(tc, playlist, "playlistEdit1");
                var edit = page("playlistEdit");
                tryCompare(edit, "x", 0);
                tapField(edit, "nameField");
                return edit;
            }
            if (data.kind === "ManufactureRegistration") {
                var about = page("about");
                Shell.openFromMenu(tc, root, "menu_about", about);
                mouseDoubleClickSequence(Shell.child(tc, about, "registrationCorner"), 50, 50);
                var registration = page("manufactureRegistration");
                tryCompare(registration, "x", 0);
                Shell.click(tc, registration, "showKeyboardButton");
                return registration;
            }
            var p = page(data.page);
            Shell.openFromMenu(tc, root, data.button, p);
            tapField(p, data.field);
            return p;
        }

        // Types on the row's keyboard: "<" is the key "<-".
        function typeOn(kb, keys) {
            for (var i = 0; i < keys.length; ++i) {
                var name = keys[i] === "<" ? "backspace" : keys[i];
                Shell.click(tc, kb, (kb.numeric ? "pad_" : "key_") + name);
            }
        }

        // The pages whose button stores what their fields hold: the value
        // before, the keys typed (no enter), what is then stored and the
        // message shown once the page closed (or, for IoT Admin, which stays
        // open, once the feed was tested).
        function test_saveTakesTheOpenEntry_data() {
            return [
                { tag: "PasswordChange", type: oskan, keyboard: "keypad", button: "menu_passwordChange",
                  page: "passwordChange", field: "operatorField", save: "saveButton",
                  before: function() { set("passwordLevel1", "111"); },
                  keys: "73", stored: function() { return setting("passwordLevel1"); }, expected: "73",
                  message: "save successful", closes: true },
                // The pad opens empty on a password; a field tapped and left
                // untouched is no new password.
                { tag: "PasswordChange, nothing typed", type: oskan, keyboard: "keypad",
                  button: "menu_passwordChange", page: "passwordChange", field: "operatorField", save: "saveButton",
                  before: function() { set("passwordLevel1", "111"); },
                  keys: "", stored: function() { return setting("passwordLevel1"); }, expected: "111",
                  message: "save successful", closes: true },
                // "<-" on the empty pad deletes nothing: no edit either.
                { tag: "PasswordChange, <- on the empty pad", type: oskan, keyboard: "keypad",
                  button: "menu_passwordChange", page: "passwordChange", field: "operatorField", save: "saveButton",
                  before: function() { set("passwordLevel1", "111"); },
                  keys: "<", stored: function() { return setting("passwordLevel1"); }, expected: "111",
                  message: "save successful", closes: true },
                // Typed, then all deleted: an edit, whose empty result is "0".
                { tag: "PasswordChange, typed then deleted", type: oskan, keyboard: "keypad",
                  button: "menu_passwordChange", page: "passwordChange", field: "operatorField", save: "saveButton",
                  before: function() { set("passwordLevel1", "111"); },
                  keys: "7<", stored: function() { return setting("passwordLevel1"); }, expected: "0",
                  message: "save successful", closes: true },
                { tag: "SystemOptions", type: oskan, keyboard: "keypad", button: "menu_systemSettings",
                  page: "systemOptions", field: "cupOzField", save: "saveButton",
                  before: function() { set("caloriesCupSize", "16"); },
                  keys: "<<24", stored: function() { return setting("caloriesCupSize"); }, expected: "24",
                  message: "Settings saved", closes: true },
                // The page's own check runs: above 100 is 100.
                { tag: "SystemOptions, clipped", type: oskan, keyboard: "keypad", button: "menu_systemSettings",
                  page: "systemOptions", field: "cupOzField", save: "saveButton",
                  before: function() { set("caloriesCupSize", "16"); },
                  keys: "<<250", stored: function() { return setting("caloriesCupSize"); }, expected: "100",
                  message: "Settings saved", closes: true },
                { tag: "PlayListEdit", type: oskan, keyboard: "kb2", kind: "PlayListEdit", save: "saveButton",
                  before: function() {},
                  keys: "<<<<<<<night", stored: playlistName, expected: "night",
                  message: "Saved", closes: true },
                { tag: "IoTAdmin", type: oskan, keyboard: "kb2", button: "menu_iotConfig",
                  page: "iotConfig", field: "feedUrlField", save: "testFeedButton",
                  before: function() { set("lumoraUrl", "http://127.0.0.1:" + testEnv.httpStubPort() + "/fee"); },
                  keys: "d", stored: function() { return setting("lumoraUrl"); },
                  expected: function() { return "http://127.0.0.1:" + testEnv.httpStubPort() + "/feed"; },
                  message: "Video Player is downloading files.\r\n\r\nPlaylist will update when all files are transfered.",
                  closes: false },
                { tag: "ManufactureRegistration", type: gateway, keyboard: "kb2", kind: "ManufactureRegistration",
                  save: "runQueryButton",
                  before: function() {
                      verify(qenTableManufacturerSetup.setValue("serialNumber", "TW-47"));
                      verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
                  },
                  keys: "11", stored: function() { return qenTableManufacturerSetup.getValue("serialNumber"); },
                  expected: "TW-4711", message: "Manufacturing Registration Complete", closes: true }
            ];
        }

        function test_saveTakesTheOpenEntry(data) {
            if (systemConfig.systemType !== data.type)
                remakeRoot(data.type);
            data.before();
            var expected = typeof data.expected === "function" ? data.expected() : data.expected;
            var kb = page(data.keyboard);
            var p = openField(data);
            verify(kb.visible, "the field keyboard opens");
            typeOn(kb, data.keys);
            Shell.tapUncovered(tc, root, Shell.child(tc, p, data.save));
            if (data.closes)
                tryCompare(p, "showMenu", false);
            else
                verify(p.showMenu, "the page stays open");
            compare(data.stored(), expected, "what is stored");
            verify(!kb.visible, "the keyboard stays shown");
            verify(popUp().shown, "no message shown after the save");
            compare(popUp().message, data.message);
        }

        // Playlist Edit saved with the name's keyboard open on a database that
        // refuses writes: the full-screen "Save failed" stays until the user
        // closes it, and the name stays as it was.
        function test_failedPlaylistSaveStaysUntilClosed() {
            if (systemConfig.systemType !== oskan)
                remakeRoot(oskan);
            var edit = openField({ kind: "PlayListEdit" });
            var kb = page("kb2");
            typeOn(kb, "<<<<<<<night");
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=ON"));
            Shell.tapUncovered(tc, root, Shell.child(tc, edit, "saveButton"));
            tryCompare(edit, "showMenu", false);
            verify(popUp().shown, "the failure was not shown");
            compare(popUp().message, "Save failed");
            verify(popUp().fullScreen);
            laterSpy.clear();
            laterTimer.interval = popUp().defaultDuration + 500;
            laterTimer.start();
            tryCompare(laterSpy, "count", 1, 10000);
            verify(popUp().shown, "the full-screen failure closed by itself");
            Shell.click(tc, popUp(), "popUpClose");
            tryCompare(popUp(), "shown", false);
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=OFF"));
            compare(playlistName(), "Evening");
        }

        // A full-screen message of another part of the program (here shown
        // as any page shows one) while a page's field keyboard is open, then
        // the return to the login: the keyboard ends as by Cancel, the
        // message stays until the user closes it.
        function test_fullScreenMessageStaysOverAReturn_data() {
            var pages = [
                { tag: "PasswordChange", keyboard: "keypad", button: "menu_passwordChange",
                  page: "passwordChange", field: "operatorField" },
                { tag: "IoTAdmin", keyboard: "kb2", button: "menu_iotConfig",
                  page: "iotConfig", field: "feedUrlField" }
            ];
            var rows = [];
            ["exitUI", "videoPlayer"].forEach(function(way) {
                pages.forEach(function(row) {
                    rows.push({ tag: row.tag + ", " + way, way: way, keyboard: row.keyboard, button: row.button,
                                page: row.page, field: row.field });
                });
            });
            return rows;
        }

        function test_fullScreenMessageStaysOverAReturn(data) {
            if (systemConfig.systemType !== oskan)
                remakeRoot(oskan);
            var kb = page(data.keyboard);
            var p = openField(data);
            verify(kb.visible, "the field keyboard opens");
            typeOn(kb, "7");
            popUp().showMessage("Software update failed", 0, true);
            if (data.way === "videoPlayer")
                Shell.videoPlayerCallsUp(tc, root);
            else
                Shell.forceReturn(tc, root, "exitUI");
            verify(!kb.visible, "the field keyboard stays shown");
            verify(!p.showMenu, "the page stays open");
            verify(popUp().shown, "the full-screen message went with the keyboard");
            compare(popUp().message, "Software update failed");
            laterSpy.clear();
            laterTimer.interval = popUp().defaultDuration + 500;
            laterTimer.start();
            tryCompare(laterSpy, "count", 1, 10000);
            verify(popUp().shown, "the full-screen message closed by itself");
            Shell.click(tc, popUp(), "popUpClose");
            tryCompare(popUp(), "shown", false);
        }
    
        // Password Change's failed save (full-screen, with the keypad open)
        // when the program is called up again on a unit with a radio module:
        // the failure stays until the user closes it, and only then the
        // radio-module notice shows with the password keyboard, until it goes.
        function test_radioNoticeWaitsForAFullScreenMessage_data() {
            return [ { tag: "videoPlayer", way: "videoPlayer" }, { tag: "exitUI, loadUI", way: "exitUI" } ];
        }

        function test_radioNoticeWaitsForAFullScreenMessage(data) {
            if (systemConfig.systemType !== oskan)
                remakeRoot(oskan);
            var notice = "This system contains modular transceiver FCC ID QX7731KVA";
            var p = openField({ button: "menu_passwordChange", page: "passwordChange", field: "operatorField" });
            typeOn(page("keypad"), "7");
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=ON"));
            Shell.tapUncovered(tc, root, Shell.child(tc, p, "saveButton"));
            compare(popUp().message, "save failed");
            verify(popUp().fullScreen);
            systemConfig.wifiFccId = "QX7731KVA";
            if (data.way === "videoPlayer") {
                Shell.videoPlayerCallsUp(tc, root);
            } else {
                Shell.forceReturn(tc, root, "exitUI");
                event.loadUI();
            }
            var login = page("keyboard");
            verify(login.visible, "the password keyboard shows");
            compare(popUp().message, "save failed", "the full-screen failure was replaced");
            laterSpy.clear();
            laterTimer.interval = popUp().defaultDuration + 500;
            laterTimer.start();
            tryCompare(laterSpy, "count", 1, 10000);
            verify(popUp().shown, "the full-screen failure closed by itself");
            compare(popUp().message, "save failed");
            Shell.click(tc, popUp(), "popUpClose");
            tryCompare(popUp(), "message", notice);
            verify(popUp().shown && !popUp().fullScreen, "the notice shows after the failure");
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=OFF"));
            Shell.typeText(tc, login, "4242");
            Shell.click(tc, login, "key_enter");
            verify(!popUp().shown, "the notice stays after the login");
        }
    }
}
