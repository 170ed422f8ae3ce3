import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The IoT Admin page (network test lights against loopback stubs, backup and
// restore of the IoT configuration, the media-feed panel), the Diagnostics
// page and the Walls page's mode flow and video chooser.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    // Taps while a page waits for its feed test: at the first tick, which
    // can only come while events flow inside the tap that started the test.
    Timer {
        id: tapper
        property var targets: []
        property int taps: 0
        interval: 50
        repeat: true
        onTriggered: {
            stop();
            for (var i = 0; i < targets.length; ++i) {
                ++taps;
                tc.mouseClick(targets[i]);
            }
        }
    }

    // Sends the technician back to the front programs while a page waits
    // for its test, at the first tick.
    Timer {
        id: returner
        property int returns: 0
        interval: 50
        repeat: true
        onTriggered: {
            stop();
            ++returns;
            root.exitUI();
        }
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

    TestCase {
        id: tc
        name: "NetPages"
        when: windowShown

        readonly property var endpointKeys: ["netTestCdnUrl", "netTestCmsUrl", "netTestDnsHost", "netTestIotHost",
            "netTestIotPort", "netTestOta1Url", "netTestOta2Url", "netTestDmsHost"]
        property var savedEndpoints: ({})

        function popUp() { return Shell.child(tc, root, "msgPopUp"); }
        function set(key, value) { qenTableDictionary.setDictionaryValue(key, value); }
        function open(password, button, name) {
            Shell.login(tc, root, password);
            var page = Shell.child(tc, root, name);
            Shell.openFromMenu(tc, root, button, page);
            return page;
        }
        // The scripts the pages ran in the full-screen console.
        function consoleRuns() { return testEnv.calls("console-launch-fullscreen"); }

        function initTestCase() {
            root = Shell.makeRoot(tc, top);
            for (var i = 0; i < endpointKeys.length; ++i)
                savedEndpoints[endpointKeys[i]] = qenTableDictionary.getDictionaryValue(endpointKeys[i]);
        }

        function cleanupTestCase() {
            for (var key in savedEndpoints)
                set(key, savedEndpoints[key]);
        }

        function init() {
            root.exitUI();
            testEnv.clearCalls();
            testEnv.clearLog();
            popUp().hideMessage();
        }

        function pointAtStubs(port) {
            var base = "http://127.0.0.1:" + port;
            set("netTestCdnUrl", base + "/ok");
            set("netTestCmsUrl", base + "/ok");
            set("netTestDnsHost", "localhost");
            set("netTestIotHost", "127.0.0.1");
            set("netTestIotPort", String(port));
            set("netTestOta1Url", base + "/ok");
            set("netTestOta2Url", base + "/ok");
            set("netTestDmsHost", "127.0.0.1:" + port);
        }

        function lights(page) {
            var names = ["CDN", "CMS", "DNS", "IoT", "OTA1", "OTA2", "Splash Free"];
            var out = [];
            for (var i = 0; i < names.length; ++i)
                out.push(String(Shell.child(tc, page, "light_" + names[i]).color));
            return out;
        }

        function test_networkTestLights() {
            var port = testEnv.httpStubPort();
            verify(port > 0);
            pointAtStubs(port);
            var page = open("4242", "menu_iotConfig", "iotConfig");
            var red = "#ff0000", green = "#00ff00";
            compare(lights(page), [red, red, red, red, red, red, red]);
            verify(Shell.child(tc, page, "netInfoTable").text.indexOf("Intfc") === 0);
            Shell.click(tc, page, "networkTestButton");
            tryCompare(page, "results", [true, true, true, true, true, true, true], 60000);
            compare(lights(page), [green, green, green, green, green, green, green]);
            testEnv.saveScreenshot(root, "iotadmin-lights");

            // The broker's port closed: that light alone stays red.
            set("netTestIotPort", "1");
            Shell.click(tc, page, "networkTestButton");
            tryCompare(page, "results", [true, true, true, false, true, true, true], 60000);
            compare(lights(page)[3], red);
            testEnv.saveScreenshot(root, "iotadmin-one-red");
        }

        function test_backupWithoutDrive() {
            var page = open("4242", "menu_iotConfig", "iotConfig");
            Shell.click(tc, page, "iotBackupButton");
            var dialog = Shell.child(tc, page, "missingUSB");
            tryCompare(dialog, "visible", true);
            compare(consoleRuns(), []);
            testEnv.saveScreenshot(root, "iotadmin-nodrive");
            mouseClick(findChild(dialog, "dialogYes"));
            tryVerify(function() { return findChild(page, "missingUSB") === null; }, 2000);
        }

        function test_backupToFirstDrive() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            verify(testEnv.mountDrive("USB1", 1024 * 1024));
            try {
                var page = open("4242", "menu_iotConfig", "iotConfig");
                Shell.click(tc, page, "iotBackupButton");
                var calls = consoleRuns();
                compare(calls.length, 1);
                compare(calls[0], "./Scripts/iotBackup.sh " + MEDIA_DIRECTORY + "/USB1/device-config.tar.gz");
            } finally {
                testEnv.unmountDrive("USB1");
            }
        }

        function test_restoreStartsTheScript() {
            var page = open("4242", "menu_iotConfig", "iotConfig");
            page.restoreFrom("/media/USB1/device-config.tar.gz");
            var calls = consoleRuns();
            compare(calls.length, 1);
            compare(calls[0], "./Scripts/iotRestore.sh /media/USB1/device-config.tar.gz");
            verify(testEnv.logContains("configuration load called with file /media/USB1/device-config.tar.gz"));
        }

        function test_feedPanel() {
            var port = testEnv.httpStubPort();
            set("lumoraUrl", "http://old.example.invalid/");
            set("lumoraEnabled", "0");
            var page = open("4242", "menu_iotConfig", "iotConfig");
            var field = Shell.child(tc, page, "feedUrlField");
            compare(field.text, "http://old.example.invalid/");
            compare(page.feedEnabled, false);
            Shell.click(tc, page, "feedSwitch");
            compare(qenTableDictionary.getDictionaryValue("lumoraEnabled"), "1");
            Shell.click(tc, page, "feedSwitch");
            compare(qenTableDictionary.getDictionaryValue("lumoraEnabled"), "0");

            // A failed test stores nothing.
            field.text = "http://127.0.0.1:" + port + "/ok";
            Shell.click(tc, page, "testFeedButton");
            compare(popUp().message, "Invalid URL or not Lumora feed");
            compare(qenTableDictionary.getDictionaryValue("lumoraUrl"), "http://old.example.invalid/");
            // A good feed is stored.
            field.text = "http://127.0.0.1:" + port + "/feed";
            Shell.click(tc, page, "testFeedButton");
            verify(popUp().message.indexOf("Video Player is downloading files.") === 0);
            verify(popUp().fullScreen);
            compare(qenTableDictionary.getDictionaryValue("lumoraUrl"), field.text);
            testEnv.saveScreenshot(root, "iotadmin-feed");

            // A file from the drive: a line with "http", else the notice.
            verify(testEnv.writeFile(testEnv.root + "/feed-bad.txt", 0));
            page.feedFileChosen(testEnv.root + "/feed-bad.txt");
            compare(popUp().message, "Invalid URL");
            compare(field.text, "http://127.0.0.1:" + port + "/feed");
        }

        // A feed server that sends one chunk declaring 0x7fffffff bytes (the
        // feed's markers first): each of three taps fails within the test's
        // bound and takes a few MB; a small feed sent as one chunk passes.
        function test_feedOfOneHugeChunk() {
            var port = testEnv.httpStubPort();
            set("lumoraUrl", "http://old.example.invalid/");
            var page = open("4242", "menu_iotConfig", "iotConfig");
            var field = Shell.child(tc, page, "feedUrlField");
            field.text = "http://127.0.0.1:" + port + "/hugeChunk";
            for (var tap = 1; tap <= 3; ++tap) {
                popUp().hideMessage();
                verify(testEnv.markMemory());
                Shell.click(tc, page, "testFeedButton");
                tryCompare(popUp(), "message", "Invalid URL or not Lumora feed", 60000);
                var grownKb = testEnv.memoryGrownKb();
                verify(grownKb < 64 * 1024, "tap " + tap + ": peak up by " + grownKb + " kB");
            }
            compare(qenTableDictionary.getDictionaryValue("lumoraUrl"), "http://old.example.invalid/");

            field.text = "http://127.0.0.1:" + port + "/chunkedFeed";
            Shell.click(tc, page, "testFeedButton");
            tryVerify(function() { return popUp().message.indexOf("Video Player is downloading files.") === 0; }, 60000);
            compare(qenTableDictionary.getDictionaryValue("lumoraUrl"), field.text);
        }

        // The switch's value refused: the switch shows what is stored (off)
        // and the failure is shown.
        function test_refusedFeedSwitchShowsOff_data() {
            return [
                { tag: "lumoraEnabled refused", key: "lumoraEnabled" }
            ];
        }

        function test_refusedFeedSwitchShowsOff(data) {
            set("lumoraEnabled", "0");
            var page = open("4242", "menu_iotConfig", "iotConfig");
            verify(testEnv.refuseWrites(data.key));
            try {
                var feedSwitch = Shell.child(tc, page, "feedSwitch");
                Shell.click(tc, page, "feedSwitch");
                compare(qenTableDictionary.getDictionaryValue("lumoraEnabled"), "0");
                compare(page.feedEnabled, false, "the switch shows off");
                compare(feedSwitch.children[0].text, "OFF");
                verify(popUp().shown, "the failure is shown");
                verify(popUp().fullScreen);
                compare(popUp().message, "Save failed");
            } finally {
                testEnv.allowWrites();
            }
        }

        // A good feed whose URL cannot be stored: the failure instead of the
        // download notice, and the URL is not handed to the video player.
        function test_refusedFeedUrlIsNotHandedOver() {
            var port = testEnv.httpStubPort();
            set("lumoraUrl", "http://old.example.invalid/");
            var page = open("4242", "menu_iotConfig", "iotConfig");
            verify(testEnv.refuseWrites("lumoraUrl"));
            try {
                var field = Shell.child(tc, page, "feedUrlField");
                field.text = "http://127.0.0.1:" + port + "/feed";
                Shell.click(tc, page, "testFeedButton");
                compare(popUp().message, "Save failed");
                verify(popUp().fullScreen);
                compare(qenTableDictionary.getDictionaryValue("lumoraUrl"), "http://old.example.invalid/");
                verify(!testEnv.logContains("Send Lumora Test Feed::"), "not handed to the video player");
            } finally {
                testEnv.allowWrites();
            }
        }

        // The Media Feed switch tapped while Test Feed waits for the feed: it
        // does not act; the page stays with the test's result. (Back acts:
        // test_backWhileWorkRuns.)
        function test_choicesWaitForTheFeedTest_data() {
            return [
                { tag: "the switch during Test Feed", targets: ["feedSwitch"] }
            ];
        }

        function test_choicesWaitForTheFeedTest(data) {
            var port = testEnv.httpStubPort();
            set("lumoraEnabled", "0");
            var page = open("4242", "menu_iotConfig", "iotConfig");
            var field = Shell.child(tc, page, "feedUrlField");
            field.text = "http://127.0.0.1:" + port + "/lateFeed";
            var targets = [];
            for (var i = 0; i < data.targets.length; ++i) {
                targets.push(Shell.child(tc, page, data.targets[i]));
                Shell.waitLaidOut(tc, targets[i]);
            }
            tapper.targets = targets;
            tapper.taps = 0;
            tapper.start();
            Shell.click(tc, page, "testFeedButton");
            tapper.stop();
            compare(tapper.taps, data.targets.length, "tapped while the test ran");
            verify(page.showMenu, "the page stays");
            compare(qenTableDictionary.getDictionaryValue("lumoraEnabled"), "0");
            compare(page.feedEnabled, false);
            compare(qenTableDictionary.getDictionaryValue("lumoraUrl"), field.text);
            verify(popUp().message.indexOf("Video Player is downloading files.") === 0);
        }

        // Sent back to the front programs while a test waits: the page is
        // closed, and opened again it takes touches (nothing keeps it
        // shielded).
        function test_forcedReturnDuringWork_data() {
            return [
                { tag: "Test Feed", button: "testFeedButton" },
                { tag: "Network Test", button: "networkTestButton" }
            ];
        }

        function test_forcedReturnDuringWork(data) {
            var port = testEnv.httpStubPort();
            pointAtStubs(port);
            set("netTestCdnUrl", "http://127.0.0.1:" + port + "/lateFeed");
            set("lumoraEnabled", "0");
            var page = open("4242", "menu_iotConfig", "iotConfig");
            Shell.child(tc, page, "feedUrlField").text = "http://127.0.0.1:" + port + "/lateFeed";
            returner.returns = 0;
            returner.start();
            Shell.click(tc, page, data.button);
            returner.stop();
            compare(returner.returns, 1, "sent back while the test ran");
            verify(!page.showMenu, "closed by the return");
            compare(page.working, false);
            verify(!Shell.child(tc, page, "workingShield").visible);
            popUp().hideMessage();
            page = open("4242", "menu_iotConfig", "iotConfig");
            Shell.click(tc, page, "feedSwitch");
            compare(qenTableDictionary.getDictionaryValue("lumoraEnabled"), "1", "the page takes touches again");
            set("lumoraEnabled", "0");
        }

        // Sent back to the front programs while a test waits, logged in and
        // the page opened again while that test still runs: the page shown
        // again takes touches (Back closes it, the switch acts) and says
        // that a test runs.
        function test_reopenedWhileWorkRuns_data() {
            return [
                { tag: "Network Test, exitUI", button: "networkTestButton", way: "exitUI" },
                { tag: "Test Feed, video player", button: "testFeedButton", way: "videoPlayer" }
            ];
        }

        function test_reopenedWhileWorkRuns(data) {
            var port = testEnv.httpStubPort();
            pointAtStubs(port);
            set("netTestCdnUrl", "http://127.0.0.1:" + port + "/lateFeed");
            set("lumoraEnabled", "0");
            var page = open("4242", "menu_iotConfig", "iotConfig");
            Shell.child(tc, page, "feedUrlField").text = "http://127.0.0.1:" + port + "/lateFeed";
            if (data.way === "videoPlayer")
                verify(testEnv.startPeer(["--own", "reelcast"]));
            var seen = {};
            try {
                during.error = "";
                during.action = function() {
                    Shell.forceReturn(tc, root, data.way);
                    seen.message = popUp().shown && popUp().message === "Testing Network Connections";
                    Shell.login(tc, root, "4242");
                    Shell.openFromMenu(tc, root, "menu_iotConfig", page);
                    seen.startEnabled = Shell.child(tc, page, data.button).enabled;
                    var status = findChild(page, "workStatus");
                    seen.status = status !== null && status.visible;
                    Shell.click(tc, page, "feedSwitch");
                    seen.feed = qenTableDictionary.getDictionaryValue("lumoraEnabled");
                    Shell.click(tc, page, "backButton");
                    seen.closed = !page.showMenu;
                };
                // Laid out first: the tick comes only inside the test's wait.
                var button = Shell.child(tc, page, data.button);
                Shell.waitLaidOut(tc, button);
                during.start();
                mouseClick(button);
                during.stop();
                compare(during.error, "");
                compare(seen.closed, true, "Back closes the page shown again");
                compare(seen.feed, "1", "the switch acts");
                compare(seen.startEnabled, false, "no second start while the test runs");
                compare(seen.status, true, "the page says that a test runs");
                compare(seen.message, false, "the page's message goes with it");
                verify(!page.showMenu);
            } finally {
                during.stop();
                during.action = null;
                testEnv.stopPeer();
                set("lumoraEnabled", "0");
                popUp().hideMessage();
            }
        }

        // Back on the page that started a test, while the test waits: the
        // page is left as by Back at any time, the test runs on (the program
        // knows it), and the menu takes touches.
        function test_backWhileWorkRuns_data() {
            return [
                { tag: "Network Test", button: "networkTestButton", work: "network test" },
                { tag: "Test Feed", button: "testFeedButton", work: "feed test" }
            ];
        }

        function test_backWhileWorkRuns(data) {
            var port = testEnv.httpStubPort();
            pointAtStubs(port);
            set("netTestCdnUrl", "http://127.0.0.1:" + port + "/lateFeed");
            var page = open("4242", "menu_iotConfig", "iotConfig");
            Shell.child(tc, page, "feedUrlField").text = "http://127.0.0.1:" + port + "/lateFeed";
            var seen = {};
            try {
                during.error = "";
                during.action = function() {
                    seen.running = page.workRunning(data.work);
                    mouseClick(Shell.child(tc, page, "backButton"));
                    seen.closed = !page.showMenu;
                    seen.message = popUp().shown && popUp().message === "Testing Network Connections";
                    seen.stillRunning = page.workRunning(data.work);
                    seen.menu = page.parentMenu !== null && page.parentMenu.showMenu === true;
                };
                var button = Shell.child(tc, page, data.button);
                Shell.waitLaidOut(tc, button);
                during.start();
                mouseClick(button);
                during.stop();
                compare(during.error, "");
                compare(seen.running, true, "tapped while the test ran");
                compare(seen.closed, true, "Back leaves the page");
                compare(seen.stillRunning, true, "the test runs on");
                compare(seen.menu, true, "the menu shows");
                compare(seen.message, false, "the page's message goes with it");
                verify(!page.working);
                verify(!page.workRunning(data.work), "the test ended");
            } finally {
                during.stop();
                during.action = null;
                popUp().hideMessage();
            }
        }

        function test_diagnosticsSaveDisabledWithoutDrive() {
            var page = open("4242", "menu_troubleShooting", "troubleShooting");
            compare(Shell.child(tc, page, "saveButton").enabled, false);
            testEnv.saveScreenshot(root, "diagnostics-nodrive");
        }

        function test_diagnosticsSaveToDrive() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            verify(testEnv.mountDrive("USB1", 1024 * 1024));
            try {
                var page = open("4242", "menu_troubleShooting", "troubleShooting");
                var devices = Shell.child(tc, page, "mediaDevices");
                tryVerify(function() { return devices.mediaDevicesFound; }, 10000);
                devices.select("USB1");
                var save = Shell.child(tc, page, "saveButton");
                tryCompare(save, "enabled", true);
                Shell.click(tc, page, "saveButton");
                var calls = consoleRuns();
                compare(calls.length, 1);
                compare(calls[0], "./Scripts/diagnosticsSave.sh USB1");
            } finally {
                testEnv.unmountDrive("USB1");
            }
        }

        function test_aboutMacRowsFromTheInterfaceTable() {
            var about = Shell.child(tc, root, "about");
            var text = about.networkInfo();
            compare(text.indexOf("Intfc"), 0);
            var lines = text.split("\n");
            var rows = about.macRows(text);
            var expected = 0;
            for (var i = 1; i < lines.length; ++i) {
                var name = lines[i].split(" ")[0];
                if (name !== "" && name !== "lo" && /^\w+$/.test(name)
                        && /\b[0-9a-f]{2}(:[0-9a-f]{2}){5}\b/.test(lines[i]))
                    ++expected;
            }
            compare(rows.length, expected);
            for (var r = 0; r < rows.length; ++r) {
                verify(rows[r].label.indexOf("(lo)") < 0);
                verify(text.indexOf(rows[r].value) > 0, rows[r].value);
            }
        }

        // A refused mode: the failure stays until closed and the page keeps
        // the stored mode.
        function test_wallModeRefused() {
            set("wallModeEnabled", "true");
            set("wallMode", "off");
            var page = open("4242", "menu_videoWall", "videoWall");
            verify(testEnv.refuseWrites("wallMode"));
            try {
                Shell.click(tc, page, "wallMasterButton");
                compare(qenTableDictionary.getDictionaryValue("wallMode"), "off");
                compare(page.mode, "off");
                compare(Shell.child(tc, page, "wallList").visible, false);
                verify(popUp().fullScreen);
                compare(popUp().message, "Error saving to database");
                wait(popUp().defaultDuration + 500);
                verify(popUp().shown, "the failure stays until closed");
            } finally {
                testEnv.allowWrites();
            }
        }

        function test_wallModeFlow() {
            set("wallModeEnabled", "true");
            set("wallMode", "off");
            var page = open("4242", "menu_videoWall", "videoWall");
            var wall = Shell.child(tc, page, "wallController");
            compare(page.mode, "off");
            compare(Shell.child(tc, page, "wallList").visible, false);
            Shell.click(tc, page, "wallMasterButton");
            compare(qenTableDictionary.getDictionaryValue("wallMode"), "master");
            compare(page.mode, "master");
            compare(Shell.child(tc, page, "wallList").visible, true);
            compare(Shell.child(tc, page, "wallScanButton").enabled, true);
            wall.updateWall("198.51.100.7", "");
            wall.updateWall("198.51.100.20", "clip.mp4");
            tryCompare(wall, "devicesCount", 2);
            wall.devicesChanged(); // as a scan reply would
            var row = Shell.child(tc, page, "wallRow_198.51.100.20");
            verify(row.visible);
            Shell.child(tc, page, "wallRow_198.51.100.7");
            testEnv.saveScreenshot(root, "walls-master");
            // Tapping a row opens the chooser on the shared videos; a chosen
            // file becomes that unit's video.
            mouseClick(row);
            var chooser = Shell.child(tc, page, "wallVideoChooser");
            compare(chooser.visible, true);
            compare(chooser.currentPath, TIDEWELL_LOCATION_VIDEOS_SHARED);
            compare(chooser.filterNames, ["*.wmv", "*.mov", "*.mp4"]);
            chooser.visible = false;
            page.videoChosen(TIDEWELL_LOCATION_VIDEOS_SHARED + "other.mov");
            verify(testEnv.logContains("setting target filename as: other.mov"));
            compare(wall.devices[0], ["198.51.100.20", "other.mov", "198.51.100.20"]);
            Shell.click(tc, page, "wallSlaveButton");
            compare(page.mode, "slave");
            compare(wall.devicesCount, 0);
            compare(Shell.child(tc, page, "wallList").visible, false);

            // Leaving the menu in master mode initializes the wall.
            Shell.click(tc, page, "wallMasterButton");
            var before = page.broadcastCount;
            root.exitUI();
            compare(page.broadcastCount, before + 1);
            set("wallMode", "off");
            set("wallModeEnabled", "false");
        }

        // A video chosen for a unit goes out as one field of one line: a name
        // that holds the field separator or a line break is refused with a
        // message (the unit keeps its video, nothing is sent); a plain name
        // goes out whole.
        function test_wallVideoNames_data() {
            return [
                { tag: "semicolon", name: "Summer;Promo.mp4", refused: true },
                { tag: "line feed", name: "Summer\n198.51.100.7;Promo.mp4", refused: true },
                { tag: "carriage return", name: "Summer\rPromo.mp4", refused: true },
                { tag: "plain", name: "Summer Promo.mp4", refused: false }
            ];
        }

        function test_wallVideoNames(data) {
            set("wallModeEnabled", "true");
            set("wallMode", "master");
            verify(testEnv.catchWallDatagrams());
            try {
                var page = open("4242", "menu_videoWall", "videoWall");
                var wall = Shell.child(tc, page, "wallController");
                wall.clearWalls();
                wall.updateWall("198.51.100.20", "clip.mp4");
                wall.updateWall("198.51.100.7", "");
                tryCompare(wall, "devicesCount", 2);
                wall.devicesChanged();
                Shell.click(tc, page, "wallRow_198.51.100.20");
                var chooser = Shell.child(tc, page, "wallVideoChooser");
                verify(chooser.visible);
                chooser.visible = false;
                testEnv.takeWallDatagrams();
                page.videoChosen(TIDEWELL_LOCATION_VIDEOS_SHARED + data.name);
                var paths = testEnv.takeWallDatagrams().filter(function (d) {
                    return d.indexOf("wall-set-video-path") === 0;
                });
                if (data.refused) {
                    compare(paths, [], "no video path goes out");
                    compare(wall.devices[0], ["198.51.100.20", "clip.mp4", "198.51.100.20"], "the unit keeps its video");
                    compare(wall.devices[1], ["198.51.100.7", "", "198.51.100.7"]);
                    verify(popUp().shown);
                    verify(popUp().message.indexOf("cannot be sent to the wall") >= 0, popUp().message);
                } else {
                    compare(paths.length, 5);
                    compare(paths[0], "wall-set-video-path\n198.51.100.20;" + data.name);
                    compare(wall.devices[0], ["198.51.100.20", data.name, "198.51.100.20"]);
                }
            } finally {
                testEnv.takeWallDatagrams();
                root.exitUI();
                set("wallMode", "off");
                set("wallModeEnabled", "false");
            }
        }

        // The video chooser of a wall unit, open when the page closes by its
        // own Back (beside the chooser) or by a return to the login: the
        // page opens again without it, so that no choice goes to that unit
        // unasked.
        function test_wallChooserClosesWithThePage_data() {
            return [{ tag: "Back", way: "back" }, { tag: "exitUI", way: "exitUI" }];
        }

        function test_wallChooserClosesWithThePage(data) {
            set("wallModeEnabled", "true");
            set("wallMode", "master");
            try {
                var page = open("4242", "menu_videoWall", "videoWall");
                var wall = Shell.child(tc, page, "wallController");
                wall.updateWall("198.51.100.20", "clip.mp4");
                tryCompare(wall, "devicesCount", 1);
                wall.devicesChanged();
                Shell.click(tc, page, "wallRow_198.51.100.20");
                var chooser = Shell.child(tc, page, "wallVideoChooser");
                verify(chooser.visible, "the chooser opens");
                if (data.way === "back")
                    Shell.click(tc, page, "backButton");
                else
                    root.exitUI();
                verify(!page.showMenu, "the page stays open");
                if (data.way === "exitUI")
                    Shell.login(tc, root, "4242");
                Shell.openFromMenu(tc, root, "menu_videoWall", page);
                verify(!chooser.visible, "the chooser shows again with the page");
            } finally {
                var left = findChild(root, "wallVideoChooser");
                if (left)
                    left.visible = false;
                root.exitUI();
                set("wallMode", "off");
                set("wallModeEnabled", "false");
            }
        }
    }
}
