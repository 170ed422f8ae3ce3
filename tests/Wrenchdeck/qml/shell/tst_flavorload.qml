import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The flavour-combination page's load from a file: a file chosen in the
// chooser starts the load script once, with the chooser gone, however often
// the technician taps where its Ok button was while the load runs. The
// window is wide enough for the page's wide frame.
Item {
    id: top
    width: 1920
    height: 1080

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    // Two taps where the chooser's Ok button was, once the load script has
    // been started (the page then waits with events flowing).
    Timer {
        id: tapper
        property point at
        property int taps: 0
        interval: 50
        repeat: true
        onTriggered: {
            if (taps > 0 || testEnv.calls("console-launch-fullscreen").length === 0)
                return;
            stop();
            // Counted first: a tap may start a load that lets this timer
            // fire again inside it.
            while (taps < 2) {
                ++taps;
                tc.mouseClick(top, at.x, at.y);
            }
        }
    }

    // Runs `action` at its first tick once the load script has been started
    // (the page then waits with events flowing); what it throws goes to
    // `error`.
    Timer {
        id: during
        property var action: null
        property string error: ""
        interval: 50
        repeat: true
        onTriggered: {
            if (testEnv.calls("console-launch-fullscreen").length === 0)
                return;
            stop();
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

    TestCase {
        id: tc
        name: "FlavorLoad"
        when: windowShown

        function initTestCase() {
            systemConfig.systemType = 1;
            verify(qenTableDictionary.setDictionaryValue("passwordLevel2", "222"));
            root = Shell.makeRoot(tc, top);
        }

        function cleanupTestCase() {
            root.exitUI();
        }

        function test_chooserTappedAgainDuringLoad() {
            var file = TIDEWELL_LOCATION_PICTURES_SHARED + "flavorCombos.csv";
            verify(testEnv.writeText(file, "Cola,TRUE\n"));
            Shell.login(tc, root, "222");
            var p = Shell.child(tc, root, "flavorCombos");
            Shell.openFromMenu(tc, root, "menu_flavorCombos", p);
            testEnv.clearCalls();
            Shell.click(tc, p, "loadButton");
            var entry = null;
            tryVerify(function() { entry = findChild(p, "entry_flavorCombos.csv"); return entry !== null; });
            mouseClick(entry);
            var ok = Shell.child(tc, p, "chooserSelect");
            tapper.at = ok.mapToItem(top, ok.width / 2, ok.height / 2);
            tapper.taps = 0;
            tapper.start();
            mouseClick(ok);
            tapper.stop();
            compare(tapper.taps, 2, "tapped while the load ran");
            compare(testEnv.calls("console-launch-fullscreen"), ["./Scripts/flavorComboLoad.sh " + file]);
            tryVerify(function() { return findChild(p, "chooserSelect") === null; }, 5000, "the chooser is freed");
        }

        // Save tapped while the load runs: the rows from before the load are
        // not written over it.
        function test_saveTappedDuringLoad() {
            var file = TIDEWELL_LOCATION_PICTURES_SHARED + "flavorCombos.csv";
            verify(testEnv.writeText(file, "Cola,TRUE\n"));
            root.exitUI();
            Shell.login(tc, root, "222");
            var p = Shell.child(tc, root, "flavorCombos");
            Shell.openFromMenu(tc, root, "menu_flavorCombos", p);
            var popUp = Shell.child(tc, root, "msgPopUp");
            popUp.hideMessage();
            testEnv.clearCalls();
            testEnv.clearLog();
            Shell.click(tc, p, "loadButton");
            var entry = null;
            tryVerify(function() { entry = findChild(p, "entry_flavorCombos.csv"); return entry !== null; });
            mouseClick(entry);
            var save = Shell.child(tc, p, "saveButton");
            tapper.at = save.mapToItem(top, save.width / 2, save.height / 2);
            tapper.taps = 0;
            tapper.start();
            mouseClick(Shell.child(tc, p, "chooserSelect"));
            tapper.stop();
            compare(tapper.taps, 2, "tapped while the load ran");
            verify(popUp.message !== "save successful", "no save ran during the load");
        }

        function openPage() {
            root.exitUI();
            Shell.login(tc, root, "222");
            var p = Shell.child(tc, root, "flavorCombos");
            Shell.openFromMenu(tc, root, "menu_flavorCombos", p);
            return p;
        }

        // Chooses the file in the page's chooser: the load starts.
        function chooseFile(p, file) {
            Shell.click(tc, p, "loadButton");
            var entry = null;
            tryVerify(function() { entry = findChild(p, "entry_" + file); return entry !== null; });
            mouseClick(entry);
            mouseClick(Shell.child(tc, p, "chooserSelect"));
        }

        // Sent back to the front programs while the load runs, logged in
        // and the page opened again while it still runs: the page shown
        // again takes touches (Back closes it), says that the load runs, and
        // neither Save nor a second load can start meanwhile.
        function test_reopenedWhileLoadRuns_data() {
            return [
                { tag: "video player call-up", way: "videoPlayer" }
            ];
        }

        function test_reopenedWhileLoadRuns(data) {
            verify(testEnv.writeText(TIDEWELL_LOCATION_PICTURES_SHARED + "flavorCombos.csv", "Cola,TRUE\n"));
            var p = openPage();
            testEnv.clearCalls();
            if (data.way === "videoPlayer")
                verify(testEnv.startPeer(["--own", "reelcast"]));
            var seen = {};
            try {
                during.error = "";
                during.action = function() {
                    Shell.forceReturn(tc, root, data.way);
                    Shell.login(tc, root, "222");
                    Shell.openFromMenu(tc, root, "menu_flavorCombos", p);
                    seen.save = Shell.child(tc, p, "saveButton").enabled;
                    seen.load = Shell.child(tc, p, "loadButton").enabled;
                    var status = findChild(p, "workStatus");
                    seen.status = status !== null && status.visible;
                    Shell.click(tc, p, "backButton");
                    seen.closed = !p.showMenu;
                };
                during.start();
                chooseFile(p, "flavorCombos.csv");
                during.stop();
                compare(during.error, "");
                compare(seen.closed, true, "Back closes the page shown again");
                compare(seen.save, false, "no Save while the load runs");
                compare(seen.load, false, "no second load while the load runs");
                compare(seen.status, true, "the page says that the load runs");
                compare(testEnv.calls("console-launch-fullscreen").length, 1);
            } finally {
                during.stop();
                during.action = null;
                testEnv.stopPeer();
                root.exitUI();
            }
        }

        // Back on the page that started the load, while it runs: the page
        // is left as by Back at any time and the load runs on.
        function test_backWhileLoadRuns() {
            verify(testEnv.writeText(TIDEWELL_LOCATION_PICTURES_SHARED + "flavorCombos.csv", "Cola,TRUE\n"));
            var p = openPage();
            testEnv.clearCalls();
            var seen = {};
            try {
                during.error = "";
                during.action = function() {
                    seen.running = p.fileWorkRunning;
                    mouseClick(Shell.child(tc, p, "backButton"));
                    seen.closed = !p.showMenu;
                    seen.stillRunning = p.fileWorkRunning;
                };
                during.start();
                chooseFile(p, "flavorCombos.csv");
                during.stop();
                compare(during.error, "");
                compare(seen.running, true, "tapped while the load ran");
                compare(seen.closed, true, "Back leaves the page");
                compare(seen.stillRunning, true, "the load runs on");
                verify(!p.working);
                compare(testEnv.calls("console-launch-fullscreen").length, 1);
            } finally {
                during.stop();
                during.action = null;
                root.exitUI();
            }
        }

        // A load script that never ends: the page waits for it up to its
        // bound, stops it, says so and takes touches again.
        function test_hungLoadEndsAtItsBound() {
            var launcher = testEnv.programFolder() + "/Scripts/console-launch-fullscreen";
            verify(testEnv.writeText(TIDEWELL_LOCATION_PICTURES_SHARED + "flavorCombos.csv", "Cola,TRUE\n"));
            var p = openPage();
            var popUp = Shell.child(tc, root, "msgPopUp");
            verify(testEnv.hangingFake(launcher, "console-launch-fullscreen", []));
            testEnv.clearCalls();
            try {
                p.scriptLimitSeconds = 1;
                chooseFile(p, "flavorCombos.csv");
                verify(!p.working, "the page takes touches again");
                verify(!Shell.child(tc, p, "workingShield").visible);
                compare(popUp.message, "Loading from USB did not finish");
                verify(Shell.child(tc, p, "loadButton").enabled);
            } finally {
                verify(testEnv.scriptFake(launcher, "console-launch-fullscreen", [], 0, false));
                p.scriptLimitSeconds = 600;
                popUp.hideMessage();
                root.exitUI();
            }
        }
    }
}
