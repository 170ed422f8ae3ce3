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
        readonly property var manufacturerKeys: ["serialNumber", "setupComplete", "doorSerialNumber",
                                                 "eBoxSerialNumber"]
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
            var keys = ["passwordLevel1", "passwordLevel2", "passwordLevel3", "caloriesCupSize", "lumoraUrl"];
            for (var i = 0; i < keys.length; ++i)
                saved[keys[i]] = setting(keys[i]);
            manufacturerKeys.forEach(function(key) { saved[key] = qenTableManufacturerSetup.getValue(key); });
            remakeRoot(oskan);
        }

        function cleanupTestCase() {
            for (var key in saved) {
                if (manufacturerKeys.indexOf(key) >= 0)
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

        // The installation's full-screen message (here shown as any page
        // shows one, the installation as running work) while a page's field
        // keyboard is open, then the return to the login: the keyboard ends
        // as by Cancel, the message stays until the user closes it.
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
            var installation = runningWork.begin("software installation");
            try {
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
            } finally {
                runningWork.end(installation);
            }
        }
    
        // Password Change's failed save (full-screen, with the keypad open)
        // when the program is called up again on a unit with a radio module:
        // the failure ends with the session and the radio-module notice
        // shows with the password keyboard at once, until it goes. While an
        // installation runs its full-screen message stays until the user
        // closes it, and only then the notice shows.
        function test_radioNoticeWaitsForAFullScreenMessage_data() {
            return [ { tag: "videoPlayer", way: "videoPlayer", installing: false },
                     { tag: "exitUI, loadUI", way: "exitUI", installing: false },
                     { tag: "videoPlayer, installing", way: "videoPlayer", installing: true } ];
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
            var installation = data.installing ? runningWork.begin("software installation") : 0;
            try {
                if (data.way === "videoPlayer") {
                    Shell.videoPlayerCallsUp(tc, root);
                } else {
                    Shell.forceReturn(tc, root, "exitUI");
                    event.loadUI();
                }
                verify(page("keyboard").visible, "the password keyboard shows");
                if (data.installing) {
                    compare(popUp().message, "save failed", "the full-screen failure was replaced");
                    laterSpy.clear();
                    laterTimer.interval = popUp().defaultDuration + 500;
                    laterTimer.start();
                    tryCompare(laterSpy, "count", 1, 10000);
                    verify(popUp().shown, "the full-screen failure closed by itself");
                    compare(popUp().message, "save failed");
                    Shell.click(tc, popUp(), "popUpClose");
                }
            } finally {
                if (data.installing)
                    runningWork.end(installation);
            }
            var login = page("keyboard");
            tryCompare(popUp(), "message", notice);
            verify(popUp().shown && !popUp().fullScreen, "the notice shows after the failure");
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=OFF"));
            Shell.typeText(tc, login, "4242");
            Shell.click(tc, login, "key_enter");
            verify(!popUp().shown, "the notice stays after the login");
        }

        function manufacturerValue(key) { return qenTableManufacturerSetup.getValue(key); }

        // One step as a user takes it on the page: "field:<name>" taps a
        // field's box where the keyboard leaves it free, "row:<label>" an
        // About row, "keys:<keys>" types on the keyboard shown, "enter" its
        // enter key, "tap:<name>" a button where the keyboard leaves it free.
        function act(p, what) {
            var kb = ["kb2", "keypad"].map(page).filter(function(k) { return k.visible; })[0];
            var arg = what.slice(what.indexOf(":") + 1);
            if (what.indexOf("field:") === 0) {
                var field = Shell.child(tc, p, arg);
                Shell.tapUncovered(tc, root, Shell.child(tc, field, "inputBox"));
            } else if (what.indexOf("row:") === 0) {
                Shell.tapAboutRow(tc, p, arg);
            } else if (what.indexOf("keys:") === 0) {
                verify(kb !== undefined, "no keyboard shown to type " + arg);
                if (kb.numeric)
                    typeOn(kb, arg);
                else
                    Shell.typeText(tc, kb, arg);
            } else if (what === "enter") {
                verify(kb !== undefined, "no keyboard shown for enter");
                Shell.click(tc, kb, kb.numeric ? "pad_enter" : "key_enter");
            } else if (what.indexOf("tap:") === 0) {
                Shell.tapUncovered(tc, root, Shell.child(tc, p, arg));
            } else {
                fail("no step " + what);
            }
        }

        // Manufacturing Setup on the gateway, "TW-47" stored, kb2 shown on
        // the serial number by Show Keyboard; then each step as a user takes
        // it: "kb:<keys>" typed on kb2, "clear" the page's Clear, "scan:<text>"
        // typed by a barcode scanner that acts as a keyboard (into the field,
        // which Clear gave the focus), "query" Run Query. What was typed,
        // scanned or cleared last is what the query runs on and what is
        // stored: kb2's entry never puts its older text back over the field,
        // nor shows it.
        function test_theFieldIsWhatIsQueried_data() {
            return [
                { tag: "Clear, Run Query", steps: ["clear", "query"], queried: [""], stored: "TW-47",
                  complete: "false" },
                { tag: "Clear, scan, Run Query", steps: ["clear", "scan:9876", "query"], queried: ["9876"],
                  stored: "9876", complete: "true" },
                { tag: "typed, Clear, scan, Run Query", steps: ["kb:5", "clear", "scan:9876", "query"],
                  queried: ["9876"], stored: "9876", complete: "true" },
                { tag: "typed, Clear, scan, typed, enter", steps: ["kb:5", "clear", "scan:9876"], then: "5",
                  queried: ["98765"], stored: "98765", complete: "true" },
                { tag: "typed, Run Query", steps: ["kb:5", "query"], queried: ["TW-475"], stored: "TW-475",
                  complete: "true" }
            ];
        }

        function test_theFieldIsWhatIsQueried(data) {
            if (systemConfig.systemType !== gateway)
                remakeRoot(gateway);
            verify(qenTableManufacturerSetup.setValue("serialNumber", "TW-47"));
            verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
            var p = openField({ kind: "ManufactureRegistration" });
            var kb = page("kb2");
            var field = Shell.child(tc, p, "serialField");
            verify(kb.visible, "kb2 opens");
            compare(kb.text, "TW-47");
            testEnv.clearCalls();
            var step = function(what) {
                var arg = what.slice(what.indexOf(":") + 1);
                if (what.indexOf("kb:") === 0) {
                    Shell.typeText(tc, kb, arg);
                } else if (what === "clear") {
                    Shell.tapUncovered(tc, root, Shell.child(tc, p, "clearButton"));
                    verify(field.activeFocus, "Clear put the focus into the field");
                } else if (what.indexOf("scan:") === 0) {
                    for (var i = 0; i < arg.length; ++i)
                        keyClick(arg[i]);
                } else {
                    Shell.tapUncovered(tc, root, Shell.child(tc, p, "runQueryButton"));
                }
            };
            for (var i = 0; i < data.steps.length; ++i)
                step(data.steps[i]);
            if (data.then !== undefined) {
                // After the scan: kb2 closed, or open on what the field shows.
                if (kb.visible)
                    compare(kb.text, field.text, "kb2 holds older text than its field");
                else
                    Shell.tapUncovered(tc, root, Shell.child(tc, p, "showKeyboardButton"));
                step("kb:" + data.then);
                Shell.click(tc, kb, "key_enter");
                compare(field.text, data.stored);
                step("query");
            }
            compare(testEnv.calls("generateAndInstallIoTProfile.py"), data.queried, "what was queried");
            compare(manufacturerValue("serialNumber"), data.stored, "what is stored");
            compare(manufacturerValue("setupComplete"), data.complete);
        }

        // A value typed on one field, then the next field of the same page
        // tapped without enter: the next field takes the entry as enter
        // does, so that every value typed is stored. Password Change's
        // fields share one keyboard target, About's rows one carrier.
        function test_nextFieldTakesTheEntry_data() {
            var passwords = function() {
                return [setting("passwordLevel1"), setting("passwordLevel2"), setting("passwordLevel3")];
            };
            var setPasswords = function() {
                set("passwordLevel1", "111");
                set("passwordLevel2", "222");
                set("passwordLevel3", "333");
            };
            return [
                { tag: "PasswordChange, operator, technician", button: "menu_passwordChange",
                  page: "passwordChange", before: setPasswords,
                  steps: ["field:operatorField", "keys:73", "field:technicianField", "keys:55", "enter",
                          "tap:saveButton"],
                  stored: passwords, expected: ["73", "222", "55"] },
                { tag: "PasswordChange, operator, manager, technician", button: "menu_passwordChange",
                  page: "passwordChange", before: setPasswords,
                  steps: ["field:operatorField", "keys:73", "field:managerField", "keys:44",
                          "field:technicianField", "keys:55", "tap:saveButton"],
                  stored: passwords, expected: ["73", "44", "55"] },
                { tag: "About, two rows", button: "menu_about", page: "about",
                  before: function() {
                      verify(qenTableManufacturerSetup.setValue("doorSerialNumber", ""));
                      verify(qenTableManufacturerSetup.setValue("eBoxSerialNumber", ""));
                  },
                  steps: ["row:Screen Serial Number", "keys:XY", "row:E-Box Serial Number", "keys:QW", "enter"],
                  stored: function() {
                      return [manufacturerValue("doorSerialNumber"), manufacturerValue("eBoxSerialNumber")];
                  },
                  expected: ["XY", "QW"] }
            ];
        }

        function test_nextFieldTakesTheEntry(data) {
            if (systemConfig.systemType !== oskan)
                remakeRoot(oskan);
            data.before();
            Shell.login(tc, root, "4242");
            var p = page(data.page);
            Shell.openFromMenu(tc, root, data.button, p);
            for (var i = 0; i < data.steps.length; ++i)
                act(p, data.steps[i]);
            compare(data.stored(), data.expected, "what is stored");
            compare(Shell.shownKeyboards(tc, root), [], "keyboards left shown");
        }

        // A page shown again over its own child page keeps what its fields
        // hold; it fills them from the store only when it is opened.
        function test_childPageKeepsTheFields_data() {
            return [
                { tag: "ManufactureRegistration, Network Setup", type: gateway, kind: "ManufactureRegistration",
                  before: function() {
                      verify(qenTableManufacturerSetup.setValue("serialNumber", "TW-47"));
                      verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
                  },
                  typed: ["keys:11", "enter"], field: "serialField", shown: "TW-4711",
                  child: function() { return page("serviceMenu").networkSetup; },
                  opener: "launchWifiButton", save: "runQueryButton",
                  back: function(c) { return Shell.child(tc, Shell.child(tc, c, "interfacePage"), "backButton"); },
                  stored: function() { return manufacturerValue("serialNumber"); } },
                { tag: "SystemOptions, Date & Time", type: oskan, button: "menu_systemSettings",
                  page: "systemOptions", field: "cupOzField",
                  before: function() { set("caloriesCupSize", "16"); },
                  typed: ["keys:<<24", "enter"], shown: "24",
                  child: function() { return page("dateTime"); },
                  opener: "dateTimeButton", save: "saveButton",
                  back: function(c) { return Shell.child(tc, c, "cancelButton"); },
                  stored: function() { return setting("caloriesCupSize"); } }
            ];
        }

        function test_childPageKeepsTheFields(data) {
            if (systemConfig.systemType !== data.type)
                remakeRoot(data.type);
            data.before();
            var p = openField(data);
            for (var i = 0; i < data.typed.length; ++i)
                act(p, data.typed[i]);
            compare(Shell.child(tc, p, data.field).text, data.shown);
            act(p, "tap:" + data.opener);
            var child = data.child();
            tryCompare(child, "x", 0);
            Shell.tapUncovered(tc, root, data.back(child));
            tryCompare(p, "x", 0);
            compare(Shell.child(tc, p, data.field).text, data.shown, "the field after the child page");
            act(p, "tap:" + data.save);
            tryCompare(p, "showMenu", false);
            compare(data.stored(), data.shown, "what is stored");
        }

        // Typed on a field without enter, then what the page opens over
        // itself: the media importer, a file chooser, a page of its own. The
        // entry ends as by its Cancel key: the keyboard goes (its keys would
        // lie over what now takes the touches) and the field keeps what it
        // held.
        function test_openedOverThePageEndsTheEntry_data() {
            var chooser = function(p) { return p.fileChooser; };
            var feed = function() { set("lumoraUrl", "http://127.0.0.1:" + testEnv.httpStubPort() + "/fee"); };
            var iot = { type: oskan, keyboard: "kb2", button: "menu_iotConfig", page: "iotConfig",
                        field: "feedUrlField", before: feed, keys: "x",
                        held: function() { return "http://127.0.0.1:" + testEnv.httpStubPort() + "/fee"; },
                        cover: chooser };
            var row = function(tag, base, opener) {
                var r = { tag: tag, opener: opener };
                for (var key in base)
                    r[key] = base[key];
                return r;
            };
            return [
                { tag: "PlayListEdit, Add/Del Copy Videos", type: oskan, keyboard: "kb2", kind: "PlayListEdit",
                  field: "nameField", before: function() {}, keys: "7", held: "Evening", opener: "importButton",
                  cover: function() { return findChild(root, "fileImporter"); } },
                row("IoTAdmin, Load From USB", iot, "loadFeedButton"),
                row("IoTAdmin, Load", iot, "iotLoadButton"),
                { tag: "SystemOptions, Date & Time", type: oskan, keyboard: "keypad", button: "menu_systemSettings",
                  page: "systemOptions", field: "cupOzField", before: function() { set("caloriesCupSize", "16"); },
                  keys: "<<24", held: "16", opener: "dateTimeButton",
                  cover: function() { return page("dateTime"); } },
                { tag: "ManufactureRegistration, Launch WiFi Setup", type: gateway, keyboard: "kb2",
                  kind: "ManufactureRegistration", field: "serialField",
                  before: function() {
                      verify(qenTableManufacturerSetup.setValue("serialNumber", "TW-47"));
                      verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
                  },
                  keys: "11", held: "TW-47", opener: "launchWifiButton",
                  cover: function() { return page("serviceMenu").networkSetup; } }
            ];
        }

        function test_openedOverThePageEndsTheEntry(data) {
            if (systemConfig.systemType !== data.type)
                remakeRoot(data.type);
            data.before();
            var held = typeof data.held === "function" ? data.held() : data.held;
            var kb = page(data.keyboard);
            var p = openField(data);
            verify(kb.visible, "the field keyboard opens");
            act(p, "keys:" + data.keys);
            act(p, "tap:" + data.opener);
            var cover = null;
            tryVerify(function() { cover = data.cover(p); return cover !== null && cover.visible; }, 3000,
                      "nothing opened over the page");
            compare(Shell.shownKeyboards(tc, root), [], "keyboards left shown over what was opened");
            compare(kb.owner, null, "the entry goes on");
            compare(Shell.child(tc, p, data.field).text, held, "the field");
        }

        // IoT Admin's feed URL loaded from a file on the drive (through the
        // page's file chooser) with kb2 open or not: the file's first line,
        // without its line end, is what Test Feed tests and stores.
        function test_loadedFeedIsWhatIsTested_data() {
            return [
                { tag: "a line with its line end", typed: "", file: "/feed\n" },
                { tag: "typed, then a file loaded", typed: "x", file: "/feed" }
            ];
        }

        function test_loadedFeedIsWhatIsTested(data) {
            if (systemConfig.systemType !== oskan)
                remakeRoot(oskan);
            var base = "http://127.0.0.1:" + testEnv.httpStubPort();
            set("lumoraUrl", base + "/fe");
            var p = openField({ button: "menu_iotConfig", page: "iotConfig", field: "feedUrlField" });
            var kb = page("kb2");
            if (data.typed !== "")
                Shell.typeText(tc, kb, data.typed);
            else
                Shell.click(tc, kb, "key_cancel");
            var path = testEnv.root + "/feed-url.txt";
            verify(testEnv.writeText(path, base + data.file));
            act(p, "tap:loadFeedButton");
            var chooser = Shell.child(tc, p, "iotFileSelect");
            // As its Ok does with the file chosen.
            chooser.close();
            chooser.fileSelected(path);
            compare(JSON.stringify(Shell.child(tc, p, "feedUrlField").text), JSON.stringify(base + "/feed"),
                    "the field");
            act(p, "tap:testFeedButton");
            compare(setting("lumoraUrl"), base + "/feed", "what is stored");
            verify(!kb.visible, "kb2 stays shown");
        }

        // "xyz" typed on IoT Admin's feed URL, then the field or the
        // Keyboard button tapped again: the entry goes on with what it holds.
        function test_sameFieldKeepsTheEntry_data() {
            return [
                { tag: "field", opener: function(p) { return Shell.child(tc, Shell.child(tc, p, "feedUrlField"),
                                                                       "inputBox"); } },
                { tag: "Keyboard", opener: function(p) { return Shell.child(tc, p, "feedKeyboardButton"); } }
            ];
        }

        function test_sameFieldKeepsTheEntry(data) {
            if (systemConfig.systemType !== oskan)
                remakeRoot(oskan);
            var base = "http://127.0.0.1:" + testEnv.httpStubPort();
            set("lumoraUrl", base + "/");
            var p = openField({ button: "menu_iotConfig", page: "iotConfig", field: "feedUrlField" });
            var kb = page("kb2");
            Shell.typeText(tc, kb, "xyz");
            Shell.tapUncovered(tc, root, data.opener(p));
            verify(kb.visible, "kb2 closed");
            compare(kb.text, base + "/xyz", "what kb2 holds");
            Shell.click(tc, kb, "key_enter");
            compare(Shell.child(tc, p, "feedUrlField").text, base + "/xyz");
        }
    }
}
