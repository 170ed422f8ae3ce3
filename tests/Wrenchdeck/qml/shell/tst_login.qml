import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// Calling the service program up and logging in: the order of the levels,
// refused attempts, leaving, the keyboard's idle time, the engineering
// challenge and the radio-module notice.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    // The pour screen behind the service program's window.
    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    SignalSpy { id: pourdeckSpy; target: event; signalName: "showPourdeck" }
    SignalSpy { id: reelcastSpy; target: event; signalName: "initReelcast" }

    TestCase {
        id: tc
        name: "Login"
        when: windowShown

        function setPasswords(l1, l2, l3) {
            qenTableDictionary.setDictionaryValue("passwordLevel1", l1);
            qenTableDictionary.setDictionaryValue("passwordLevel2", l2);
            qenTableDictionary.setDictionaryValue("passwordLevel3", l3);
        }

        function menu() { return Shell.child(tc, root, "serviceMenu"); }
        function frame() { return Shell.child(tc, root, "mainMenuBackgound"); }
        function keyboard() { return Shell.child(tc, root, "keyboard"); }

        function initTestCase() {
            root = Shell.makeRoot(tc, top);
        }

        function init() {
            setPasswords("111", "222", "333");
            qenTableDictionary.setDictionaryValue("wallMode", "");
            qenTableDictionary.setDictionaryValue("wallModeEnabled", "false");
            root.exitUI();
            keyboard().hideKeyboard();
            pourdeckSpy.clear();
            reelcastSpy.clear();
            testEnv.clearLog();
        }

        function test_levels_data() {
            return [
                { tag: "engineering", password: "4242", level: 10 },
                { tag: "technician", password: "333", level: 3 },
                { tag: "manager", password: "222", level: 2 },
                { tag: "operator", password: "111", level: 1 },
                // Technician before manager when both are the same.
                { tag: "technician over manager", password: "333", l2: "333", level: 3 },
                // The engineering password before any level password.
                { tag: "engineering over operator", password: "4242", l1: "4242", level: 10 }
            ];
        }

        function test_levels(data) {
            setPasswords(data.l1 || "111", data.l2 || "222", "333");
            Shell.login(tc, root, data.password);
            compare(menu().privilege, data.level);
            verify(frame().showMe);
            verify(menu().showMenu);
            compare(root.title, "Service UI");
            tryCompare(menu(), "x", 0);
            compare(pourdeckSpy.count, 0);
        }

        function test_refused_data() {
            return [
                { tag: "wrong", password: "999" },
                // An empty attempt matches no level, also an empty stored one.
                { tag: "empty", password: "", l1: "" },
                { tag: "empty, empty technician", password: "", l3: "" },
                { tag: "engineering case", password: "4242x" }
            ];
        }

        function test_refused(data) {
            setPasswords(data.l1 !== undefined ? data.l1 : "111", "222", data.l3 !== undefined ? data.l3 : "333");
            Shell.login(tc, root, data.password);
            compare(menu().privilege, 0);
            verify(!frame().showMe);
            verify(!menu().showMenu);
            verify(!keyboard().visible);
            // The face closes at once and the pour program comes back.
            compare(pourdeckSpy.count, 1);
            compare(reelcastSpy.count, 1);
            verify(testEnv.logContains("incorrect password attempt"));
            if (data.password !== "") {
                var lines = testEnv.log();
                for (var i = 0; i < lines.length; ++i)
                    verify(lines[i].indexOf(data.password) < 0, "the attempt is in the log: " + lines[i]);
            }
        }

        function test_loadUiAndLogOut() {
            event.loadUI();
            var kb = keyboard();
            tryCompare(kb, "visible", true);
            compare(kb.type, "PASSWORD");
            compare(kb.text, "");
            verify(!frame().showMe);
            verify(testEnv.logContains("AutoUpdater disabled"));
            verify(testEnv.logContains("Rebooter disabled"));

            Shell.typeText(tc, kb, "3a3");
            compare(Shell.child(tc, kb, "keyboardDisplayText").text, "***");
            // Shift holds for one key.
            Shell.click(tc, kb, "key_shift");
            Shell.click(tc, kb, "key_b");
            Shell.click(tc, kb, "key_b");
            compare(kb.text, "3a3Bb");
            Shell.click(tc, kb, "key_backspace");
            Shell.click(tc, kb, "key_backspace");
            Shell.click(tc, kb, "key_backspace");
            Shell.click(tc, kb, "key_backspace");
            Shell.typeText(tc, kb, "33");
            compare(kb.text, "333");
            testEnv.saveScreenshot(root, "login");
            Shell.click(tc, kb, "key_enter");
            compare(menu().privilege, 3);

            testEnv.clearLog();
            tryCompare(menu(), "x", 0);
            Shell.click(tc, menu(), "menu_logOut");
            compare(menu().privilege, 0);
            verify(!frame().showMe);
            compare(pourdeckSpy.count, 1);
            compare(reelcastSpy.count, 1);
            verify(testEnv.logContains("AutoUpdater enabled"));
            verify(testEnv.logContains("Rebooter enabled"));
        }

        function test_leavingStartsTheVideoWall() {
            qenTableDictionary.setDictionaryValue("wallMode", "master");
            qenTableDictionary.setDictionaryValue("wallModeEnabled", "true");
            var wall = Shell.child(tc, root, "videoWall");
            var before = wall.broadcastCount;
            Shell.login(tc, root, "111");
            root.exitUI();
            compare(wall.broadcastCount, before + 1);
            compare(reelcastSpy.count, 0);
            compare(pourdeckSpy.count, 1);
        }

        function test_idleKeyboardLeaves() {
            var kb = keyboard();
            kb.idleTimeSeconds = 1;
            event.loadUI();
            tryCompare(kb, "visible", false, 3000);
            compare(pourdeckSpy.count, 1);
            kb.idleTimeSeconds = 120;
        }

        function test_cancelLeaves() {
            event.loadUI();
            Shell.click(tc, keyboard(), "key_cancel");
            verify(!keyboard().visible);
            compare(pourdeckSpy.count, 1);
            verify(testEnv.logContains("AutoUpdater enabled"));
        }

        function test_tapAnywhereCallsTheMenu() {
            verify(!keyboard().visible);
            mouseClick(root, 640, 300);
            tryCompare(keyboard(), "visible", true);
            compare(keyboard().type, "PASSWORD");
        }

        function test_engineeringChallenge() {
            event.loadUI();
            var corner = Shell.child(tc, root, "challengeCorner");
            compare(corner.width, 100);
            var box = Shell.child(tc, root, "challengeBox");
            // The corner takes presses only while the login keyboard is up.
            tryVerify(function() { return keyboard().visible && corner.enabled; }, 10000);
            // Held until the press-and-hold is taken, however late a loaded
            // machine runs its timer. A press that something else takes (a
            // notice still fading out over the corner, the keyboard shown
            // again) is let go and the corner pressed anew.
            for (var attempt = 0; attempt < 5 && !box.visible; ++attempt) {
                mousePress(corner, 20, 20);
                for (var waited = 0; waited < 4000 && !box.visible; waited += 50)
                    wait(50);
                mouseRelease(corner, 20, 20);
            }
            verify(box.visible, "the challenge shows after a held press");
            // A fixed engineering password shows "Override" as its challenge.
            compare(Shell.child(tc, root, "challengeText").text, engineeringPassword.getPublicKey());
            compare(Shell.child(tc, root, "challengeText").text, "Override");
            verify(keyboard().visible);
            compare(keyboard().type, "PASSWORD");
            Shell.typeText(tc, keyboard(), "4242");
            Shell.click(tc, keyboard(), "key_enter");
            compare(menu().privilege, 10);
            box.visible = false;
        }

        function test_radioModuleNotice() {
            systemConfig.wifiFccId = "QX7731KVA";
            event.loadUI();
            var popUp = Shell.child(tc, root, "msgPopUp");
            verify(popUp.shown);
            compare(popUp.message, "This system contains modular transceiver FCC ID QX7731KVA");
            verify(!popUp.fullScreen);
            // The notice covers no key of the keyboard.
            var boxTop = Shell.child(tc, popUp, "popUpBox").mapToItem(root, 0, 0).y;
            verify(boxTop >= keyboard().y + keyboard().height, "notice at " + boxTop);
            wait(2500);
            verify(popUp.shown, "the notice stays until the keyboard goes");
            testEnv.saveScreenshot(root, "login_notice");
            Shell.typeText(tc, keyboard(), "111");
            Shell.click(tc, keyboard(), "key_enter");
            verify(!popUp.shown);
            systemConfig.wifiFccId = "";
        }

        function test_serviceLockRemovedAtStart() {
            // The root page made at the start of this file ran the lock removal.
            tryVerify(function() { return testEnv.calls("sudo").length >= 1; }, 10000);
            compare(testEnv.calls("sudo")[0], "rm -rf " + qenPaths.path("/tmp/service.lock"));
        }
    }
}
