import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The manufacturing set-up page: opened from the About page's corner while
// the unit is not registered; the serial number goes to the profile script
// (never as an option), the access key comes from the query script, and a
// good key stores the values and completes the set-up.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    TestCase {
        id: tc
        name: "ManufactureRegistration"
        when: windowShown

        function page(name) { return Shell.child(tc, root, name); }
        function registration() { return page("manufactureRegistration"); }
        function field() { return Shell.child(tc, registration(), "serialField"); }
        function setting(key) { return qenTableManufacturerSetup.getValue(key); }

        function initTestCase() {
            systemConfig.systemType = 1;
            root = Shell.makeRoot(tc, top);
        }

        function init() {
            testEnv.clearCalls();
            page("msgPopUp").hideMessage();
            verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
            verify(qenTableManufacturerSetup.setValue("serialNumber", "TW-0001"));
        }

        function cleanup() {
            registration().exitMenu();
            // A test on another model leaves it here, also when it failed.
            if (systemConfig.systemType !== 1) {
                root.destroy();
                systemConfig.systemType = 1;
                root = Shell.makeRoot(tc, top);
            }
            verify(qenTableManufacturerSetup.setValue("setupComplete", "true"));
        }

        // Through the About page's corner, as the factory opens it.
        function openPage() {
            root.exitUI();
            Shell.login(tc, root, "4242");
            var about = page("about");
            Shell.openFromMenu(tc, root, "menu_about", about);
            mouseDoubleClickSequence(Shell.child(tc, about, "registrationCorner"), 50, 50);
            var p = registration();
            tryCompare(p, "x", 0);
            // The About page asked for the key itself.
            testEnv.clearCalls();
            return p;
        }

        function test_opensOnlyWhileNotComplete() {
            verify(qenTableManufacturerSetup.setValue("setupComplete", "true"));
            root.exitUI();
            Shell.login(tc, root, "4242");
            var about = page("about");
            Shell.openFromMenu(tc, root, "menu_about", about);
            mouseDoubleClickSequence(Shell.child(tc, about, "registrationCorner"), 50, 50);
            verify(!registration().showMenu);

            verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
            var p = openPage();
            compare(field().text, "TW-0001");
            testEnv.saveScreenshot(root, "manufacture_registration");
        }

        function test_queryAndSave() {
            // Values from before, which the save overwrites with empty texts.
            var empties = ["doorSerialNumber", "eBoxSerialNumber", "modemMACAddress", "modemSerialNumber"];
            for (var i = 0; i < empties.length; ++i)
                verify(qenTableManufacturerSetup.setValue(empties[i], "old-" + i));
            var p = openPage();
            field().text = "TW-4711";
            Shell.click(tc, p, "runQueryButton");
            compare(testEnv.calls("generateAndInstallIoTProfile.py"), ["TW-4711"]);
            // No argument (the About page shown again asks once more).
            compare(testEnv.calls("queryIoTID.sh")[0], "");
            // A good key saves at once and leaves the page.
            tryCompare(p, "showMenu", false);
            compare(setting("serialNumber"), "TW-4711");
            compare(setting("doorSerialNumber"), "");
            compare(setting("eBoxSerialNumber"), "");
            compare(setting("modemSerialNumber"), "");
            compare(setting("modemMACAddress"), "");
            compare(setting("setupComplete"), "true");
            compare(Shell.child(tc, root, "popUpText").text, "Manufacturing Registration Complete");
            // Stored as empty texts, not NULL, as another reader of the file sees them.
            var stored = testEnv.sqlcipher("SELECT name || ' ' || typeof(value) || ' ' || quote(value) "
                                           + "FROM manufacturerSetup WHERE name IN ('" + empties.join("','")
                                           + "') ORDER BY name;").split("\n");
            compare(stored.slice(-empties.length), empties.map(function(k) { return k + " text ''"; }));
        }

        // Refused writes: no "Complete", the page stays, nothing is stored
        // (set-up not complete); once writes go through, Run Query again
        // stores everything.
        function test_refusedWritesStoreNothing_data() {
            return [
                { tag: "every write refused", refuse: "all" },
                { tag: "the serial number refused", refuse: "serialNumber" }
            ];
        }

        function test_refusedWritesStoreNothing(data) {
            var keys = ["doorSerialNumber", "eBoxSerialNumber", "modemMACAddress", "modemSerialNumber"];
            for (var i = 0; i < keys.length; ++i)
                verify(qenTableManufacturerSetup.setValue(keys[i], "old-" + i));
            var p = openPage();
            field().text = "TW-4711";
            if (data.refuse === "all")
                verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=ON"));
            else
                verify(testEnv.refuseWrites(data.refuse, "manufacturerSetup"));
            try {
                Shell.click(tc, p, "runQueryButton");
                compare(testEnv.calls("generateAndInstallIoTProfile.py"), ["TW-4711"]);
                verify(Shell.child(tc, root, "popUpText").text !== "Manufacturing Registration Complete",
                       "no Complete");
                verify(p.showMenu, "the page stays");
                compare(setting("setupComplete"), "false");
                compare(setting("serialNumber"), "TW-0001");
                for (var k = 0; k < keys.length; ++k)
                    compare(setting(keys[k]), "old-" + k, keys[k] + " as it was");
                compare(Shell.child(tc, root, "popUpText").text, "Save failed");
                verify(page("msgPopUp").fullScreen);
            } finally {
                qenDatabaseHelper.genericQuery("PRAGMA query_only=OFF");
                testEnv.allowWrites();
            }
            // Tried again.
            page("msgPopUp").hideMessage();
            Shell.click(tc, p, "runQueryButton");
            tryCompare(p, "showMenu", false);
            compare(setting("serialNumber"), "TW-4711");
            compare(setting("modemSerialNumber"), "");
            compare(setting("setupComplete"), "true");
            compare(Shell.child(tc, root, "popUpText").text, "Manufacturing Registration Complete");
        }

        function test_keyShownWithMark() {
            var p = openPage();
            // An unequal modem pair keeps the page open with the result.
            p.modemSerial1 = "M1";
            field().text = "TW-4712";
            Shell.click(tc, p, "runQueryButton");
            verify(p.showMenu);
            var row = Shell.child(tc, p, "accessKeyResult");
            verify(row.visible);
            compare(Shell.child(tc, row, "resultValue").text, "DMS-KEY-1234");
            compare(Shell.child(tc, row, "resultMark").text, "\u2714");
            verify(!Shell.child(tc, p, "doorResult").visible);
            testEnv.saveScreenshot(root, "manufacture_key");
            // One changed character: the key is gone.
            field().text = "TW-4713";
            compare(p.accessKey, "");
            verify(!p.accessKeyGood);
            verify(!row.visible);
            compare(setting("setupComplete"), "false");
            p.modemSerial1 = "";
        }

        function test_emptySerialNeverSaves() {
            var p = openPage();
            Shell.click(tc, p, "clearButton");
            compare(field().text, "");
            Shell.click(tc, p, "runQueryButton");
            verify(p.showMenu);
            verify(p.accessKeyGood);
            compare(setting("setupComplete"), "false");
            compare(setting("serialNumber"), "TW-0001");
        }

        function test_optionLikeSerialRefused() {
            var p = openPage();
            field().text = "-x";
            Shell.click(tc, p, "runQueryButton");
            compare(testEnv.calls("generateAndInstallIoTProfile.py"), []);
            compare(testEnv.calls("queryIoTID.sh"), []);
            compare(Shell.child(tc, root, "popUpText").text,
                    "Unable to fetch IoT profile. Please make sure serial number is valid.");
            verify(p.showMenu);
            compare(setting("setupComplete"), "false");
        }

        function test_cancelStoresNothing() {
            var p = openPage();
            field().text = "TW-9999";
            Shell.click(tc, p, "cancelButton");
            verify(!p.showMenu);
            compare(setting("serialNumber"), "TW-0001");
        }

        function test_wifiStepStartsScripts() {
            var p = openPage();
            Shell.click(tc, p, "launchWifiButton");
            var calls = testEnv.calls("start_detached_process.sh");
            compare(calls.length, 2);
            verify(calls[0].endsWith("Scripts/keyboard.sh"), calls[0]);
            verify(calls[1].endsWith("Scripts/console-launch ./Scripts/wifi-setup"), calls[1]);
        }

        // On the gateway: the network set-up page opens as a child, and the
        // keyboard's cancel gives the text back. cleanup() brings the first
        // model back.
        function test_gateway() {
            root.destroy();
            systemConfig.systemType = 3;
            root = Shell.makeRoot(tc, top);
            var p = openPage();
            var network = page("serviceMenu").networkSetup;
            verify(network !== null);
            Shell.click(tc, p, "launchWifiButton");
            tryCompare(network, "x", 0);
            compare(network.parentMenu, p);
            verify(!p.showMenu);
            compare(testEnv.calls("start_detached_process.sh"), []);
            network.exitMenu();
            tryCompare(p, "x", 0);

            field().text = "TW-1";
            Shell.click(tc, p, "showKeyboardButton");
            var kb = page("kb2");
            verify(kb.visible);
            compare(kb.type, "ALPHA_NUMERIC_URL");
            Shell.click(tc, kb, "key_2");
            Shell.click(tc, kb, "key_cancel");
            compare(field().text, "TW-1");
            Shell.click(tc, p, "showKeyboardButton");
            Shell.click(tc, kb, "key_2");
            Shell.click(tc, kb, "key_enter");
            compare(field().text, "TW-12");
        }
    }
}
