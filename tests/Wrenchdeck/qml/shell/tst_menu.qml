import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The service menu: which buttons show on each system type at each level,
// the model pages, the update button and the automatic update, page slide
// and title, the return to the login with pages open (the frame's size, what
// the pages started ends, their field keyboards end), the field keyboards
// ending with a page's own way back, the buttons that start programs, the
// capture button, the initial customisation and a language picked at run
// time.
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
    SignalSpy { id: wrenchdeckSpy; target: event; signalName: "showWrenchdeck" }

    // Fires once, some time after it is started; what a closed page would
    // have done by then has shown.
    Timer { id: laterTimer; repeat: false }
    SignalSpy { id: laterSpy; target: laterTimer; signalName: "triggered" }
    // The Cancel of a field keyboard.
    SignalSpy { id: cancelSpy; signalName: "cancel" }

    TestCase {
        id: tc
        name: "Menu"
        when: windowShown

        readonly property int oskan: 1
        readonly property int zemlo: 2
        readonly property int gateway: 3
        readonly property int unknown: 0
        readonly property var passwords: ({ 1: "111", 2: "222", 3: "333", 10: "4242" })

        // The buttons: the system types they belong on ("all" or a list),
        // the least level and what they do below it ("out" or "blank").
        readonly property var buttons: [
            ["menu_about", "all", 0, "out"],
            ["menu_manuals", [2, 1], 0, "out"],
            ["menu_soldOut", [1], 0, "out"],
            ["menu_cleaningLockout", "all", 0, "out"],
            ["menu_systemMessages", [0, 1, 2], 1, "out"],
            ["menu_versions", "all", 0, "out"],
            ["menu_passwordChange", "all", 1, "out"],
            ["menu_ejectThumbDrive", "all", 1, "out"],
            ["menu_wifiSetup", [0, 1, 2], 3, "out"],
            ["menu_networkSetup", [3], 3, "out"],
            ["menu_systemSettings", "all", 2, "blank"],
            ["menu_salesData", [1], 2, "blank"],
            ["menu_softwareUpdate", "all", 2, "blank"],
            ["menu_videoWall", [], 10, "out"],
            ["menu_playlist", [2, 1], 2, "blank"],
            ["menu_coverflowOrder", [1], 2, "blank"],
            ["menu_syrupShutoff", [1], 2, "blank"],
            ["menu_flavorCombos", [1], 2, "blank"],
            ["menu_iotConfig", "all", 3, "blank"],
            ["menu_brandMapping", [2, 3], 1, "out"],
            ["menu_controllerSystem", [2], 10, "out"],
            ["menu_backupRestore", "all", 3, "blank"],
            ["menu_shutdown", "all", 1, "blank"],
            ["menu_valveFlush", [1], 3, "blank"],
            ["menu_touchscreenCalibration", [2, 1], 3, "blank"],
            ["menu_softwareUpdateAvailable", [], 2, "blank"],
            ["menu_troubleShooting", "all", 3, "blank"],
            ["menu_systemAdmin", "all", 10, "blank"],
            ["menu_drawCapacity", [1], 10, "blank"],
            ["menu_cableTest", [2], 0, "out"],
            ["menu_logOut", "all", 0, "out"]
        ]

        function menu() { return Shell.child(tc, root, "serviceMenu"); }

        function expected(button, type, level) {
            var onType = button[1] === "all" || button[1].indexOf(type) >= 0;
            if (!onType)
                return "out";
            // The set-up is customised: no cable test at the engineering level.
            if (button[0] === "menu_cableTest" && level >= 10)
                return "out";
            return level >= button[2] ? "shown" : button[3];
        }

        function shownAs(entry) {
            if (!entry.inGrid)
                return "out";
            return entry.active ? "shown" : "blank";
        }

        function remakeRoot(type) {
            if (root) {
                root.exitUI();
                root.destroy();
                root = null;
                wait(0);
            }
            systemConfig.systemType = type;
            // The gateway's small screen: a service area of 800 by 480.
            systemConfig.serviceWidth = type === gateway ? 800 : 1920;
            systemConfig.serviceHeight = type === gateway ? 480 : 1080;
            root = Shell.makeRoot(tc, top);
        }

        function initTestCase() {
            qenTableDictionary.setDictionaryValue("passwordLevel1", "111");
            qenTableDictionary.setDictionaryValue("passwordLevel2", "222");
            qenTableDictionary.setDictionaryValue("passwordLevel3", "333");
            qenTableDictionary.setDictionaryValue("wallModeEnabled", "false");
            remakeRoot(oskan);
        }

        function cleanupTestCase() {
            systemConfig.systemType = oskan;
            systemConfig.serviceWidth = 1920;
            systemConfig.serviceHeight = 1080;
        }

        function init() {
            if (systemConfig.systemType !== oskan || root === null)
                remakeRoot(oskan);
            root.exitUI();
            pourdeckSpy.clear();
            wrenchdeckSpy.clear();
            testEnv.clearCalls();
            testEnv.clearLog();
        }

        function test_visibility_data() {
            var rows = [];
            var types = [[oskan, "OSKAN"], [zemlo, "ZEMLO"], [gateway, "ZEMLOGATEWAY"], [unknown, "UNKNOWN"]];
            for (var t = 0; t < types.length; ++t)
                rows.push({ tag: types[t][1], type: types[t][0] });
            return rows;
        }

        function test_visibility(data) {
            remakeRoot(data.type);
            // The model pages: the gateway's network and brand-mapping pages,
            // the Zemlo's five controller pages.
            compare(menu().networkSetup !== null, data.type === gateway);
            compare(menu().zemloBrandMapping !== null, data.type === zemlo || data.type === gateway);
            compare(menu().zemloSystem !== null, data.type === zemlo);
            compare(menu().zemloSystemStatus !== null, data.type === zemlo);
            compare(menu().zemloConfig !== null, data.type === zemlo);
            compare(menu().zemloCableTest !== null, data.type === zemlo);
            var levels = [1, 2, 3, 10];
            for (var l = 0; l < levels.length; ++l) {
                var level = levels[l];
                Shell.login(tc, root, passwords[level]);
                compare(menu().privilege, level);
                for (var b = 0; b < buttons.length; ++b) {
                    var entry = Shell.child(tc, menu(), buttons[b][0]);
                    compare(shownAs(entry), expected(buttons[b], data.type, level),
                            buttons[b][0] + " at level " + level);
                }
                if ((data.type === oskan && (level === 1 || level === 10))
                        || (data.type === gateway && level === 10)) {
                    tryCompare(menu(), "x", 0);
                    testEnv.saveScreenshot(root, "menu_level" + level + (data.type === gateway ? "_gateway" : ""));
                }
                root.exitUI();
            }
        }

        function test_videoWallButton() {
            qenTableDictionary.setDictionaryValue("wallModeEnabled", "true");
            Shell.login(tc, root, "4242");
            compare(shownAs(Shell.child(tc, menu(), "menu_videoWall")), "shown");
            root.exitUI();
            Shell.login(tc, root, "333");
            compare(shownAs(Shell.child(tc, menu(), "menu_videoWall")), "out");
            qenTableDictionary.setDictionaryValue("wallModeEnabled", "false");
        }

        function test_cableTestRule_data() {
            return [
                { tag: "customised, engineering", customized: "true", password: "4242", shown: false },
                { tag: "customised, technician", customized: "true", password: "333", shown: true },
                { tag: "not customised, engineering", customized: "FALSE", password: "4242", shown: true },
                { tag: "customised in capitals, engineering", customized: "TRUE", password: "4242", shown: false }
            ];
        }

        function test_cableTestRule(data) {
            // Any page stands for the cable-test page here.
            menu().zemloCableTest = Shell.child(tc, root, "troubleShooting");
            qenTableDictionary.setDictionaryValue("setupCustomized", data.customized);
            Shell.login(tc, root, data.password);
            compare(shownAs(Shell.child(tc, menu(), "menu_cableTest")) === "shown", data.shown);
            root.exitUI();
            menu().zemloCableTest = null;
            qenTableDictionary.setDictionaryValue("setupCustomized", "true");
        }

        // A package in the update folder; none with `name` "".
        function layPackage(name) {
            var folder = TIDEWELL_LOCATION_SOFTWARE_UPDATE;
            var files = qenFileHelper.getAllInFolder(folder);
            for (var i = 0; i < files.length; ++i)
                verify(testEnv.removeFile(folder + files[i]));
            if (name !== "")
                verify(testEnv.writeFile(folder + name, 64));
        }

        function test_updateAvailableButton() {
            var newSoftware = Shell.child(tc, root, "newSoftware");
            layPackage("quenwick-1.04.00.tar.gz");
            Shell.login(tc, root, "111");
            verify(newSoftware.newSoftwareAvail, "checked when the menu shows");
            compare(shownAs(Shell.child(tc, menu(), "menu_softwareUpdateAvailable")), "out");
            root.exitUI();
            Shell.login(tc, root, "222");
            var entry = Shell.child(tc, menu(), "menu_softwareUpdateAvailable");
            compare(shownAs(entry), "shown");
            compare(String(entry.textColor), "#ff3030");
            tryCompare(menu(), "x", 0);
            mouseClick(entry);
            tryCompare(newSoftware, "x", 0);
            compare(root.title, "Software Update");
            compare(Shell.child(tc, newSoftware, "updateText").text,
                    "A new software update is available to install\n1.04.00");
            verify(testEnv.logContains("Software update ready: " + TIDEWELL_LOCATION_SOFTWARE_UPDATE + "quenwick-1.04.00.tar.gz"));
            root.exitUI();
            // No package: no button, also for the manager.
            layPackage("");
            Shell.login(tc, root, "222");
            verify(!newSoftware.newSoftwareAvail);
            compare(shownAs(Shell.child(tc, menu(), "menu_softwareUpdateAvailable")), "out");
        }

        function test_automaticUpdateWithoutNewSoftware() {
            layPackage("");
            autoUpdater.startUpdate();
            compare(testEnv.calls("quenco"), []);
            compare(wrenchdeckSpy.count, 0);
            compare(pourdeckSpy.count, 0);
            var log = testEnv.log().join("\n");
            verify(log.indexOf("Rebooter disabled") < log.indexOf("Rebooter enabled"), log);
            verify(log.indexOf("AutoUpdater disabled") < log.lastIndexOf("AutoUpdater enabled"), log);
        }

        function test_automaticUpdate() {
            var newSoftware = Shell.child(tc, root, "newSoftware");
            newSoftware.installWait = 0;
            newSoftware.messageWait = 0;
            layPackage("quenwick-1.04.00.tar.gz");
            // The pour program hears the hand-over on the bus.
            verify(testEnv.startPeer(["--own", "pourdeck"]));
            autoUpdater.startUpdate();
            compare(wrenchdeckSpy.count, 1, "the service program comes to the front first");
            compare(testEnv.peerWaitFor("signal showWrenchdeck", 5000), "signal showWrenchdeck");
            testEnv.stopPeer();
            compare(testEnv.calls("quenco"), ["import " + TIDEWELL_LOCATION_SOFTWARE_UPDATE + "quenwick-1.04.00.tar.gz",
                                              "install 1.04.00"]);
            compare(qenFileHelper.getAllInFolder(TIDEWELL_LOCATION_SOFTWARE_UPDATE), []);
            verify(!newSoftware.newSoftwareAvail);
            // Restarted by the reboot when one is due, else by the script.
            if (rebooter.isRebootValid()) {
                compare(testEnv.calls("reboot"), [""]);
            } else {
                compare(testEnv.calls("restart"), ["OK"]);
                compare(testEnv.calls("reboot"), []);
            }
            // ... and leaves again.
            compare(pourdeckSpy.count, 1);
            compare(menu().privilege, 0);
            verify(testEnv.logContains("Rebooter enabled"));
            Shell.child(tc, root, "msgPopUp").hideMessage();
            newSoftware.installWait = 10;
            newSoftware.messageWait = 5;
        }

        function test_pageSlideAndTitle() {
            Shell.login(tc, root, "111");
            tryCompare(menu(), "x", 0);
            var page = Shell.child(tc, root, "versionsPage");
            verify(!page.visible);
            Shell.click(tc, menu(), "menu_versions");
            compare(root.title, "Versions");
            compare(Shell.child(tc, root, "titleText").text, "Versions");
            wait(60);
            verify(page.x < 0 && page.x > page.hiddenMenuXPos, "sliding in at " + page.x);
            tryCompare(page, "x", 0);
            tryCompare(menu(), "visible", false);
            // Log out and WiFi go with the menu.
            verify(!Shell.child(tc, menu(), "menu_logOut").visible);
            Shell.click(tc, page, "backButton");
            compare(root.title, "Service UI");
            tryCompare(menu(), "x", 0);
            tryCompare(page, "visible", false);
            verify(Shell.child(tc, menu(), "menu_logOut").visible);
        }

        function test_everyPageOpensAndCloses() {
            // Every page that the menu opens, at the engineering level.
            qenTableDictionary.setDictionaryValue("wallModeEnabled", "true");
            Shell.login(tc, root, "4242");
            var opened = 0;
            for (var b = 0; b < buttons.length; ++b) {
                var name = buttons[b][0];
                if (["menu_ejectThumbDrive", "menu_wifiSetup", "menu_touchscreenCalibration", "menu_logOut"].indexOf(name) >= 0)
                    continue;
                var entry = Shell.child(tc, menu(), name);
                if (shownAs(entry) !== "shown")
                    continue;
                tryCompare(menu(), "x", 0);
                mouseClick(entry);
                verify(!menu().showMenu, name + " opened no page");
                compare(root.title === "Service UI", false, name);
                wait(300);
                // Leave through the page's own way back.
                var frame = Shell.child(tc, root, "mainMenuBackgound");
                var pages = frame.children;
                var page = null;
                for (var i = 0; i < pages.length; ++i) {
                    if (pages[i] !== menu() && pages[i].showMenu === true)
                        page = pages[i];
                }
                verify(page !== null, name);
                page.exitMenu();
                verify(menu().showMenu);
                ++opened;
            }
            verify(opened >= 20, "opened " + opened);
            qenTableDictionary.setDictionaryValue("wallModeEnabled", "false");
        }

        // The pages that resize the frame while they show, each sent back to
        // the login by the video player: the page is closed and the frame
        // has its own size, the next time as the first.
        function test_returnToLoginGivesTheFrameBack_data() {
            return [
                { tag: "SoldOut", button: "menu_soldOut", page: "soldOut" },
                { tag: "FlavorCombos", button: "menu_flavorCombos", page: "flavorCombos" },
                { tag: "Manuals", button: "menu_manuals", page: "manualViewer" },
                { tag: "SalesData", button: "menu_salesData", page: "salesData" },
                { tag: "IoTAdmin", button: "menu_iotConfig", page: "iotConfig" },
                { tag: "BackupRestore", button: "menu_backupRestore", page: "backupRestore" }
            ];
        }

        function test_returnToLoginGivesTheFrameBack(data) {
            var frame = Shell.child(tc, root, "mainMenuBackgound");
            var page = Shell.child(tc, root, data.page);
            var own = [frame.width, frame.height];
            var opened = null;
            for (var round = 0; round < 2; ++round) {
                Shell.login(tc, root, "4242");
                Shell.openFromMenu(tc, root, data.button, page);
                var size = [frame.width, frame.height];
                verify(size[0] !== own[0] || size[1] !== own[1], "the page resized the frame");
                if (opened !== null)
                    compare(size, opened);
                opened = size;
                Shell.videoPlayerCallsUp(tc, root);
                verify(!page.showMenu);
                compare([frame.width, frame.height], own);
                Shell.child(tc, root, "keyboard").hideKeyboard();
            }
        }

        // A row of each case for each way back to the login; the case's tag
        // is its kind.
        function rowsForEachWay(cases) {
            var rows = [];
            var ways = ["videoPlayer", "exitUI"];
            for (var w = 0; w < ways.length; ++w) {
                for (var i = 0; i < cases.length; ++i) {
                    var row = { tag: cases[i].tag + ", " + ways[w], way: ways[w] };
                    for (var key in cases[i])
                        row[key === "tag" ? "kind" : key] = cases[i][key];
                    rows.push(row);
                }
            }
            return rows;
        }

        // The pages that start something that would go on without the
        // technician (the draw-capacity pours, a file chooser over the root
        // page or over the page itself, the media importer, a load or an
        // export that waits for its message), each sent back to the login
        // while it runs: by the video player (showWrenchdeck on the bus) and
        // by exitUI (the log out, the password keyboard's cancel and its idle
        // time-out). What the page started ends with it.
        function test_returnToLoginEndsWhatThePageStarted_data() {
            var pages = [
                { tag: "DrawCapacity", button: "menu_drawCapacity", page: "drawCapacityTest" },
                { tag: "BackupRestore", button: "menu_backupRestore", page: "backupRestore" },
                { tag: "PlaylistImporter", button: "menu_playlist", page: "playlist" },
                { tag: "SalesDataLoad", button: "menu_salesData", page: "salesData" },
                { tag: "SalesDataExport", button: "menu_salesData", page: "salesData" },
                { tag: "FlavorCombosChooser", button: "menu_flavorCombos", page: "flavorCombos" },
                { tag: "IoTChooser", button: "menu_iotConfig", page: "iotConfig" }
            ];
            return rowsForEachWay(pages);
        }

        // The draw-capacity pours come this often under test.
        readonly property int pourInterval: 200

        // Starts the page's activity; what the check after the return needs.
        function startActivity(kind, page) {
            if (kind === "DrawCapacity") {
                var timer = Shell.child(tc, page, "pourTimer");
                timer.interval = pourInterval;
                Shell.click(tc, page, "startButton");
                verify(testEnv.peerWaitFor("call uiMFVPour", 5000) !== "", "the first pour");
                verify(testEnv.peerWaitFor("call uiMFVPour", 5000) !== "", "a pour of the timer");
                return timer;
            }
            if (kind === "BackupRestore") {
                Shell.click(tc, page, "loadButton");
                var chooser = Shell.child(tc, root, "configChooser");
                verify(chooser.visible);
                return chooser;
            }
            if (kind === "FlavorCombosChooser" || kind === "IoTChooser") {
                Shell.click(tc, page, kind === "IoTChooser" ? "loadFeedButton" : "loadButton");
                var own = chooserIn(page);
                verify(own !== null && own.visible);
                return own;
            }
            if (kind === "PlaylistImporter") {
                Shell.click(tc, page, "playlistEdit0");
                var edit = Shell.child(tc, root, "playlistEdit");
                tryCompare(edit, "x", 0);
                Shell.click(tc, edit, "importButton");
                tryVerify(function() { return findChild(root, "importerBack") !== null; }, 3000);
                return edit;
            }
            if (kind === "SalesDataLoad") {
                var load = Shell.child(tc, page, "loadTimer");
                // Long enough not to end by itself within the test.
                load.interval = 600000;
                Shell.click(tc, page, "byChart");
                verify(load.running);
                compare(Shell.child(tc, root, "msgPopUp").message, "Loading statistics...");
                return load;
            }
            // SalesDataExport: asked for, waiting for its message to show.
            page.openExport();
            var exportPage = page.exportPage;
            tryCompare(exportPage, "x", 0);
            var exportTimer = Shell.child(tc, exportPage, "exportTimer");
            exportTimer.interval = 600000;
            exportPage.startExport();
            verify(exportTimer.running);
            compare(Shell.child(tc, root, "msgPopUp").message, "Exporting data...");
            return exportTimer;
        }

        // The file chooser that a page opened over itself, null when none.
        function chooserIn(page) {
            var item = findChild(page, "chooserSelect");
            while (item && item.parent !== page)
                item = item.parent;
            return item;
        }

        // No message of the closed page over the login.
        function verifyNoMessage(text) {
            var popUp = Shell.child(tc, root, "msgPopUp");
            verify(!(popUp.shown && popUp.message === text), "\"" + text + "\" stays over the login");
        }

        function checkEnded(kind, page, started) {
            if (kind === "DrawCapacity") {
                // Pours made before the return, then none over more than two
                // of the timer's periods.
                verify(testEnv.peerCount("call uiMFVPour") >= 0);
                laterSpy.clear();
                laterTimer.interval = pourInterval * 5 / 2;
                laterTimer.start();
                tryCompare(laterSpy, "count", 1, 10000);
                compare(testEnv.peerCount("call uiMFVPour"), 0, "pours after the return to the login");
                verify(!started.running, "the pour timer runs on");
                // The history stays.
                verify(page.history.length >= 2);
            } else if (kind === "BackupRestore") {
                compare(page.fileChooser, null);
                tryVerify(function() { return findChild(root, "configChooser") === null; }, 3000,
                          "the chooser stays over the login");
            } else if (kind === "FlavorCombosChooser" || kind === "IoTChooser") {
                // Hidden with the page, it would show again over it at the
                // next opening.
                tryVerify(function() { return chooserIn(page) === null; }, 3000,
                          "the chooser stays in the closed page");
                compare(page.fileChooser, null);
            } else if (kind === "PlaylistImporter") {
                verify(!started.showMenu);
                tryVerify(function() { return findChild(root, "importerBack") === null; }, 3000,
                          "the importer stays over the login");
                compare(started.importer, null);
            } else if (kind === "SalesDataLoad") {
                verify(!started.running, "the load waits on");
                compare(page.chartPage, null);
                verifyNoMessage("Loading statistics...");
            } else {
                compare(page.exportPage, null);
                verifyNoMessage("Exporting data...");
            }
        }

        function test_returnToLoginEndsWhatThePageStarted(data) {
            var page = Shell.child(tc, root, data.page);
            var timer = data.kind === "DrawCapacity" ? Shell.child(tc, page, "pourTimer") : null;
            var load = data.kind === "SalesDataLoad" ? Shell.child(tc, page, "loadTimer") : null;
            // The video player and the hardware manager in one peer; the
            // first name is the one its signals come from.
            verify(testEnv.startPeer(["--own", "reelcast", "--own", "valvekeep"]));
            try {
                Shell.login(tc, root, "4242");
                Shell.openFromMenu(tc, root, data.button, page);
                var started = startActivity(data.kind, page);
                Shell.forceReturn(tc, root, data.way);
                verify(!page.showMenu);
                checkEnded(data.kind, page, started);
            } finally {
                testEnv.stopPeer();
                if (timer) {
                    timer.stop();
                    timer.interval = Qt.binding(function() { return (page.pourSeconds + page.kind.rest) * 1000; });
                }
                if (load) {
                    load.stop();
                    load.interval = 1000;
                }
                // Nothing left over the root page for the next case.
                var chooser = findChild(root, "configChooser");
                if (chooser)
                    chooser.destroy();
                var importerBack = findChild(root, "importerBack");
                if (importerBack)
                    importerBack.parent.destroy();
                var own = chooserIn(page);
                if (own)
                    own.destroy();
                tryVerify(function() {
                    return findChild(root, "configChooser") === null && findChild(root, "importerBack") === null
                        && chooserIn(page) === null;
                }, 3000);
                Shell.child(tc, root, "msgPopUp").hideMessage();
                Shell.child(tc, root, "keyboard").hideKeyboard();
            }
        }

        // The pages whose fields open the field keyboard (kb2) or the keypad,
        // each sent back to the login with it open and an edit begun: by the
        // video player and by exitUI. The keyboard ends as its Cancel key
        // ends it, only the password keyboard shows at the login, and the
        // password typed there logs in: it reaches neither the closed page's
        // field nor, from the About page, the stored e-box serial number.
        function test_returnToLoginEndsTheFieldKeyboards_data() {
            return rowsForEachWay(fieldPages());
        }

        // The pages with a field keyboard: the keyboard, how the field is
        // reached (openField) and the page's own way back.
        function fieldPages() {
            return [
                { tag: "About", type: oskan, keyboard: "kb2", back: "backButton" },
                { tag: "IoTAdmin", type: oskan, keyboard: "kb2", back: "backButton",
                  button: "menu_iotConfig", page: "iotConfig", field: "feedUrlField" },
                { tag: "ManufactureRegistration", type: gateway, keyboard: "kb2", back: "cancelButton" },
                { tag: "PasswordChange", type: oskan, keyboard: "keypad", back: "backButton",
                  button: "menu_passwordChange", page: "passwordChange", field: "technicianField" },
                { tag: "PlayListEdit", type: oskan, keyboard: "kb2", back: "cancelButton" },
                { tag: "SystemOptions", type: oskan, keyboard: "keypad", back: "backButton",
                  button: "menu_systemSettings", page: "systemOptions", field: "cupOzField" }
            ];
        }

        function tapField(page, name) {
            var field = Shell.child(tc, page, name);
            Shell.waitLaidOut(tc, field);
            verify(field.visible, name + " is not shown");
            mouseClick(Shell.child(tc, field, "inputBox"));
            return field;
        }

        // Opens the case's page and taps its field; the page, and what a
        // result of the keyboard would change.
        function openField(data) {
            if (data.field !== undefined) {
                var page = Shell.child(tc, root, data.page);
                Shell.openFromMenu(tc, root, data.button, page);
                var field = tapField(page, data.field);
                return { page: page, value: function() { return field.text; } };
            }
            if (data.kind === "PlayListEdit") {
                var playlist = Shell.child(tc, root, "playlist");
                Shell.openFromMenu(tc, root, "menu_playlist", playlist);
                Shell.click(tc, playlist, "playlistEdit1");
                var edit = Shell.child(tc, root, "playlistEdit");
                tryCompare(edit, "x", 0);
                var name = tapField(edit, "nameField");
                return { page: edit, value: function() { return name.text; } };
            }
            var about = Shell.child(tc, root, "about");
            Shell.openFromMenu(tc, root, "menu_about", about);
            if (data.kind === "ManufactureRegistration") {
                mouseDoubleClickSequence(Shell.child(tc, about, "registrationCorner"), 50, 50);
                var registration = Shell.child(tc, root, "manufactureRegistration");
                tryCompare(registration, "x", 0);
                var serial = Shell.child(tc, registration, "serialField");
                Shell.click(tc, registration, "showKeyboardButton");
                return { page: registration, value: function() { return serial.text; } };
            }
            Shell.tapAboutRow(tc, about, "E-Box Serial Number");
            return { page: about, value: function() { return qenTableManufacturerSetup.getValue("eBoxSerialNumber"); } };
        }

        function test_returnToLoginEndsTheFieldKeyboards(data) {
            if (systemConfig.systemType !== data.type)
                remakeRoot(data.type);
            var eBoxSerial = qenTableManufacturerSetup.getValue("eBoxSerialNumber");
            var setupComplete = qenTableManufacturerSetup.getValue("setupComplete");
            verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
            var playlistId = -1;
            if (data.kind === "PlayListEdit") {
                // A playlist whose name can be edited, after the default one.
                verify(qenDatabaseHelper.genericQuery("INSERT INTO playlist VALUES(null, 'Evening', '18:00', '22:00', "
                    + "'true', 'true', 'true', 'true', 'true', 'true', 'true', 0)", []));
                playlistId = Number(qenDatabaseHelper.genericGetColumn("SELECT max(id) FROM playlist"));
            }
            var fieldKeyboard = Shell.child(tc, root, data.keyboard);
            var login = Shell.child(tc, root, "keyboard");
            var popUp = Shell.child(tc, root, "msgPopUp");
            if (data.way === "videoPlayer")
                verify(testEnv.startPeer(["--own", "reelcast"]));
            try {
                Shell.login(tc, root, "4242");
                var opened = openField(data);
                verify(fieldKeyboard.visible, "the field keyboard opens");
                Shell.click(tc, fieldKeyboard, fieldKeyboard.numeric ? "pad_7" : "key_7");
                var before = opened.value();
                cancelSpy.target = fieldKeyboard;
                cancelSpy.clear();
                // The radio-module notice of the next call-up stays with the
                // login keyboard.
                systemConfig.wifiFccId = "QX7731KVA";
                Shell.forceReturn(tc, root, data.way);
                var afterReturn = Shell.shownKeyboards(tc, root);
                if (data.way === "exitUI") {
                    event.loadUI();
                    tryCompare(login, "visible", true);
                }
                var atLogin = Shell.shownKeyboards(tc, root);
                var notice = popUp.shown ? popUp.message : "";
                // The technician logs in on what shows as the password
                // keyboard.
                Shell.typeText(tc, login, "4242");
                Shell.click(tc, login, "key_enter");
                compare(opened.value(), before, "the password typed at the login went to the closed page");
                compare(atLogin, ["keyboard"], "keyboards shown at the login");
                compare(afterReturn, data.way === "videoPlayer" ? ["keyboard"] : [], "keyboards shown after the return");
                compare(cancelSpy.count, 1, "the field keyboard was not cancelled");
                compare(menu().privilege, 10, "the password logged in");
                compare(notice, "This system contains modular transceiver FCC ID QX7731KVA");
                if (data.kind === "ManufactureRegistration")
                    verify(!opened.page.keyboardOpen, "the page still waits for its keyboard");
            } finally {
                if (data.way === "videoPlayer")
                    testEnv.stopPeer();
                systemConfig.wifiFccId = "";
                cancelSpy.target = null;
                ["keyboard", "kb2", "keypad"].forEach(function(name) { Shell.child(tc, root, name).hideKeyboard(); });
                popUp.hideMessage();
                verify(qenTableManufacturerSetup.setValue("eBoxSerialNumber", eBoxSerial));
                verify(qenTableManufacturerSetup.setValue("setupComplete", setupComplete));
                if (playlistId >= 0)
                    verify(qenDatabaseHelper.genericQuery("DELETE FROM playlist WHERE id = ?", [playlistId]));
            }
        }

        // The same pages, each left by its own way back (tapped where the
        // keyboard leaves it free, as a user would) with an edit begun: the
        // keyboard ends as its Cancel key ends it, and neither the closed
        // page's field nor, from the About page, the stored e-box serial
        // number takes what a user types next.
        function test_pageBackEndsTheFieldKeyboard_data() {
            return fieldPages().map(function(row) {
                row.kind = row.tag;
                return row;
            });
        }

        function test_pageBackEndsTheFieldKeyboard(data) {
            if (systemConfig.systemType !== data.type)
                remakeRoot(data.type);
            var eBoxSerial = qenTableManufacturerSetup.getValue("eBoxSerialNumber");
            var setupComplete = qenTableManufacturerSetup.getValue("setupComplete");
            verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
            var playlistId = -1;
            if (data.kind === "PlayListEdit") {
                verify(qenDatabaseHelper.genericQuery("INSERT INTO playlist VALUES(null, 'Evening', '18:00', '22:00', "
                    + "'true', 'true', 'true', 'true', 'true', 'true', 'true', 0)", []));
                playlistId = Number(qenDatabaseHelper.genericGetColumn("SELECT max(id) FROM playlist"));
            }
            var fieldKeyboard = Shell.child(tc, root, data.keyboard);
            // The gateway's own screen, where the registration's way back
            // shows beside the keyboard (on a larger one it lies under it).
            if (data.type === gateway) {
                root.width = 1024;
                root.height = 600;
            }
            try {
                Shell.login(tc, root, "4242");
                var opened = openField(data);
                verify(fieldKeyboard.visible, "the field keyboard opens");
                Shell.click(tc, fieldKeyboard, fieldKeyboard.numeric ? "pad_7" : "key_7");
                var before = opened.value();
                cancelSpy.target = fieldKeyboard;
                cancelSpy.clear();
                Shell.tapUncovered(tc, root, Shell.child(tc, opened.page, data.back));
                verify(!opened.page.showMenu, "the page's way back left it open");
                var afterBack = Shell.shownKeyboards(tc, root);
                // What the user types next, on a keyboard left shown.
                if (fieldKeyboard.visible)
                    Shell.click(tc, fieldKeyboard, fieldKeyboard.numeric ? "pad_enter" : "key_enter");
                compare(opened.value(), before, "the keyboard's entry went to the closed page");
                compare(afterBack, [], "keyboards shown after the page closed");
                compare(cancelSpy.count, 1, "the field keyboard was not cancelled");
                if (data.kind === "ManufactureRegistration")
                    verify(!opened.page.keyboardOpen, "the page still waits for its keyboard");
            } finally {
                root.width = top.width;
                root.height = top.height;
                cancelSpy.target = null;
                ["keyboard", "kb2", "keypad"].forEach(function(name) { Shell.child(tc, root, name).hideKeyboard(); });
                Shell.child(tc, root, "msgPopUp").hideMessage();
                verify(qenTableManufacturerSetup.setValue("eBoxSerialNumber", eBoxSerial));
                verify(qenTableManufacturerSetup.setValue("setupComplete", setupComplete));
                if (playlistId >= 0)
                    verify(qenDatabaseHelper.genericQuery("DELETE FROM playlist WHERE id = ?", [playlistId]));
            }
        }

        // A question open on a page when the program goes back to the login
        // (exitUI): after a new login the page shows without it (Sales
        // Data's would clear the statistics at the next tap).
        function test_returnToLoginClosesTheQuestions_data() {
            return [
                { tag: "SalesData", button: "menu_salesData", page: "salesData",
                  opener: "clearButton", question: "clearDialog" },
                { tag: "FlavorCombos", button: "menu_flavorCombos", page: "flavorCombos",
                  opener: "exportButton", question: "noDrive" },
                { tag: "BackupAndRestore", button: "menu_backupRestore", page: "backupRestore",
                  opener: "backupButton", question: "missingUSB" },
                { tag: "IoTAdmin", button: "menu_iotConfig", page: "iotConfig",
                  opener: "iotBackupButton", question: "missingUSB" },
                // a drop-down list left open is a pop-up of the page too
                { tag: "SystemOptions language", button: "menu_systemSettings", page: "systemOptions",
                  opener: "languageCombo", question: "languageCombo", shown: "dropDownOpen" },
                { tag: "SystemMessages level", button: "menu_systemMessages", page: "systemMessages",
                  opener: "levelFilter", question: "levelFilter", shown: "dropDownOpen" }
            ];
        }

        function test_returnToLoginClosesTheQuestions(data) {
            var page = Shell.child(tc, root, data.page);
            Shell.login(tc, root, "4242");
            Shell.openFromMenu(tc, root, data.button, page);
            var shown = data.shown || "visible";
            Shell.click(tc, page, data.opener);
            verify(Shell.child(tc, page, data.question)[shown], "the question opens");
            root.exitUI();
            Shell.login(tc, root, "4242");
            Shell.openFromMenu(tc, root, data.button, page);
            var question = findChild(page, data.question);
            verify(question === null || !question[shown], "the question shows after the new login");
        }

        function test_programButtons() {
            Shell.login(tc, root, "333");
            tryCompare(menu(), "x", 0);
            Shell.click(tc, menu(), "menu_ejectThumbDrive");
            var popUp = Shell.child(tc, root, "msgPopUp");
            tryCompare(popUp, "message", "OK to remove thumb drive", 10000);
            verify(popUp.shown);
            compare(testEnv.calls("python"), ["./Scripts/umount-thumbdrive.py"]);

            Shell.click(tc, menu(), "menu_wifiSetup");
            var detached = testEnv.calls("start_detached_process.sh");
            compare(detached.length, 2);
            compare(detached[0], "/usr/bin/onboard");
            verify(/\/\.\/Scripts\/console-launch \.\/Scripts\/wifi-setup$/.test(detached[1]), detached[1]);

            Shell.click(tc, menu(), "menu_touchscreenCalibration");
            compare(testEnv.calls("start_zyconfig"), ["OK"]);
            compare(testEnv.calls("tapcalquenwick"), []);
        }

        function test_touchscreenCalibrationOnZemlo() {
            remakeRoot(zemlo);
            Shell.login(tc, root, "333");
            tryCompare(menu(), "x", 0);
            Shell.click(tc, menu(), "menu_touchscreenCalibration");
            compare(testEnv.calls("tapcalquenwick"), ["-topcal", "-bottomcal"]);
            // The Zemlo's deep bezel has a larger challenge corner and its
            // full-screen messages take half the screen.
            compare(Shell.child(tc, root, "challengeCorner").width, 300);
            compare(Shell.child(tc, root, "msgPopUp").fullScreenWidth, root.width / 2);
        }

        function test_fullScreenPopUp() {
            var popUp = Shell.child(tc, root, "msgPopUp");
            popUp.showMessage("Something went wrong", 0, true);
            verify(popUp.shown);
            compare(popUp.fullScreenWidth, root.width - 10);
            wait(2500);
            verify(popUp.shown, "a message of duration 0 stays");
            testEnv.saveScreenshot(root, "popup");
            Shell.click(tc, popUp, "popUpClose");
            verify(!popUp.shown);
            popUp.showMessage("Short message");
            tryCompare(popUp, "shown", false, 3000);
        }

        function test_captureButton() {
            qenTableDictionary.setDictionaryValue("screenshotEnabled", "true");
            Shell.login(tc, root, "111");
            var button = Shell.child(tc, root, "captureButton");
            verify(button.visible);
            var day = new Date();
            var shot = testEnv.root + "/home/quenwick/Pictures/" + root.title + "_" + (day.getMonth() + 1) + "_" + day.getDate() + ".png";
            verify(!testEnv.fileExists(shot));
            mousePress(button);
            verify(!button.visible, "out of the picture");
            mouseRelease(button);
            tryCompare(button, "visible", true, 3000);
            verify(testEnv.fileExists(shot), "the capture is named after the page on show: " + shot);
            qenTableDictionary.setDictionaryValue("screenshotEnabled", "false");
            root.exitUI();
            Shell.login(tc, root, "111");
            verify(!button.visible);
        }

        // A language picked on System Settings and saved by taps: every text
        // shown afterwards, on the menu, its pages and their sub-pages, is in
        // the language picked, without a restart.

        function useLanguage(language) {
            qenTableDictionary.setDictionaryValue("language", language);
            setting.setLanguage(language);
            qenTranslations.languageUpdate();
        }

        // The texts shown under item.
        function shownTexts(item, found) {
            if (!item.visible)
                return found;
            if (typeof item.text === "string" && item.text !== "")
                found.push(item.text);
            for (var i = 0; i < item.children.length; ++i)
                shownTexts(item.children[i], found);
            return found;
        }

        // The menu's buttons shown, by name, with their texts.
        function menuTexts() {
            var texts = {};
            for (var b = 0; b < buttons.length; ++b) {
                var entry = findChild(menu(), buttons[b][0]);
                if (entry !== null && shownAs(entry) === "shown")
                    texts[buttons[b][0]] = entry.text;
            }
            return texts;
        }

        function pickLanguage(language) {
            var options = Shell.child(tc, root, "systemOptions");
            Shell.openFromMenu(tc, root, "menu_systemSettings", options);
            var combo = Shell.child(tc, options, "languageCombo");
            Shell.click(tc, combo, "comboHeader");
            Shell.click(tc, combo, "comboItem_" + ["english", "german", "spanish", "french"].indexOf(language));
            compare(combo.getCurrentValue(), language);
            Shell.click(tc, options, "saveButton");
            compare(qenTableDictionary.getDictionaryValue("language"), language);
            tryCompare(menu(), "x", 0);
            Shell.child(tc, root, "msgPopUp").hideMessage();
        }

        // The texts a language other than English gives, where English has
        // none of them.
        function foreignTexts(language) {
            return testEnv.sqlcipher("SELECT " + language + " FROM translations WHERE " + language
                                     + " NOT IN (SELECT english FROM translations);").split("\n");
        }

        // The texts shown, on the menu and on every page it opens with the
        // pages those open over themselves, that are wrong by isWrong.
        function wrongTextsShown(isWrong) {
            var subPages = { menu_about: ["manufactureRegistration"], menu_systemSettings: ["dateTime", "sleepMode"] };
            var wrong = [];
            var check = function(where, item) {
                var texts = shownTexts(item, []);
                for (var t = 0; t < texts.length; ++t) {
                    if (isWrong(texts[t]) && wrong.indexOf(where + ": " + texts[t]) < 0)
                        wrong.push(where + ": " + texts[t]);
                }
            };
            check("menu", menu());
            var names = Object.keys(menuTexts());
            for (var b = 0; b < names.length; ++b) {
                if (["menu_ejectThumbDrive", "menu_wifiSetup", "menu_touchscreenCalibration", "menu_logOut"].indexOf(names[b]) >= 0)
                    continue;
                tryCompare(menu(), "x", 0);
                mouseClick(Shell.child(tc, menu(), names[b]));
                var page = null;
                var pages = Shell.child(tc, root, "mainMenuBackgound").children;
                for (var i = 0; i < pages.length; ++i) {
                    if (pages[i] !== menu() && pages[i].showMenu === true)
                        page = pages[i];
                }
                verify(page !== null, names[b] + " opened no page");
                tryCompare(page, "x", 0);
                check(names[b], page);
                var subs = subPages[names[b]] || [];
                for (var s = 0; s < subs.length; ++s) {
                    var sub = Shell.child(tc, root, subs[s]);
                    sub.showAsChild(page);
                    tryCompare(sub, "x", 0);
                    check(subs[s], sub);
                    sub.exitMenu();
                    tryCompare(sub, "visible", false);
                }
                page.exitMenu();
            }
            return wrong;
        }

        function test_languagePickedAtRunTime_data() {
            return [
                { tag: "gateway, English to German", type: gateway, from: "english", to: "german" },
                { tag: "oskan, English to German", type: oskan, from: "english", to: "german" },
                { tag: "oskan, French to English", type: oskan, from: "french", to: "english" },
                { tag: "zemlo, French to English", type: zemlo, from: "french", to: "english" },
                { tag: "gateway, French to English", type: gateway, from: "french", to: "english" }
            ];
        }

        function test_languagePickedAtRunTime(data) {
            useLanguage(data.from);
            try {
                remakeRoot(data.type);
                Shell.login(tc, root, "4242");
                tryCompare(menu(), "x", 0);
                var before = menuTexts();
                pickLanguage(data.to);
                if (data.to === "english") {
                    var foreign = foreignTexts(data.from);
                    var mark = { french: "(F)", german: "(G)", spanish: "(S)" }[data.from];
                    compare(wrongTextsShown(function(t) { return foreign.indexOf(t) >= 0 || t.indexOf(mark) >= 0; }), []);
                } else {
                    // Started in English: the menu's texts were the keys.
                    var after = menuTexts();
                    var stale = [];
                    for (var name in before) {
                        if (after[name] !== qenTranslations.lookUp(before[name]))
                            stale.push(name + ": " + after[name]);
                    }
                    compare(stale, []);
                    // No page shows a text the table lacks in the language.
                    compare(wrongTextsShown(function(t) { return t.indexOf("(G)") >= 0; }), []);
                }
            } finally {
                useLanguage("english");
                remakeRoot(oskan);
            }
        }

        function test_initialCustomisation() {
            qenTableDictionary.setDictionaryValue("setupCustomized", "false");
            try {
                remakeRoot(oskan);
                var customize = Shell.child(tc, root, "initialCustomize");
                verify(customize.visible);
                verify(root.onLoad);
                verify(!Shell.child(tc, root, "tapArea").enabled, "a tap does not call the menu up");
                compare(testEnv.calls("sudo"), [], "the service lock stays while customising");
                testEnv.saveScreenshot(root, "customize");
                testEnv.clearLog();
                Shell.click(tc, customize, "skipButton");
                verify(!customize.visible);
                verify(!root.onLoad);
                verify(Shell.child(tc, root, "tapArea").enabled);
                // The removal runs beside the screen: its end is logged.
                tryVerify(function() { return testEnv.logContains("Delete /tmp/service.lock"); }, 20000,
                          "the set-up is over");
                compare(testEnv.calls("sudo").length, 1);
                qenTableDictionary.setDictionaryValue("setupCustomized", "true");
                testEnv.clearLog();
                remakeRoot(oskan);
                verify(!Shell.child(tc, root, "initialCustomize").visible);
                tryVerify(function() { return testEnv.logContains("Delete /tmp/service.lock"); }, 20000);
                compare(testEnv.calls("sudo").length, 2);
            } finally {
                // A failed row leaves the next ones a unit that is set up.
                qenTableDictionary.setDictionaryValue("setupCustomized", "true");
            }
        }
    }
}
