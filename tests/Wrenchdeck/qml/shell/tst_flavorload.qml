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
    }
}
