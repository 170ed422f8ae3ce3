import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The software update pages against a recording fake installer: which
// package the check offers, what the installation runs and how it ends, and
// the hand-over to the outside update utility.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    // Runs `action` at its first tick, which can only come while events flow
    // inside the work that the test started; what it throws goes to `error`.
    Timer {
        id: during
        property var action: null
        property string error: ""
        interval: 50
        onTriggered: {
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

    // Fires once, `interval` after its start, unless stopped before: what a
    // hung installer shows by then, and the installer let go.
    Timer {
        id: watchdog
        property var seen: null
        property string gate: ""
        interval: 15000
        onTriggered: {
            var popUp = Shell.child(tc, root, "msgPopUp");
            seen = { work: runningWork.names.join(", "), message: popUp.shown ? popUp.message : "" };
            testEnv.writeText(gate, "");
        }
    }

    TestCase {
        id: tc
        name: "Updates"
        when: windowShown

        readonly property string folder: TIDEWELL_LOCATION_SOFTWARE_UPDATE
        readonly property string installer: qenPaths.path("/usr/local/bin/quenco")
        readonly property string lock: qenPaths.path("/tmp/TidewellUpdate.lck")

        function page() { return Shell.child(tc, root, "newSoftware"); }
        function popUp() { return Shell.child(tc, root, "msgPopUp"); }

        function emptyFolder() {
            var files = qenFileHelper.getAllInFolder(folder);
            for (var i = 0; i < files.length; ++i)
                verify(testEnv.removeFile(folder + files[i]));
        }

        // [name, modification time] pairs.
        function lay(files) {
            emptyFolder();
            for (var i = 0; i < files.length; ++i) {
                verify(testEnv.writeFile(folder + files[i][0], 16));
                verify(testEnv.setFileTime(folder + files[i][0], files[i][1]));
            }
        }

        function installerAs(lines, status, crash) {
            verify(testEnv.scriptFake(installer, "quenco", lines, status, crash));
        }

        function initTestCase() {
            systemConfig.systemType = 1;
            qenTableDictionary.setDictionaryValue("passwordLevel2", "222");
            root = Shell.makeRoot(tc, top);
            page().installWait = 0;
            page().messageWait = 0;
        }

        function init() {
            testEnv.removeFile(lock);
            installerAs(["Mem: 1024 MB total, 512 MB free"], 0, false);
            popUp().hideMessage();
            testEnv.clearCalls();
            testEnv.clearLog();
            page().newSoftwareAvail = false;
            page().updateFilename = "";
        }

        function cleanupTestCase() {
            emptyFolder();
            testEnv.removeFile(lock);
            installerAs(["Mem: 1024 MB total, 512 MB free"], 0, false);
            root.exitUI();
        }

        function test_check_data() {
            var older = 1700000000, newer = 1700003600;
            return [
                { tag: "newer chosen", files: [["quenwick-1.05.00.tar.gz", older], ["quenwick-1.04.00.tar.gz", newer]],
                  lock: false, offered: "quenwick-1.04.00.tar.gz", left: 2 },
                { tag: "equal times: first by name, case ignored",
                  files: [["quenwick-b.tar.gz", older], ["Quenwick-A.tar.gz", older], ["quenwick-c.tar.gz", older]],
                  lock: false, offered: "Quenwick-A.tar.gz", left: 3 },
                { tag: "lock file", files: [["quenwick-1.04.00.tar.gz", newer]], lock: true, offered: "", left: 1 },
                { tag: "running version deleted with all others",
                  files: [["quenwick-1.03.00.tar.gz", newer], ["quenwick-1.04.00.tar.gz", older]],
                  lock: false, offered: "", left: 0 },
                { tag: "empty folder", files: [], lock: false, offered: "", left: 0 },
                { tag: "name without prefix", files: [["Tidewell-2.00.tar.gz", older]], lock: false,
                  offered: "Tidewell-2.00.tar.gz", left: 1 }
            ];
        }

        function test_check(data) {
            lay(data.files);
            if (data.lock)
                verify(testEnv.writeFile(lock, 0));
            page().updateFilename = "stale";
            page().checkForNewSoftware();
            compare(page().newSoftwareAvail, data.offered !== "");
            if (data.offered !== "")
                compare(page().updateFilename, folder + data.offered);
            else if (data.lock || data.files.length === 0)
                compare(page().updateFilename, "");
            compare(qenFileHelper.getAllInFolder(folder).length, data.left);
            if (data.tag === "name without prefix")
                compare(page().packageName(page().updateFilename), folder + "Tidewell-2.00");
        }

        function test_missingFolder() {
            var p = page();
            p.updateFolder = folder + "absent/";
            p.updateFilename = "stale";
            p.checkForNewSoftware();
            p.updateFolder = folder;
            verify(!p.newSoftwareAvail);
            compare(p.updateFilename, "");
        }

        function test_install_data() {
            return [
                { tag: "success", lines: ["Installed"], status: 0, crash: false, missing: false, ok: true },
                { tag: "Error in the output", lines: ["Error: bad checksum"], status: 0, crash: false, missing: false, ok: false },
                { tag: "exit 3", lines: ["unpacking"], status: 3, crash: false, missing: false, ok: false },
                { tag: "crash", lines: ["unpacking"], status: 0, crash: true, missing: false, ok: false },
                { tag: "missing installer", lines: [], status: 0, crash: false, missing: true, ok: false }
            ];
        }

        function test_install(data) {
            lay([["quenwick-1.04.00.tar.gz", 1700000000]]);
            var p = page();
            p.checkForNewSoftware();
            verify(p.newSoftwareAvail);
            var file = p.updateFilename;
            installerAs(data.lines, data.status, data.crash);
            if (data.missing)
                verify(testEnv.removeFile(installer));
            p.runUpdate(false);
            compare(qenFileHelper.getAllInFolder(folder), [], "no package is left");
            if (!data.missing)
                compare(testEnv.calls("quenco"), ["import " + file, "install 1.04.00"]);
            if (data.ok) {
                compare(popUp().message, "System Restarting");
                compare(testEnv.calls("restart"), ["OK"]);
                verify(!p.newSoftwareAvail);
            } else {
                compare(popUp().message, "Update File Corrupt or Incomplete");
                verify(!popUp().fullScreen);
                compare(testEnv.calls("restart"), []);
                compare(testEnv.calls("reboot"), []);
                verify(p.newSoftwareAvail, "only a success clears the offer");
            }
        }

        // The messages of a success in order, then the reboot when asked.
        function test_installWithReboot() {
            lay([["quenwick-1.04.00.tar.gz", 1700000000]]);
            var p = page();
            p.checkForNewSoftware();
            var shown = [];
            var watch = function() { shown.push(popUp().message); };
            popUp().messageChanged.connect(watch);
            p.runUpdate(true);
            popUp().messageChanged.disconnect(watch);
            compare(shown, ["Installing New Software (1.04.00)...Please wait", "Update Complete (1.04.00)", "System Restarting"]);
            compare(testEnv.calls("reboot"), [""]);
            compare(testEnv.calls("restart"), []);
        }

        // A package name that reads as an option is refused before anything runs.
        function test_optionLikeName() {
            lay([["quenwick--x.tar.gz", 1700000000]]);
            var p = page();
            p.checkForNewSoftware();
            verify(p.newSoftwareAvail);
            p.runUpdate(false);
            compare(popUp().message, "Update File Corrupt or Incomplete");
            compare(testEnv.calls("quenco"), []);
            compare(testEnv.calls("restart"), []);
        }

        function test_pageButtons() {
            lay([["quenwick-1.04.00.tar.gz", 1700000000]]);
            Shell.login(tc, root, "222");
            var p = page();
            Shell.openFromMenu(tc, root, "menu_softwareUpdateAvailable", p);
            compare(root.title, "Software Update");
            testEnv.saveScreenshot(root, "newsoftware");
            Shell.click(tc, p, "installButton");
            compare(testEnv.calls("quenco").length, 2);
            compare(testEnv.calls("restart"), ["OK"]);
            popUp().hideMessage();
            root.exitUI();
        }

        // The video player calls the program up while an installation waits
        // for the installer, the password keyboard's idle time-out leaves
        // again (the rebooter and the updater enabled) and the system turns
        // idle, in the reboot hour and the update window: the installation
        // runs once with its package and restarts once, and nothing reboots
        // before it ended.
        function test_callUpDuringInstall_data() {
            return [
                { tag: "Install New Software", automatic: false, reboots: 0, restart: ["OK"] },
                { tag: "automatic update", automatic: true, reboots: 1, restart: [] }
            ];
        }

        function test_callUpDuringInstall(data) {
            lay([["quenwick-1.04.00.tar.gz", 1700000000]]);
            var file = folder + "quenwick-1.04.00.tar.gz";
            var keys = ["rebootHour", "autoUpdateHourMin", "autoUpdateHourMax"];
            var saved = keys.map(function(key) { return qenTableDictionary.getDictionaryValue(key); });
            // A day that is not today's: no reboot of this day is recorded.
            var day = new Date().getDate() % 28 + 1;
            verify(testEnv.pinClock("2024-03-" + (day < 10 ? "0" : "") + day + "T03:30:00"));
            qenTableDictionary.setDictionaryValue("rebootHour", "3");
            qenTableDictionary.setDictionaryValue("autoUpdateHourMin", "3");
            qenTableDictionary.setDictionaryValue("autoUpdateHourMax", "3");
            var kb = Shell.child(tc, root, "keyboard");
            var p = page();
            verify(testEnv.startPeer(["--own", "reelcast"]));
            try {
                p.installWait = 1;
                var rebootedDuring = [];
                // The installation's message over the call-up and the
                // keyboard's idle return: it holds the screen while it runs.
                var messages = [];
                var installMessage = function() { return popUp().shown ? popUp().message : ""; };
                during.error = "";
                during.action = function() {
                    Shell.forceReturn(tc, root, "videoPlayer");
                    messages.push(installMessage());
                    kb.idleTimeSeconds = 1;
                    tryCompare(kb, "visible", false, 5000);
                    messages.push(installMessage());
                    testEnv.systemIdle();
                    rebootedDuring = testEnv.calls("reboot");
                };
                if (data.automatic) {
                    during.start();
                    autoUpdater.startUpdate();
                } else {
                    Shell.login(tc, root, "222");
                    Shell.openFromMenu(tc, root, "menu_softwareUpdateAvailable", p);
                    // Laid out first: the tick comes only inside the installation.
                    var install = Shell.child(tc, p, "installButton");
                    Shell.waitLaidOut(tc, install);
                    during.start();
                    mouseClick(install);
                }
                during.stop();
                compare(during.error, "");
                verify(during.action === null, "called up during the installation");
                compare(rebootedDuring.length, 0, "no reboot while the installation runs");
                var installing = "Installing New Software (1.04.00)...Please wait";
                compare(messages, [installing, installing], "the installation's message over the returns");
                compare(testEnv.calls("quenco").join(" | "), "import " + file + " | install 1.04.00");
                compare(testEnv.calls("reboot").length, data.reboots);
                compare(testEnv.calls("restart"), data.restart);
            } finally {
                during.stop();
                during.action = null;
                kb.idleTimeSeconds = 120;
                p.installWait = 0;
                testEnv.stopPeer();
                testEnv.unpinClock();
                for (var i = 0; i < keys.length; ++i)
                    qenTableDictionary.setDictionaryValue(keys[i], saved[i]);
                popUp().hideMessage();
                root.exitUI();
            }
        }

        // An installer whose install never ends, the bound shortened to 3 s:
        // 15 s after the start no installation runs and no "Installing"
        // message holds the screen; back at the login, the reboot hour's
        // tick reboots. Guard: an installer that ends installs and restarts
        // once.
        function test_hungInstallerEndsAtItsBound_data() {
            return [
                { tag: "Install New Software", automatic: false, hang: true, day: 5, restart: [] },
                { tag: "automatic update", automatic: true, hang: true, day: 6, restart: [] },
                { tag: "installer that ends", automatic: false, hang: false, day: 7, restart: ["OK"] }
            ];
        }

        function test_hungInstallerEndsAtItsBound(data) {
            lay([["quenwick-1.04.00.tar.gz", 1700000000]]);
            var file = folder + "quenwick-1.04.00.tar.gz";
            var gate = qenPaths.path("/tmp/tw-installer-gate");
            testEnv.removeFile(gate);
            if (data.hang)
                verify(testEnv.gatedFake(installer, "quenco", [], gate, 60, "install"));
            var keys = ["rebootHour", "autoUpdateHourMin", "autoUpdateHourMax"];
            var saved = keys.map(function(key) { return qenTableDictionary.getDictionaryValue(key); });
            var day = (new Date().getDate() + data.day) % 28 + 1;
            verify(testEnv.pinClock("2024-03-" + (day < 10 ? "0" : "") + day + "T03:30:00"));
            qenTableDictionary.setDictionaryValue("rebootHour", "3");
            qenTableDictionary.setDictionaryValue("autoUpdateHourMin", "3");
            qenTableDictionary.setDictionaryValue("autoUpdateHourMax", "3");
            var p = page();
            if ("installLimitSeconds" in p)
                p.installLimitSeconds = 3;
            try {
                watchdog.seen = null;
                watchdog.gate = gate;
                watchdog.start();
                if (data.automatic) {
                    autoUpdater.startUpdate();
                } else {
                    Shell.login(tc, root, "222");
                    Shell.openFromMenu(tc, root, "menu_softwareUpdateAvailable", p);
                    Shell.click(tc, p, "installButton");
                }
                watchdog.stop();
                var seen = watchdog.seen || { work: "", message: "" };
                compare(seen.work, "", "no installation runs 15 s after the start");
                compare(seen.message, "", "no message holds the screen 15 s after the start");
                compare(testEnv.calls("quenco").join(" | "), "import " + file + " | install 1.04.00");
                compare(testEnv.calls("restart"), data.restart);
                compare(runningWork.names, []);
                root.exitUI();
                testEnv.clearLog();
                testEnv.systemIdle();
                verify(!testEnv.logContains("Reboot waits for running work"));
                compare(testEnv.calls("reboot").length, 1, "the reboot hour's tick reboots");
            } finally {
                watchdog.stop();
                testEnv.writeText(gate, "");
                if ("installLimitSeconds" in p)
                    p.installLimitSeconds = 3600;
                testEnv.unpinClock();
                for (var i = 0; i < keys.length; ++i)
                    qenTableDictionary.setDictionaryValue(keys[i], saved[i]);
                popUp().hideMessage();
                root.exitUI();
            }
        }

        // Why an update did not install (a refused package, an installer
        // that failed): after the automatic update's own return to the front
        // programs the message stays its full 5 s; the forced return that
        // ends a technician's session closes it.
        function test_failureMessageOverReturn_data() {
            return [
                { tag: "automatic, option-like name", file: "quenwick--x.tar.gz", fails: false, automatic: true },
                { tag: "automatic, installer fails", file: "quenwick-1.04.00.tar.gz", fails: true, automatic: true },
                { tag: "session, option-like name", file: "quenwick--x.tar.gz", fails: false, automatic: false }
            ];
        }

        function test_failureMessageOverReturn(data) {
            lay([[data.file, 1700000000]]);
            if (data.fails)
                installerAs(["Error: bad checksum"], 0, false);
            var shownAt = 0;
            var watch = function() { shownAt = Date.now(); };
            popUp().showingChanged.connect(watch);
            try {
                if (data.automatic) {
                    autoUpdater.startUpdate();
                } else {
                    Shell.login(tc, root, "222");
                    Shell.openFromMenu(tc, root, "menu_softwareUpdateAvailable", page());
                    Shell.click(tc, page(), "installButton");
                    compare(popUp().message, "Update File Corrupt or Incomplete");
                    verify(popUp().shown);
                    Shell.forceReturn(tc, root, "exit");
                    verify(!popUp().shown, "the session's message ends with it");
                    return;
                }
                verify(!Shell.child(tc, root, "serviceMenu").showMenu, "back at the front programs");
                verify(popUp().shown, "the message over the return");
                compare(popUp().message, "Update File Corrupt or Incomplete");
                tryCompare(popUp(), "shown", false, 20000);
                var lasted = Date.now() - shownAt;
                verify(lasted >= 4500, "shown " + lasted + " ms");
            } finally {
                popUp().showingChanged.disconnect(watch);
                popUp().hideMessage();
                root.exitUI();
            }
        }

        function test_launchUpdater() {
            Shell.login(tc, root, "222");
            var p = Shell.child(tc, root, "softwareUpdate");
            Shell.openFromMenu(tc, root, "menu_softwareUpdate", p);
            compare(root.title, "Update Software");
            testEnv.saveScreenshot(root, "updatesoftware");
            Shell.click(tc, p, "launchButton");
            compare(testEnv.calls("startPatchwell"), ["OK"]);
            verify(!Shell.child(tc, p, "launchButton").enabled);
            verify(!Shell.child(tc, p, "backButton").enabled);
            Shell.click(tc, p, "launchButton");
            compare(testEnv.calls("startPatchwell"), ["OK"], "started once");
            root.exitUI();
        }
    }
}
