import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell
import "layout.js" as Layout

// Every control takes its touch where it shows, on each model's screen, as
// a finger taps it at its centre: the login's keys, the pages' Back with
// captures on, the engineering challenge corner, the capture button, and
// every control of every page at the engineering level, of the file
// choosers and of the first set-up; the keyboards' labels lie within their
// keys.
Item {
    id: top
    width: 1920
    height: 1080

    property var root: null
    property string model: ""

    // The pour screen behind the service program's window.
    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    // The model's screen, where the service program's window lies.
    Item {
        id: screen
    }

    TestCase {
        id: tc
        name: "ScreenLayout"
        when: windowShown

        // The models' built-in screens and service areas.
        readonly property var models: ({
            gateway: { type: 3, screen: [800, 480], service: [800, 480] },
            oskan: { type: 1, screen: [1920, 1080], service: [1920, 1080] },
            zemlo: { type: 2, screen: [1920, 1080], service: [1920, 1080] }
        })
        readonly property var configKeys: ["systemType", "screenWidth", "screenHeight", "serviceWidth", "serviceHeight"]
        property var savedConfig: ({})
        property var savedSettings: ({})
        readonly property var settings: ({
            passwordLevel1: "111", passwordLevel2: "1234", passwordLevel3: "333",
            wallModeEnabled: "false", screenshotEnabled: "false", timeFormat: "24"
        })

        SignalSpy {
            id: spotSpy
            signalName: "triggered"
        }

        function menu() { return Shell.child(tc, root, "serviceMenu"); }
        function keyboard() { return Shell.child(tc, root, "keyboard"); }
        function captureButton() { return Shell.child(tc, root, "captureButton"); }

        function useModel(name) {
            if (top.model === name && root)
                return;
            if (root) {
                root.exitUI();
                root.destroy();
                root = null;
                wait(0);
            }
            var m = models[name];
            systemConfig.systemType = m.type;
            systemConfig.screenWidth = m.screen[0];
            systemConfig.screenHeight = m.screen[1];
            systemConfig.serviceWidth = m.service[0];
            systemConfig.serviceHeight = m.service[1];
            screen.width = m.screen[0];
            screen.height = m.screen[1];
            root = Shell.makeRoot(tc, screen);
            top.model = name;
        }

        function initTestCase() {
            for (var i = 0; i < configKeys.length; ++i)
                savedConfig[configKeys[i]] = systemConfig[configKeys[i]];
            for (var key in settings)
                savedSettings[key] = qenTableDictionary.getDictionaryValue(key);
        }

        function cleanupTestCase() {
            if (root) {
                root.exitUI();
                root.destroy();
                root = null;
            }
            for (var i = 0; i < configKeys.length; ++i)
                systemConfig[configKeys[i]] = savedConfig[configKeys[i]];
            for (var key in savedSettings)
                qenTableDictionary.setDictionaryValue(key, savedSettings[key]);
        }

        function init() {
            for (var key in settings)
                qenTableDictionary.setDictionaryValue(key, settings[key]);
            if (root)
                root.exitUI();
        }

        function cleanup() {
            // A capture begun by a tap is written before the next case.
            if (root)
                tryCompare(captureButton(), "capturing", false, 5000);
        }

        // Taps the item at its centre, on whatever takes the touch there. A
        // centre off the screen is no tap.
        function tap(item) {
            var c = Layout.fingerPoint(tc, root, item);
            if (c !== null)
                mouseClick(root, c.x, c.y);
        }

        // Waits, with a bound, until the condition holds; whether it did.
        function waitFor(condition, ms) {
            for (var waited = 0; !condition() && waited < ms; waited += 50)
                wait(50);
            return condition();
        }

        function showLogin() {
            event.loadUI();
            tryCompare(keyboard(), "visible", true);
            // The radio-module notice, if any, has no part here.
            Shell.child(tc, root, "msgPopUp").hideMessage();
            return keyboard();
        }

        function typeOnKeys(text) {
            var kb = keyboard();
            for (var i = 0; i < text.length; ++i)
                tap(Shell.child(tc, kb, "key_" + text[i]));
            tap(Shell.child(tc, kb, "key_enter"));
        }

        // Logs in as the login's enter key does, for the cases that are not
        // about its keys.
        function login(password) {
            var kb = showLogin();
            kb.text = password;
            kb.submitKeyboard();
            compare(menu().privilege, 10);
            tryCompare(menu(), "x", 0);
        }

        // The page the menu opened (null: none).
        function shownPage() {
            var pages = Shell.child(tc, root, "mainMenuBackgound").children;
            for (var i = 0; i < pages.length; ++i) {
                if (pages[i] !== menu() && pages[i].showMenu === true)
                    return pages[i];
            }
            return null;
        }

        function openPage(button) {
            tryCompare(menu(), "x", 0);
            tap(Shell.child(tc, menu(), button));
            var page = shownPage();
            verify(page !== null, button + " opened no page");
            tryCompare(page, "x", 0);
            return page;
        }

        // The page's own Back: shown, of the page and not of a page inside it.
        function backOf(page) {
            var found = [];
            function walk(item) {
                for (var i = 0; i < item.children.length; ++i) {
                    var c = item.children[i];
                    if (c.objectName === "backButton" && c.visible)
                        found.push(c);
                    else if (c.showMenu === undefined)
                        walk(c);
                }
            }
            walk(page);
            verify(found.length === 1, "Back of " + page.objectName + ": " + found.length);
            return found[0];
        }

        function shotPath(title) {
            var day = new Date();
            return testEnv.root + "/home/quenwick/Pictures/" + title + "_" + (day.getMonth() + 1) + "_" + day.getDate() + ".png";
        }

        // Each key a level password may hold, tapped at its centre on the
        // login's keyboard, types it.

        function keyRows() {
            return "0123456789abcdef".split("").map(function(k) { return { tag: k, key: k }; });
        }

        function keyTypes(name, key) {
            useModel(name);
            var kb = showLogin();
            tap(Shell.child(tc, kb, "key_" + key));
            compare(kb.text, key, "typed on " + name);
        }

        function test_gatewayPasswordKeys_data() { return keyRows(); }
        function test_gatewayPasswordKeys(data) { keyTypes("gateway", data.key); }
        function test_oskanPasswordKeys_data() { return keyRows(); }
        function test_oskanPasswordKeys(data) { keyTypes("oskan", data.key); }

        // Each level's password typed on the keys logs in at its level.

        function loginRows() {
            return [
                { tag: "operator", password: "111", level: 1 },
                { tag: "manager", password: "1234", level: 2 },
                { tag: "technician", password: "333", level: 3 },
                { tag: "engineering", password: "4242", level: 10 }
            ];
        }

        function logsIn(name, data) {
            useModel(name);
            showLogin();
            typeOnKeys(data.password);
            compare(menu().privilege, data.level);
        }

        function test_gatewayLogin_data() { return loginRows(); }
        function test_gatewayLogin(data) { logsIn("gateway", data); }
        function test_oskanLogin_data() { return loginRows(); }
        function test_oskanLogin(data) { logsIn("oskan", data); }

        // Captures on: each page's Back, tapped at its centre, leaves the
        // page and takes no capture.

        function commonPages() {
            return [
                { tag: "Versions", button: "menu_versions" },
                { tag: "Shutdown", button: "menu_shutdown" },
                { tag: "System Settings", button: "menu_systemSettings" },
                { tag: "About", button: "menu_about" },
                { tag: "IoT Admin", button: "menu_iotConfig" },
                { tag: "Backup & Restore", button: "menu_backupRestore" },
                { tag: "Password Change", button: "menu_passwordChange" },
                { tag: "Screen Cleaning Lockout", button: "menu_cleaningLockout" },
                { tag: "Update Software", button: "menu_softwareUpdate" },
                { tag: "System Admin", button: "menu_systemAdmin" }
            ];
        }

        function backLeaves(name, data) {
            useModel(name);
            qenTableDictionary.setDictionaryValue("screenshotEnabled", "true");
            login("4242");
            verify(captureButton().visible, "captures are on");
            var page = openPage(data.button);
            var shot = shotPath(root.title);
            testEnv.removeFile(shot);
            var back = backOf(page);
            waitFor(function() { return Layout.reachable(tc, root, back); }, 5000);
            tap(back);
            var left = !page.showMenu && menu().showMenu;
            tryCompare(captureButton(), "capturing", false, 5000);
            var outcome = (left ? "left" : "stayed") + ", " + (testEnv.fileExists(shot) ? "captured" : "no capture");
            compare(outcome, "left, no capture");
        }

        function test_gatewayBack_data() {
            return commonPages().concat([
                { tag: "Network Setup", button: "menu_networkSetup" },
                { tag: "Brand Mapping", button: "menu_brandMapping" }
            ]);
        }
        function test_gatewayBack(data) { backLeaves("gateway", data); }

        function test_oskanBack_data() {
            return commonPages().concat([
                { tag: "Manuals", button: "menu_manuals" },
                { tag: "Sales Data", button: "menu_salesData" }
            ]);
        }
        function test_oskanBack(data) { backLeaves("oskan", data); }

        // Each key's label of the three keyboards lies within its key, and
        // each key on whole pixels, on each model and in each language.

        function test_keyLabelsFit_data() {
            var rows = [];
            var names = ["gateway", "oskan", "zemlo"];
            var languages = ["english", "german", "spanish", "french"];
            for (var n = 0; n < names.length; ++n) {
                for (var l = 0; l < languages.length; ++l)
                    rows.push({ tag: names[n] + ", " + languages[l], model: names[n], language: languages[l] });
            }
            return rows;
        }

        // The keys shown under item whose label is wider or taller than the
        // key, or that stand off whole pixels on the screen (blurred edges).
        function overflowingKeys(item, found) {
            if (!item.visible)
                return found;
            if (/^(key|pad)_/.test(item.objectName)) {
                var at = item.mapToItem(null, 0, 0);
                if (at.x !== Math.round(at.x) || at.y !== Math.round(at.y))
                    found.push(item.objectName + " at " + at.x + "," + at.y);
                for (var i = 0; i < item.children.length; ++i) {
                    var label = item.children[i];
                    if (label.contentWidth !== undefined && label.text !== ""
                            && (label.contentWidth > item.width || label.contentHeight > item.height))
                        found.push(item.objectName + " \"" + label.text + "\" " + Math.round(label.contentWidth)
                                   + " px on " + Math.round(item.width));
                }
                return found;
            }
            for (var k = 0; k < item.children.length; ++k)
                overflowingKeys(item.children[k], found);
            return found;
        }

        function test_keyLabelsFit(data) {
            qenTableDictionary.setDictionaryValue("language", data.language);
            setting.setLanguage(data.language);
            qenTranslations.languageUpdate();
            try {
                useModel(data.model);
                var wrong = overflowingKeys(showLogin(), []);
                root.exitUI();
                login("4242");
                var boards = [["kb2", "ALPHA_NUMERIC"], ["keypad", "NUMERIC"]];
                for (var b = 0; b < boards.length; ++b) {
                    var kb = Shell.child(tc, root, boards[b][0]);
                    kb.showKeyboard(null, "", boards[b][1], "");
                    Shell.waitLaidOut(tc, Shell.child(tc, kb, boards[b][1] === "NUMERIC" ? "pad_0" : "key_0"));
                    wrong = wrong.concat(overflowingKeys(kb, []));
                    kb.hideKeyboard();
                }
                compare(wrong, []);
            } finally {
                qenTableDictionary.setDictionaryValue("language", "english");
                setting.setLanguage("english");
                qenTranslations.languageUpdate();
            }
        }

        // The capture button's label breaks no word.

        function test_captureLabelWhole_data() {
            return test_keyLabelsFit_data();
        }

        function test_captureLabelWhole(data) {
            qenTableDictionary.setDictionaryValue("language", data.language);
            qenTranslations.languageUpdate();
            try {
                useModel(data.model);
                root.screenshotEnabled = true;
                verify(captureButton().visible && captureButton().text !== "", "the capture button shows a label");
                compare(Layout.brokenWords(tc, captureButton()), []);
            } finally {
                qenTableDictionary.setDictionaryValue("language", "english");
                qenTranslations.languageUpdate();
            }
        }

        // A press held at the top left corner over the login's keyboard
        // shows the engineering challenge; the keyboard stays.

        function test_challengeCorner_data() {
            return [{ tag: "gateway", model: "gateway" }, { tag: "oskan", model: "oskan" }];
        }

        function test_challengeCorner(data) {
            useModel(data.model);
            var kb = showLogin();
            var box = Shell.child(tc, root, "challengeBox");
            box.visible = false;
            tryVerify(function() { return Shell.child(tc, root, "challengeCorner").enabled; });
            // Held until the press-and-hold is taken, however late a loaded
            // machine runs its timer.
            for (var attempt = 0; attempt < 5 && !box.visible; ++attempt) {
                mousePress(root, 10, 10);
                for (var waited = 0; waited < 4000 && !box.visible; waited += 50)
                    wait(50);
                mouseRelease(root, 10, 10);
            }
            verify(box.visible, "the challenge shows after a held press");
            verify(kb.visible);
            compare(kb.text, "", "no key took the press");
            // What is typed in answer shows beside the challenge.
            var shown = Shell.child(tc, kb, "keyboardDisplay");
            var a = box.mapToItem(root, 0, 0);
            var b = shown.mapToItem(root, 0, 0);
            var apart = a.x + box.width <= b.x || b.x + shown.width <= a.x || a.y + box.height <= b.y || b.y + shown.height <= a.y;
            verify(apart, "challenge at " + a.x + "," + a.y + " over the typed text at " + b.x + "," + b.y);
            box.visible = false;
        }

        // The first set-up, shown at the start while the set-up is not
        // customised: every control takes the touch at its centre.

        function test_firstSetupReachable_data() {
            return [{ tag: "gateway", model: "gateway" }, { tag: "oskan", model: "oskan" }];
        }

        function test_firstSetupReachable(data) {
            qenTableDictionary.setDictionaryValue("setupCustomized", "false");
            try {
                top.model = "";
                useModel(data.model);
                var setup = Shell.child(tc, root, "initialCustomize");
                verify(setup.visible, "the first set-up shows");
                var wrong = [];
                waitFor(function() { wrong = Layout.unreachable(tc, root, setup); return wrong.length === 0; }, 3000);
                compare(wrong, []);
            } finally {
                qenTableDictionary.setDictionaryValue("setupCustomized", "true");
                // The next case starts on a root of its own.
                top.model = "";
            }
        }

        // The capture button, tapped at its centre, captures the page on show
        // under its title.

        function test_captureButton_data() {
            return [{ tag: "gateway", model: "gateway" }, { tag: "oskan", model: "oskan" }];
        }

        function test_captureButton(data) {
            useModel(data.model);
            qenTableDictionary.setDictionaryValue("screenshotEnabled", "true");
            login("4242");
            openPage("menu_about");
            var shot = shotPath(root.title);
            compare(shot.split("/").pop().split("_")[0], "About");
            testEnv.removeFile(shot);
            tap(captureButton());
            tryVerify(function() { return testEnv.fileExists(shot); }, 5000, "captured: " + shot);
            verify(shownPage() !== null, "the page stays");
            testEnv.removeFile(shot);
        }

        // At the engineering level with captures on, every control shown of
        // every page has its centre on the screen and takes the touch there.

        function layoutRows(buttons) {
            var rows = [{ tag: "login" }, { tag: "menu" }, { tag: "field keyboard", keyboard: "kb2", type: "ALPHA_NUMERIC" },
                        { tag: "keypad", keyboard: "keypad", type: "NUMERIC" }];
            for (var i = 0; i < buttons.length; ++i)
                rows.push({ tag: buttons[i], button: buttons[i] });
            return rows;
        }

        // What pages open over themselves: by a button tapped, or (the
        // registration, behind a double tap) as the page opens it.
        function pagesOverPages() {
            return [
                { tag: "Date & Time", button: "menu_systemSettings", then: "dateTimeButton", shows: "dateTime" },
                { tag: "Date & Time, 12-hour clock", button: "menu_systemSettings", then: "dateTimeButton", shows: "dateTime",
                  timeFormat: "12" },
                { tag: "Sleep Timer", button: "menu_systemSettings", then: "sleepButton", shows: "sleepMode" },
                { tag: "Licensing", button: "menu_about", then: "licensingButton", shows: "licenceNotice" },
                { tag: "Brand image chooser", button: "menu_brandMapping", then: "card_1", shows: "imageChooser" },
                { tag: "Registration", button: "menu_about", shows: "manufactureRegistration" }
            ];
        }

        // The file choosers the pages open over themselves.
        function fileChoosers() {
            return [
                { tag: "Backup & Restore file chooser", button: "menu_backupRestore", then: "loadButton", shows: "configChooser" },
                { tag: "IoT Admin file chooser", button: "menu_iotConfig", then: "iotLoadButton", shows: "chooserSelect",
                  chooser: true }
            ];
        }

        function allControlsReachable(name, data) {
            useModel(name);
            qenTableDictionary.setDictionaryValue("screenshotEnabled", "true");
            if (data.tag === "login") {
                showLogin();
            } else {
                if (data.timeFormat !== undefined)
                    qenTableDictionary.setDictionaryValue("timeFormat", data.timeFormat);
                login("4242");
                if (data.button !== undefined) {
                    var page = openPage(data.button);
                    if (data.shows !== undefined) {
                        if (data.then !== undefined) {
                            tryVerify(function() { return findChild(page, data.then) !== null; }, 5000, "no " + data.then);
                            tap(Shell.child(tc, page, data.then));
                        }
                        // A file chooser is made by the tap.
                        var shown = null;
                        tryVerify(function() { shown = findChild(root, data.shows); return shown !== null; }, 5000,
                                  "no " + data.shows);
                        // A chooser: the whole of what the page opened over itself.
                        while (data.chooser && shown.parent !== page)
                            shown = shown.parent;
                        if (data.then === undefined)
                            shown.showAsChild(page);
                        tryCompare(shown, "visible", true);
                        if (shown.showMenu !== undefined)
                            tryCompare(shown, "x", 0);
                    }
                }
                if (data.keyboard !== undefined) {
                    var kb = Shell.child(tc, root, data.keyboard);
                    kb.showKeyboard(null, "", data.type, "");
                    Shell.waitLaidOut(tc, Shell.child(tc, kb, data.type === "NUMERIC" ? "pad_0" : "key_0"));
                }
            }
            Shell.child(tc, root, "msgPopUp").hideMessage();
            tryCompare(Shell.child(tc, root, "msgPopUp"), "visible", false);
            if (name === "gateway" && ["login", "menu", "menu_iotConfig", "Date & Time", "Date & Time, 12-hour clock"].indexOf(data.tag) >= 0)
                testEnv.saveScreenshot(root, "layout_gateway_" + data.tag);
            // A field keyboard or a notice lies over the page: its own keys
            // are the controls.
            var over = data.keyboard !== undefined ? Shell.child(tc, root, data.keyboard)
                     : data.shows !== undefined && shown.showMenu === undefined ? shown : root;
            // The capture button has followed what the page shows.
            if (captureButton().visible) {
                spotSpy.target = Shell.child(tc, root, "captureSpotTimer");
                spotSpy.clear();
                tryVerify(function() { return spotSpy.count >= 2; }, 5000);
            }
            waitFor(function() { return Layout.unreachable(tc, root, over).length === 0; }, 3000);
            compare(Layout.unreachable(tc, root, over), []);
        }

        readonly property var commonButtons: ["menu_about", "menu_cleaningLockout", "menu_versions", "menu_passwordChange",
            "menu_systemSettings", "menu_softwareUpdate", "menu_iotConfig", "menu_backupRestore", "menu_shutdown",
            "menu_troubleShooting", "menu_systemAdmin"]

        function test_gatewayLayout_data() {
            return layoutRows(commonButtons.concat(["menu_networkSetup", "menu_brandMapping"])).concat(pagesOverPages())
                .concat(fileChoosers());
        }
        function test_gatewayLayout(data) { allControlsReachable("gateway", data); }

        function test_oskanLayout_data() {
            return layoutRows(commonButtons.concat(["menu_manuals", "menu_soldOut", "menu_systemMessages", "menu_salesData",
                "menu_playlist", "menu_coverflowOrder", "menu_syrupShutoff", "menu_flavorCombos", "menu_valveFlush",
                "menu_drawCapacity"])).concat(fileChoosers());
        }
        function test_oskanLayout(data) { allControlsReachable("oskan", data); }
    }
}
