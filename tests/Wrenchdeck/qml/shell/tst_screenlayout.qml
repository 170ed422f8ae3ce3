import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// Every control takes its touch where it shows, on each model's screen, as
// a finger taps it at its centre: the login's keys, the pages' Back with
// captures on, the engineering challenge corner, the capture button, and
// every control of every page at the engineering level.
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
            oskan: { type: 1, screen: [1920, 1080], service: [1920, 1080] }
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

        // The point of the screen where a finger taps the item: its centre;
        // null when that lies off the screen.
        function fingerPoint(item) {
            Shell.waitLaidOut(tc, item);
            var c = item.mapToItem(root, item.width / 2, item.height / 2);
            if (c.x < 0 || c.y < 0 || c.x >= root.width || c.y >= root.height)
                return null;
            return c;
        }

        // Taps the item at its centre, on whatever takes the touch there. A
        // centre off the screen is no tap.
        function tap(item) {
            var c = fingerPoint(item);
            if (c !== null)
                mouseClick(root, c.x, c.y);
        }

        // Waits, with a bound, until the condition holds; whether it did.
        function waitFor(condition, ms) {
            for (var waited = 0; !condition() && waited < ms; waited += 50)
                wait(50);
            return condition();
        }

        // Whether a finger at the item's centre reaches it: what lies over
        // the pages may take its place once they have slid in.
        function reachable(item) {
            var c = fingerPoint(item);
            if (c === null)
                return false;
            for (var t = takerAt(root, c.x, c.y); t; t = t.parent) {
                if (t === item)
                    return true;
            }
            return false;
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
            waitFor(function() { return reachable(back); }, 5000);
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

        // Whether the item takes a press at a point of it: a mouse area, a
        // flickable, a text input or an input control.
        function takesTouch(item) {
            return item.acceptedButtons !== undefined
                || item.flickableDirection !== undefined
                || item.cursorPosition !== undefined
                || (item.focusPolicy !== undefined && (item.pressed !== undefined || item.up !== undefined));
        }

        // The item that takes a press at (x, y) of item, as the window hands
        // it on: the topmost one, children over their parent, a higher z and
        // a later child over an earlier one; null for none.
        function takerAt(item, x, y) {
            if (!item.visible || !item.enabled)
                return null;
            var inside = x >= 0 && y >= 0 && x <= item.width && y <= item.height;
            if (item.clip && !inside)
                return null;
            var kids = [];
            for (var i = 0; i < item.children.length; ++i)
                kids.push({ item: item.children[i], order: i });
            kids.sort(function(a, b) { return b.item.z - a.item.z || b.order - a.order; });
            for (var k = 0; k < kids.length; ++k) {
                var p = item.mapToItem(kids[k].item, x, y);
                var taker = takerAt(kids[k].item, p.x, p.y);
                if (taker !== null)
                    return taker;
            }
            return inside && takesTouch(item) ? item : null;
        }

        // Whether the item shows: visible, not faded out, and inside every
        // item that clips it.
        function shows(item) {
            if (!item.visible)
                return false;
            for (var a = item; a; a = a.parent) {
                if (a.opacity === 0)
                    return false;
                if (a !== item && a.clip) {
                    var c = item.mapToItem(a, item.width / 2, item.height / 2);
                    if (c.x < 0 || c.y < 0 || c.x >= a.width || c.y >= a.height)
                        return false;
                }
            }
            return true;
        }

        // The part of the item that the items clipping it let show, in the
        // coordinates of the screen.
        function seenPart(item) {
            var from = item.mapToItem(root, 0, 0);
            var to = item.mapToItem(root, item.width, item.height);
            for (var a = item.parent; a && a !== root; a = a.parent) {
                if (!a.clip)
                    continue;
                var f = a.mapToItem(root, 0, 0);
                var t = a.mapToItem(root, a.width, a.height);
                from = Qt.point(Math.max(from.x, f.x), Math.max(from.y, f.y));
                to = Qt.point(Math.min(to.x, t.x), Math.min(to.y, t.y));
            }
            return Qt.rect(from.x, from.y, to.x - from.x, to.y - from.y);
        }

        // Whether the item and every item that holds it are enabled (its
        // enabled property is its own alone).
        function isEnabled(item) {
            for (var a = item; a; a = a.parent) {
                if (!a.enabled)
                    return false;
            }
            return true;
        }

        // The controls shown under item: items that take touches and hold
        // none; one that fills its parent among others is a catcher of the
        // touches between them, not a control.
        function controlsIn(item, found) {
            var holds = false;
            for (var i = 0; i < item.children.length; ++i) {
                if (controlsIn(item.children[i], found))
                    holds = true;
            }
            if (!item.visible || !item.enabled || !takesTouch(item))
                return holds;
            if (!holds && shows(item) && isEnabled(item) && !fillsParentAmongOthers(item))
                found.push(item);
            return true;
        }

        function fillsParentAmongOthers(item) {
            var parent = item.parent;
            if (!parent || item.width < parent.width || item.height < parent.height)
                return false;
            var others = [];
            for (var i = 0; i < parent.children.length; ++i) {
                if (parent.children[i] !== item)
                    controlsIn(parent.children[i], others);
            }
            return others.length > 0;
        }

        function describe(item) {
            if (item === null)
                return "nothing";
            var name = "";
            for (var a = item; a && name === ""; a = a.parent)
                name = a.objectName;
            var text = item.parent && item.parent.text !== undefined ? " \"" + item.parent.text + "\"" : "";
            var c = item.mapToItem(root, item.width / 2, item.height / 2);
            return name + text + " at " + Math.round(c.x) + "," + Math.round(c.y);
        }

        readonly property var insets: [[0.1, 0.1], [0.9, 0.1], [0.1, 0.9], [0.9, 0.9]]

        // The controls shown under item that a finger cannot reach at their
        // centre.
        function unreachable(item) {
            var controls = [];
            controlsIn(item, controls);
            verify(controls.length > 0, "no control shown");
            var wrong = [];
            for (var i = 0; i < controls.length; ++i) {
                var control = controls[i];
                var c = control.mapToItem(root, control.width / 2, control.height / 2);
                if (c.x < 0 || c.y < 0 || c.x >= root.width || c.y >= root.height) {
                    wrong.push(describe(control) + " off the screen");
                    continue;
                }
                var seen = seenPart(control);
                if (seen.x < 0 || seen.y < 0 || seen.x + seen.width > root.width || seen.y + seen.height > root.height) {
                    wrong.push(describe(control) + " in part off the screen");
                    continue;
                }
                var taker = takerAt(root, c.x, c.y);
                if (taker !== control) {
                    wrong.push(describe(control) + " under " + describe(taker));
                    continue;
                }
                // The capture button, which stands over the pages, covers no
                // part of a button (an area drawn on a page; not the page's
                // own unseen corners, nor a flickable's text).
                var button = captureButton();
                var drawn = control.parent.showMenu === undefined && control.parent.color !== undefined
                            && control.acceptedButtons !== undefined;
                for (var p = 0; p < insets.length && drawn && control.parent !== button; ++p) {
                    var at = control.mapToItem(root, control.width * insets[p][0], control.height * insets[p][1]);
                    if (button.contains(button.mapFromItem(root, at.x, at.y)) && takerAt(root, at.x, at.y) !== control) {
                        wrong.push(describe(control) + " in part under " + describe(takerAt(root, at.x, at.y)));
                        break;
                    }
                }
            }
            return wrong;
        }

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
                        var shown = Shell.child(tc, root, data.shows);
                        if (data.then !== undefined) {
                            tryVerify(function() { return findChild(page, data.then) !== null; }, 5000, "no " + data.then);
                            tap(Shell.child(tc, page, data.then));
                        }
                        else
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
            waitFor(function() { return unreachable(over).length === 0; }, 3000);
            compare(unreachable(over), []);
        }

        readonly property var commonButtons: ["menu_about", "menu_cleaningLockout", "menu_versions", "menu_passwordChange",
            "menu_systemSettings", "menu_softwareUpdate", "menu_iotConfig", "menu_backupRestore", "menu_shutdown",
            "menu_troubleShooting", "menu_systemAdmin"]

        function test_gatewayLayout_data() {
            return layoutRows(commonButtons.concat(["menu_networkSetup", "menu_brandMapping"])).concat(pagesOverPages());
        }
        function test_gatewayLayout(data) { allControlsReachable("gateway", data); }

        function test_oskanLayout_data() {
            return layoutRows(commonButtons.concat(["menu_manuals", "menu_soldOut", "menu_systemMessages", "menu_salesData",
                "menu_playlist", "menu_coverflowOrder", "menu_syrupShutoff", "menu_flavorCombos", "menu_valveFlush",
                "menu_drawCapacity"]));
        }
        function test_oskanLayout(data) { allControlsReachable("oskan", data); }
    }
}
