import QtQuick 2.15
import QtTest 1.15
import "../shell/shell.js" as Shell

// The controller pages of the Zemlo model on the simulated board: opened from
// the menu at their levels only, brand mapping with awkward file names and a
// missing image, the demonstration mode, the configuration, the status page
// following the board, barrel functions reaching the board as key presses,
// the pages without a controller, and the cable test with null-modem pairs.
// The test functions run in the order of their names; the last ones unplug
// the board.
Item {
    id: top
    width: 1920
    height: 1080

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    SignalSpy { id: zemloStateSpy; target: event; signalName: "zemloState" }
    SignalSpy { id: demoModeSpy; target: event; signalName: "demoMode" }
    SignalSpy { id: connectedSpy; target: zemloCon; signalName: "isConnectedChanged" }

    TestCase {
        id: tc
        name: "ZemloPages"
        when: windowShown

        readonly property var passwords: ({ 1: "111", 2: "222", 3: "333", 10: "4242" })
        readonly property int connectMs: 90000

        function menu() { return Shell.child(tc, root, "serviceMenu"); }

        function shownAs(entry) {
            if (!entry.inGrid)
                return "out";
            return entry.active ? "shown" : "blank";
        }

        function makeRoot(parent, w, h) {
            if (root) {
                root.exitUI();
                // Out of the way at once: it goes only after the next events.
                root.visible = false;
                root.enabled = false;
                root.destroy();
                root = null;
                wait(0);
            }
            systemConfig.serviceWidth = w;
            systemConfig.serviceHeight = h;
            root = Shell.makeRoot(tc, parent);
        }

        function loginAt(level) {
            root.exitUI();
            Shell.login(tc, root, passwords[level]);
            compare(menu().privilege, level);
            tryCompare(menu(), "x", 0);
        }

        function open(buttonName, page) {
            Shell.openFromMenu(tc, root, buttonName, page);
            verify(page.showMenu);
        }

        function openSystem() {
            loginAt(10);
            open("menu_controllerSystem", menu().zemloSystem);
            return menu().zemloSystem;
        }

        function openSub(buttonName, sub) {
            var system = openSystem();
            Shell.click(tc, system, buttonName);
            tryCompare(sub, "x", 0);
            verify(sub.showMenu);
            verify(!system.showMenu);
            return sub;
        }

        function waitConnected() {
            tryCompare(zemloCon, "isConnected", true, connectMs);
        }

        function cell(table, column, row) {
            var rows = table.tableData;
            verify(rows.length > row, "row " + row + " of " + rows.length);
            return String(rows[row][column]);
        }

        function args(spy, i) {
            verify(spy.count > i, spy.signalName + " " + i);
            return Array.prototype.slice.call(spy.signalArguments[i]);
        }

        function hasRow(rows, wanted) {
            for (var i = 0; i < rows.length; ++i) {
                if (String(rows[i][0]) === wanted[0] && String(rows[i][1]) === wanted[1])
                    return true;
            }
            return false;
        }

        function initTestCase() {
            qenTableDictionary.setDictionaryValue("passwordLevel1", "111");
            qenTableDictionary.setDictionaryValue("passwordLevel2", "222");
            qenTableDictionary.setDictionaryValue("passwordLevel3", "333");
            compare(systemConfig.systemType, 2, "the Zemlo model");
            makeRoot(top, 1920, 1080);
            waitConnected();
            // The controller's configuration has given the barrel count.
            tryCompare(systemConfig, "numBarrels", 4, connectMs);
        }

        function cleanupTestCase() {
            if (root)
                root.exitUI();
        }

        function init() {
            if (root)
                root.exitUI();
        }

        // Each page opens from the menu at its level and not below; the
        // status and configuration pages only from the controller-system page.
        function test_a_levels() {
            verify(menu().zemloBrandMapping !== null);
            verify(menu().zemloSystem !== null);
            verify(menu().zemloSystemStatus !== null);
            verify(menu().zemloConfig !== null);
            verify(menu().zemloCableTest !== null);
            var levels = [1, 2, 3, 10];
            for (var l = 0; l < levels.length; ++l) {
                var level = levels[l];
                loginAt(level);
                compare(shownAs(Shell.child(tc, menu(), "menu_brandMapping")), "shown", "brand mapping at " + level);
                compare(shownAs(Shell.child(tc, menu(), "menu_controllerSystem")), level >= 10 ? "shown" : "out",
                        "controller system at " + level);
                // Customised set-up: the cable test below engineering only.
                compare(shownAs(Shell.child(tc, menu(), "menu_cableTest")), level < 10 ? "shown" : "out",
                        "cable test at " + level);
                open("menu_brandMapping", menu().zemloBrandMapping);
                compare(root.title, "Brand Mapping");
                Shell.click(tc, menu().zemloBrandMapping, "backButton");
                tryCompare(menu(), "x", 0);
                if (level >= 10) {
                    open("menu_controllerSystem", menu().zemloSystem);
                    compare(root.title, "Controller System");
                    Shell.click(tc, menu().zemloSystem, "statusButton");
                    tryCompare(menu().zemloSystemStatus, "x", 0);
                    compare(root.title, "System Status");
                    Shell.click(tc, menu().zemloSystemStatus, "backButton");
                    tryCompare(menu().zemloSystem, "x", 0);
                    compare(root.title, "Controller System");
                    Shell.click(tc, menu().zemloSystem, "configButton");
                    tryCompare(menu().zemloConfig, "x", 0);
                    compare(root.title, "Configuration");
                    Shell.click(tc, menu().zemloConfig, "backButton");
                    tryCompare(menu().zemloSystem, "x", 0);
                    Shell.click(tc, menu().zemloSystem, "backButton");
                    tryCompare(menu(), "x", 0);
                } else {
                    open("menu_cableTest", menu().zemloCableTest);
                    compare(root.title, "Cable Test");
                    Shell.click(tc, menu().zemloCableTest, "backButton");
                    tryCompare(menu(), "x", 0);
                }
                root.exitUI();
            }
        }

        function brandRows() {
            return qenDatabaseHelper.genericGetMapList("SELECT imageName, position FROM brands ORDER BY id");
        }

        // What the pour screen shows on a barrel: its own query.
        function pourCard(barrel) {
            var answer = qenDatabaseHelper.genericGetColumn(
                        "SELECT imageName FROM brands WHERE position LIKE '%" + barrel + "%'");
            return answer === undefined || answer === null ? "" : String(answer);
        }

        function chooseImage(page, barrel, fileName) {
            Shell.click(tc, page, "card_" + barrel);
            var chooser = Shell.child(tc, page, "imageChooser");
            verify(chooser.visible);
            var grid = Shell.child(tc, page, "imageGrid");
            tryVerify(function () { return findChild(grid, "image_" + fileName) !== null; }, 5000,
                      "the chooser lists " + fileName);
            var tile = findChild(grid, "image_" + fileName);
            grid.positionViewAtIndex(0, GridView.Beginning);
            mouseClick(tile);
            verify(!chooser.visible);
        }

        function test_b_brandMapping() {
            var odd = "Crème \"Brûlée\" it's #1.png";
            var oddPath = rig.brandImage(odd, "#d02020");
            var plainPath = rig.brandImage("plain.png", "#20a040");
            verify(oddPath !== "" && plainPath !== "");
            loginAt(1);
            var page = menu().zemloBrandMapping;
            open("menu_brandMapping", page);
            verify(!Shell.child(tc, page, "notConnectedText").visible);
            // Only the barrels the controller has.
            verify(findChild(page, "card_4") !== null);
            verify(findChild(page, "card_5") === null);

            chooseImage(page, 2, odd);
            compare(pourCard(2), oddPath, "read back from the database");
            var card = Shell.child(tc, page, "card_2");
            tryVerify(function () { return card.present; }, 5000);
            var image = findChild(card, "cardImage");
            tryCompare(image, "status", Image.Ready);
            compare(rig.pixel(image, image.width / 2, image.height / 2), "#d02020", "the card shows the image");

            // The same card on barrel 3 too: one row for both.
            chooseImage(page, 3, odd);
            var rows = brandRows();
            var count = 0;
            for (var i = 0; i < rows.length; ++i) {
                if (String(rows[i][0]) === oddPath) {
                    ++count;
                    compare(String(rows[i][1]), "2,3");
                }
            }
            compare(count, 1);
            compare(pourCard(3), oddPath);

            // Another card on barrel 2 takes it out of the first row.
            chooseImage(page, 2, "plain.png");
            compare(pourCard(2), plainPath);
            compare(pourCard(3), oddPath);
            compare(Number(qenDatabaseHelper.genericGetColumn("SELECT count(*) FROM brands WHERE position LIKE '%2%'")), 1);

            // No card on barrel 3: a row left without barrels goes.
            Shell.click(tc, page, "card_3");
            Shell.click(tc, page, "noCardButton");
            compare(pourCard(3), "");
            compare(Number(qenDatabaseHelper.genericGetColumn("SELECT count(*) FROM brands WHERE imageName=?", [oddPath])), 0);
            verify(Shell.child(tc, Shell.child(tc, page, "card_3"), "cardPlaceholder").visible);

            // A missing image file shows a placeholder, not an empty card.
            verify(rig.removeFile(plainPath));
            Shell.click(tc, page, "backButton");
            tryCompare(menu(), "x", 0);
            open("menu_brandMapping", page);
            card = Shell.child(tc, page, "card_2");
            tryVerify(function () { return card.missing; }, 5000);
            var placeholder = Shell.child(tc, card, "cardPlaceholder");
            verify(placeholder.visible);
            compare(placeholder.text, "Image Missing");
            verify(!findChild(card, "cardImage").visible);

            // Put the odd card back on barrel 2 for the screenshots.
            rig.brandImage("plain.png", "#20a040");
            chooseImage(page, 2, odd);
            compare(pourCard(2), oddPath);
        }

        // A new card chosen while the store refuses part of the change: the
        // change is saved whole or not at all, the old card stays and the
        // page says so.
        function test_bb_brandMappingRefused_data() {
            return [
                { tag: "inserts refused, the old card on this barrel alone", refused: "INSERT", positions: "1" },
                { tag: "inserts refused, the old card shared with barrel 2", refused: "INSERT", positions: "1,2" },
                { tag: "updates refused", refused: "UPDATE", positions: "1,2" }
            ];
        }

        function test_bb_brandMappingRefused(data) {
            var kept = rig.brandImage("kept.png", "#2040d0");
            verify(kept !== "" && rig.brandImage("new.png", "#d0a020") !== "");
            verify(qenDatabaseHelper.genericQuery("DELETE FROM brands"));
            verify(qenDatabaseHelper.genericQuery("INSERT INTO brands (imageName, position) VALUES (?, ?)",
                                                  [kept, data.positions]));
            var before = JSON.stringify(brandRows());
            loginAt(1);
            var page = menu().zemloBrandMapping;
            open("menu_brandMapping", page);
            compare(page.cards[0], kept);
            verify(qenDatabaseHelper.genericQuery("CREATE TRIGGER tw_refuse_brands BEFORE " + data.refused
                                                  + " ON brands BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
            try {
                chooseImage(page, 1, "new.png");
            } finally {
                verify(qenDatabaseHelper.genericQuery("DROP TRIGGER IF EXISTS tw_refuse_brands"));
            }
            compare(pourCard(1), kept, "the old card stays");
            compare(JSON.stringify(brandRows()), before, "the store is as it was");
            compare(page.cards[0], kept);
            var error = Shell.child(tc, page, "mappingErrorText");
            verify(error.visible);
            compare(error.text, "The brand mapping could not be saved");
            // Allowed again, the same choice is saved.
            chooseImage(page, 1, "new.png");
            verify(!error.visible);
            compare(pourCard(1), rig.brandImage("new.png", "#d0a020"));
        }

        function test_c_demoMode() {
            waitConnected();
            // The controller's first status comes some seconds after the
            // connection (its follow-up reads go with the polls): once it has
            // been sent, nothing else sends one while the board stays as it is.
            tryVerify(function () { return zemloStateSpy.count > 0; }, connectMs,
                      "the controller's status was sent once connected");
            loginAt(1);
            var page = menu().zemloBrandMapping;
            open("menu_brandMapping", page);
            zemloStateSpy.clear();
            demoModeSpy.clear();
            // System "Stopped" (1), barrel 2 "Cool" (1), the rest "Run" (8).
            Shell.click(tc, page, "demoSystemButton");
            Shell.click(tc, page, "demoBarrelButton_2");
            Shell.click(tc, page, "demoBarrelButton_2");
            compare(zemloStateSpy.count, 0, "nothing is sent while the mode is off");
            Shell.click(tc, page, "demoButton");
            compare(demoModeSpy.count, 1);
            compare(demoModeSpy.signalArguments[0][0], true);
            compare(zemloStateSpy.count, 1);
            compare(args(zemloStateSpy, 0), [1, 8, 1, 8, 8]);
            // A change is sent at once.
            Shell.click(tc, page, "demoBarrelButton_4");
            compare(zemloStateSpy.count, 2);
            compare(args(zemloStateSpy, 1), [1, 8, 1, 8, 0]);
            // The controller's own status stays away while the mode is on.
            wait(500);
            for (var i = 0; i < zemloStateSpy.count; ++i)
                compare(zemloStateSpy.signalArguments[i][0], 1);

            // Leaving the page: off for everything, demo mode off, and the
            // controller's real status again.
            Shell.click(tc, page, "backButton");
            compare(demoModeSpy.count, 2);
            compare(demoModeSpy.signalArguments[1][0], false);
            verify(zemloStateSpy.count >= 3);
            compare(args(zemloStateSpy, 2), [3, 0, 0, 0, 0]);
            tryVerify(function () {
                var last = zemloStateSpy.signalArguments[zemloStateSpy.count - 1];
                return zemloStateSpy.count >= 4 && last[0] === 8;
            }, 10000, "the real status returns");
            verify(!page.demoOn);
            // Log out with the mode on turns it off too.
            open("menu_brandMapping", page);
            Shell.click(tc, page, "demoButton");
            verify(page.demoOn);
            root.exitUI();
            verify(!page.demoOn);
            compare(demoModeSpy.signalArguments[demoModeSpy.count - 1][0], false);
        }

        function test_d_config() {
            waitConnected();
            var page = openSub("configButton", menu().zemloConfig);
            tryVerify(function () { return page.lastRead !== "" && !page.reading; }, 30000, "the configuration was read");
            verify(page.haveConfig);
            var table = Shell.child(tc, page, "configTable");
            compare(cell(table, 1, 0), "4");
            compare(cell(table, 1, 1), "2");
            compare(cell(table, 1, 6), "Celsius");
            compare(cell(table, 1, 8), "24 Hour");
            verify(Shell.child(tc, page, "lastReadText").visible);
            // A second reading while one runs is refused.
            Shell.click(tc, page, "readButton");
            verify(page.reading);
            verify(!page.read());
            tryCompare(page, "reading", false, 30000);
            verify(!page.lastFailed);
        }

        function test_e_statusFollowsTheBoard() {
            waitConnected();
            var page = openSub("statusButton", menu().zemloSystemStatus);
            var system = Shell.child(tc, page, "systemTable");
            var barrels = Shell.child(tc, page, "barrelTable");
            compare(cell(system, 1, 0), "Connected");
            tryCompare(page, "sysRows", page.sysRows);
            tryVerify(function () { return cell(system, 1, 2) === "60 Hz"; }, 15000);
            compare(cell(system, 1, 3), "120 V");
            verify(!Shell.child(tc, page, "notConnectedText").visible);
            compare(barrels.tableColumns.length, 5, "four barrels");

            // One poll cycle (zemloPollInterval, 5 s) brings the board's changes.
            compare(rig.sim("barrel 2 defrost").indexOf("ok"), 0);
            compare(rig.sim("error raise 32").indexOf("ok"), 0);
            tryVerify(function () { return cell(barrels, 2, 0) === "Auto Defrost"; }, 12000, "barrel 2 defrosts");
            tryVerify(function () { return hasRow(page.errorRows, ["Motor Stall", "2"]); }, 12000, "the error shows");
            verify(!Shell.child(tc, page, "noErrorsText").visible);
            compare(rig.sim("error raise 14").indexOf("ok"), 0);
            tryVerify(function () { return hasRow(page.errorRows, ["Low Voltage", "System"]); }, 12000);
            wait(400);
            rig.shot(top, "zemlo_status_errors");

            compare(rig.sim("error clear 32").indexOf("ok"), 0);
            compare(rig.sim("error clear 14").indexOf("ok"), 0);
            compare(rig.sim("barrel 2 cool").indexOf("ok"), 0);
            tryVerify(function () { return page.errorRows.length === 0; }, 12000, "the errors clear");
            tryVerify(function () { return cell(barrels, 2, 0) === "Cool"; }, 12000);
        }

        function test_f_barrelFunctions() {
            waitConnected();
            var page = openSystem();
            rig.setBarrelState(0, 0);
            tryVerify(function () { return page.barrelStates.length === 4 && page.barrelStates[0] === 0; }, 12000,
                      "barrel 1 is off");
            rig.clearKeys();
            Shell.click(tc, page, "fn_0_0_on");
            verify(page.pending !== "");
            var request = Shell.child(tc, page, "requestText");
            verify(request.text.indexOf("Pending") >= 0, request.text);
            verify(!Shell.child(tc, page, "fn_0_1_on").enabled, "no second request while one runs");
            verify(!page.barrelFunction(1, 0, true), "refused");
            tryCompare(page, "pending", "", 60000);
            compare(request.text, "Barrel 1: Barrel On - Done");
            verify(rig.keyPresses().indexOf(64) >= 0, "the on key reached the board: " + rig.keyPresses());
            verify(rig.barrelState(0) !== 0, "barrel 1 is on");
            // A barrel beyond the controller's count is never offered.
            verify(findChild(page, "fn_0_4_on") === null);
            verify(!page.barrelFunction(0, 4, true));

            // A request the board does not answer fails on the page.
            compare(rig.sim("fault ui no-answer 40").indexOf("ok"), 0);
            Shell.click(tc, page, "fn_2_1_on");
            tryCompare(page, "pending", "", 90000);
            verify(!page.resultOk);
            verify(request.text.indexOf("Done") < 0, request.text);
            rig.sim("fault ui none");
            waitConnected();

            // Reset errors is a request of its own.
            Shell.click(tc, page, "resetErrorsButton");
            tryCompare(page, "pending", "", 60000);
            verify(page.resultOk, request.text);
        }

        // Two requests at once, from two pages: each page takes only the
        // result of its own request.
        function test_fa_ownResults_data() {
            return [
                { tag: "barrel on, configuration while pending, an answer missed", way: "barrelThenConfig" },
                { tag: "configuration reading, back, motor calibration stop", way: "configThenStop" }
            ];
        }

        function test_fa_ownResults(data) {
            waitConnected();
            var system = openSystem();
            var config = menu().zemloConfig;
            var request = Shell.child(tc, system, "requestText");
            var readState = Shell.child(tc, config, "readStateText");
            if (data.way === "barrelThenConfig") {
                rig.setBarrelState(0, 0);
                tryVerify(function () { return system.barrelStates.length === 4 && system.barrelStates[0] === 0; },
                          12000, "barrel 1 is off");
                rig.clearKeys();
                Shell.click(tc, system, "fn_0_0_on");
                verify(system.pending !== "");
                // The board misses its answer to the sequence's choice of the
                // screen, well before the key press.
                compare(rig.sim("fault ui no-answer 1 to 25").indexOf("ok"), 0);
                Shell.click(tc, system, "configButton");
                tryCompare(config, "x", 0);
                verify(config.reading);
                tryCompare(system, "pending", "", 60000);
                tryCompare(config, "reading", false, 60000);
                verify(request.text.indexOf("Done") < 0, request.text);
                verify(!system.resultOk);
                compare(rig.barrelState(0), 0, "barrel 1 stays off");
                verify(rig.keyPresses().indexOf(64) < 0, "no on key: " + rig.keyPresses());
                compare(readState.text, "", "the configuration's own read");
                verify(config.haveConfig);
            } else {
                // Slow answers keep the reading going while the technician
                // goes back and stops a calibration.
                compare(rig.sim("fault ui delay 4 500").indexOf("ok"), 0);
                Shell.click(tc, system, "configButton");
                tryCompare(config, "x", 0);
                verify(config.reading);
                Shell.click(tc, config, "backButton");
                tryCompare(system, "x", 0);
                Shell.click(tc, system, "fn_6_0_off");
                tryCompare(system, "pending", "", 60000);
                verify(!system.resultOk, "a calibration is not stopped from here");
                verify(request.text.indexOf("Done") < 0, request.text);
                tryCompare(config, "reading", false, 60000);
                compare(readState.text, "", "the configuration's own read");
                verify(!config.lastFailed);
            }
        }

        // A request that has not reached the board when its port goes away
        // ends as failed and is never carried out on the next connection:
        // it comes while the worker waits to try the board again after a
        // missed answer, the port just pulled and put back.
        function test_fab_lostWithTheConnection_data() {
            return [
                { tag: "barrel on", button: "fn_0_0_on" },
                { tag: "reset errors", button: "resetErrorsButton" }
            ];
        }

        // Whether the board's journal shows the missed answer and the
        // worker's read of the errors that follows every failure.
        function afterMissedAnswer() {
            var lines = rig.sim("journal 20").split("\n");
            for (var i = 0; i < lines.length; ++i) {
                if (lines[i].indexOf("fault=no-answer") < 0)
                    continue;
                for (var j = i + 1; j < lines.length; ++j) {
                    if (/^\s*#\d+ 19/.test(lines[j]))
                        return true;
                }
            }
            return false;
        }

        function test_fab_lostWithTheConnection(data) {
            waitConnected();
            var system = openSystem();
            var request = Shell.child(tc, system, "requestText");
            rig.setBarrelState(0, 0);
            compare(rig.sim("error raise 32").indexOf("ok"), 0);
            tryVerify(function () {
                return system.barrelStates.length === 4 && system.barrelStates[0] === 0
                    && zemloCon.getErrors().indexOf(32) >= 0;
            }, 30000, "barrel 1 off and an active error");
            try {
                rig.clearKeys();
                // A poll of the barrel states goes unanswered.
                compare(rig.sim("fault ui no-answer 1 to 0f").indexOf("ok"), 0);
                tryVerify(afterMissedAnswer, 30000, "the board missed an answer");
                connectedSpy.clear();
                compare(rig.sim("unplug ui").indexOf("ok"), 0);
                compare(rig.sim("plug ui").indexOf("ok"), 0);
                verify(system.connected);
                Shell.click(tc, system, data.button);
                verify(system.pending !== "");
                tryCompare(system, "pending", "", 60000);
                verify(!system.resultOk, request.text);
                verify(request.text.indexOf("Done") < 0, request.text);
                // The worker finds the port gone when it next checks the
                // connection: that may come after the request has failed on
                // the dead port (when its retry time was up before the
                // request came). Whatever it holds then ends with the
                // connection, so the reading waits until the loss was seen
                // and the board is back.
                tryVerify(function () { return connectedSpy.count >= 2 && zemloCon.isConnected; }, connectMs,
                          "the connection seen lost and back");
                // A reading asked now runs after anything still waiting.
                var config = openSub("configButton", menu().zemloConfig);
                tryCompare(config, "reading", false, 60000);
                verify(!config.lastFailed);
                compare(rig.barrelState(0), 0, "barrel 1 stays off");
                compare(rig.keyPresses(), [], "no key pressed");
                tryVerify(function () { return zemloCon.getErrors().indexOf(32) >= 0; }, 15000, "the error is not reset");
            } finally {
                rig.sim("fault ui none");
                rig.sim("plug ui");
                rig.sim("error clear 32");
            }
        }

        // "On" and "Off" of a function that the board toggles with one key:
        // sent only when the barrel is not already as asked.
        function test_fb_onOffAsAsked_data() {
            // fn: the page's row (1 defrost, 2 spin, 3 purge, 4 fill);
            // state: the barrel's state on the board (1 cool, 2 spin, 3 auto
            // defrost, 6 purge, 7 fill); after: its state once asked.
            return [
                { tag: "defrost off on a cooling barrel", fn: 1, on: false, state: 1, after: 1 },
                { tag: "spin off on a cooling barrel", fn: 2, on: false, state: 1, after: 1 },
                { tag: "purge off on a cooling barrel", fn: 3, on: false, state: 1, after: 1 },
                { tag: "fill off on a cooling barrel", fn: 4, on: false, state: 1, after: 1 },
                { tag: "defrost on while defrosting", fn: 1, on: true, state: 3, after: 3 },
                { tag: "spin on while spinning", fn: 2, on: true, state: 2, after: 2 },
                { tag: "purge on while purging", fn: 3, on: true, state: 6, after: 6 },
                { tag: "fill on while filling", fn: 4, on: true, state: 7, after: 7 },
                { tag: "defrost on on a cooling barrel", fn: 1, on: true, state: 1, after: 3, done: true }
            ];
        }

        function test_fb_onOffAsAsked(data) {
            waitConnected();
            var page = openSystem();
            var barrel = 1;
            rig.setBarrelState(barrel, data.state);
            tryVerify(function () {
                return page.barrelStates.length === 4 && page.barrelStates[barrel] === data.state;
            }, 12000, "the page shows the board's state");
            rig.clearKeys();
            Shell.click(tc, page, "fn_" + data.fn + "_" + barrel + (data.on ? "_on" : "_off"));
            tryCompare(page, "pending", "", 60000);
            var text = Shell.child(tc, page, "requestText").text;
            if (data.done) {
                compare(text, "Barrel 2: Defrost On - Done");
            } else {
                verify(text.indexOf("Done") < 0, text);
                verify(text.indexOf("Already") >= 0, text);
                compare(rig.keyPresses().filter(function (k) { return k !== 2; }), [], "no function key pressed");
            }
            compare(rig.barrelState(barrel), data.after, "the barrel's state on the board");
        }

        // Resync empties what the pages see and reads it all back.
        function test_fc_resync_data() {
            return [{ tag: "versions" }, { tag: "clock" }, { tag: "configuration" }];
        }

        function test_fc_resync(data) {
            waitConnected();
            var page = openSystem();
            Shell.click(tc, page, "resyncButton");
            compare(Shell.child(tc, page, "requestText").text, "Controller data is read again");
            if (data.tag === "versions") {
                tryVerify(function () { return zemloCon.getVersions()[0] !== "n/a"; }, 15000,
                          "versions read again: " + zemloCon.getVersions());
            } else if (data.tag === "clock") {
                var status = openSub("statusButton", menu().zemloSystemStatus);
                var table = Shell.child(tc, status, "systemTable");
                tryVerify(function () { return cell(table, 1, 14) !== "n/a"; }, 15000, "the controller clock shows");
            } else {
                var config = Qt.createQmlObject("import MyLibrary 2.0; ZemloConfig {}", top);
                tryVerify(function () { return zemloCon.getConfig(config) && config.numBarrels === 4; }, 15000,
                          "the configuration read again");
                config.destroy();
            }
        }

        // Every page at the Zemlo's size and at the gateway's 800 by 480.
        function test_g_screenshots() {
            waitConnected();
            // The whole window at 1920 by 1080; the service area alone at 800
            // by 480 (the gateway's whole screen).
            var sizes = [[1920, 1080, ""], [800, 480, "_800x480"]];
            for (var s = 0; s < sizes.length; ++s) {
                makeRoot(top, sizes[s][0], sizes[s][1]);
                waitConnected();
                var frame = Shell.child(tc, root, "mainMenuBackgound");
                compare(frame.width, Math.min(1020, sizes[s][0]));
                compare(frame.height, Math.min(500, sizes[s][1]));
                var area = s === 0 ? top : frame;
                var shots = [["brandmapping", menu().zemloBrandMapping, 1, "menu_brandMapping"],
                             ["cabletest", menu().zemloCableTest, 3, "menu_cableTest"],
                             ["controllersystem", menu().zemloSystem, 10, "menu_controllerSystem"]];
                for (var i = 0; i < shots.length; ++i) {
                    loginAt(shots[i][2]);
                    open(shots[i][3], shots[i][1]);
                    wait(400);
                    verify(rig.shot(area, "zemlo_" + shots[i][0] + sizes[s][2]) !== "");
                }
                var status = openSub("statusButton", menu().zemloSystemStatus);
                wait(400);
                verify(rig.shot(area, "zemlo_status" + sizes[s][2]) !== "");
                var config = openSub("configButton", menu().zemloConfig);
                tryVerify(function () { return config.haveConfig && !config.reading; }, 30000);
                wait(400);
                verify(rig.shot(area, "zemlo_config" + sizes[s][2]) !== "");
                loginAt(1);
                var mapping = menu().zemloBrandMapping;
                open("menu_brandMapping", mapping);
                Shell.click(tc, mapping, "card_1");
                wait(400);
                verify(rig.shot(area, "zemlo_chooser" + sizes[s][2]) !== "");
                Shell.click(tc, mapping, "chooserCancelButton");
                root.exitUI();
            }
            makeRoot(top, 1920, 1080);
        }

        // The scenario test taps the pages by position in a 1920 by 1080
        // window; its positions file must match the pages as they are.
        function test_h_scenarioPositions() {
            waitConnected();
            var lines = [];
            function add(name, item) {
                verify(item.visible, name);
                var p = item.mapToItem(null, item.width / 2, item.height / 2);
                lines.push(name + " " + Math.round(p.x) + " " + Math.round(p.y));
            }
            root.exitUI();
            event.loadUI();
            var kb = Shell.child(tc, root, "keyboard");
            tryCompare(kb, "visible", true);
            var digits = "0123456789abcdefghijklmnopqrstuvwxyz";
            for (var d = 0; d < digits.length; ++d)
                add("key_" + digits[d], Shell.child(tc, kb, "key_" + digits[d]));
            add("key_enter", Shell.child(tc, kb, "key_enter"));
            Shell.typeText(tc, kb, passwords[10]);
            Shell.click(tc, kb, "key_enter");
            tryCompare(menu(), "x", 0);
            // The buttons of this level are placed at the grid's next polish.
            waitForItemPolished(Shell.child(tc, menu(), "menuGrid"));
            add("menu_brandMapping", Shell.child(tc, menu(), "menu_brandMapping"));
            add("menu_controllerSystem", Shell.child(tc, menu(), "menu_controllerSystem"));
            add("menu_logOut", Shell.child(tc, menu(), "menu_logOut"));
            var mapping = menu().zemloBrandMapping;
            open("menu_brandMapping", mapping);
            add("card_1", Shell.child(tc, mapping, "card_1"));
            Shell.click(tc, mapping, "card_1");
            var grid = Shell.child(tc, mapping, "imageGrid");
            tryVerify(function () { return grid.count > 0 && grid.itemAtIndex(0) !== null; }, 5000);
            add("image_1", grid.itemAtIndex(0));
            Shell.click(tc, mapping, "chooserCancelButton");
            add("mapping_back", Shell.child(tc, mapping, "backButton"));
            Shell.click(tc, mapping, "backButton");
            open("menu_controllerSystem", menu().zemloSystem);
            add("fn_barrel_1_on", Shell.child(tc, menu().zemloSystem, "fn_0_0_on"));
            add("system_back", Shell.child(tc, menu().zemloSystem, "backButton"));
            root.exitUI();
            var wanted = lines.join("\n") + "\n";
            compare(rig.sourceFile("tests/scenario/page-positions"), wanted,
                    "tests/scenario/page-positions should read:\n" + wanted);
        }

        // The board's UI port unplugged: what it no longer gives is "n/a",
        // not its last reading.
        function test_x_unpluggedShowsNoOldReadings() {
            waitConnected();
            var page = openSub("statusButton", menu().zemloSystemStatus);
            var system = Shell.child(tc, page, "systemTable");
            var barrels = Shell.child(tc, page, "barrelTable");
            compare(rig.sim("error raise 32").indexOf("ok"), 0);
            tryVerify(function () { return hasRow(page.errorRows, ["Motor Stall", "2"]); }, 30000, "the error shows");
            tryVerify(function () { return cell(system, 1, 2) === "60 Hz"; }, 30000);
            compare(rig.sim("unplug ui").indexOf("ok"), 0);
            try {
                tryCompare(zemloCon, "isConnected", false, connectMs);
                compare(cell(system, 1, 0), "Not Connected");
                // [row label, table, column, row]
                var shown = [["System State", system, 1, 1], ["Frequency", system, 1, 2], ["Voltage", system, 1, 3],
                             ["Compressor 1", system, 1, 6], ["Controller Clock", system, 1, 14],
                             ["barrel 1 state", barrels, 1, 0], ["barrel 2 state", barrels, 2, 0],
                             ["barrel 2 viscosity", barrels, 2, 1], ["barrel 2 motor", barrels, 2, 8]];
                for (var i = 0; i < shown.length; ++i)
                    compare(cell(shown[i][1], shown[i][2], shown[i][3]), "n/a", shown[i][0]);
                compare(page.errorRows.length, 0, "no old error shows");
                compare(Shell.child(tc, page, "noErrorsText").text, "n/a");
                // The controller-system page shows no barrel state either.
                var systemPage = menu().zemloSystem;
                compare(Shell.child(tc, systemPage, "barrelHeader_1").text, "2");
            } finally {
                rig.sim("plug ui");
                rig.sim("error clear 32");
            }
            waitConnected();
            tryVerify(function () { return cell(system, 1, 2) === "60 Hz"; }, connectMs, "readings again once plugged");
            tryVerify(function () { return page.errorRows.length === 0; }, connectMs);
        }

        // Without a controller every controller page says so and offers
        // nothing.
        function test_y_noController() {
            compare(rig.sim("unplug ui").indexOf("ok"), 0);
            tryCompare(zemloCon, "isConnected", false, connectMs);
            var page = openSystem();
            var request = Shell.child(tc, page, "requestText");
            compare(request.text, "No controller connected");
            verify(!Shell.child(tc, page, "fn_0_0_on").enabled);
            verify(!Shell.child(tc, page, "resetErrorsButton").enabled);
            verify(!page.barrelFunction(0, 0, true));
            var status = openSub("statusButton", menu().zemloSystemStatus);
            verify(Shell.child(tc, status, "notConnectedText").visible);
            compare(cell(Shell.child(tc, status, "systemTable"), 1, 0), "Not Connected");
            var config = openSub("configButton", menu().zemloConfig);
            verify(!Shell.child(tc, config, "readButton").enabled);
            compare(Shell.child(tc, config, "readStateText").text, "No controller connected");
            wait(400);
            rig.shot(top, "zemlo_system_notconnected");
            // The brand mapping and the cable test need no controller: they
            // say that there is none and stay usable.
            loginAt(3);
            open("menu_brandMapping", menu().zemloBrandMapping);
            verify(Shell.child(tc, menu().zemloBrandMapping, "notConnectedText").visible);
            verify(Shell.child(tc, menu().zemloBrandMapping, "demoButton").enabled);
            loginAt(3);
            open("menu_cableTest", menu().zemloCableTest);
            verify(Shell.child(tc, menu().zemloCableTest, "notConnectedText").visible);
            verify(Shell.child(tc, menu().zemloCableTest, "startButton").enabled);
        }

        function cableStep(page, step, ms) {
            tryCompare(page, "step", step, ms === undefined ? 15000 : ms);
        }

        // Starts a test once the previous one has ended.
        function startCable(page) {
            tryVerify(function () { return !page.running; }, 10000);
            for (var attempt = 0; attempt < 5; ++attempt) {
                Shell.click(tc, page, "startButton");
                tryVerify(function () { return page.step !== "starting"; }, 10000);
                if (page.step === "merch")
                    return;
                wait(500);
            }
            fail("the cable test did not start");
        }

        function abortCable(page) {
            Shell.click(tc, page, "abortButton");
            cableStep(page, "complete");
            verify(page.aborted);
            verify(Shell.child(tc, page, "abortedText").visible);
        }

        function test_z_cableTest() {
            // The technician has taken both cables off the board.
            rig.sim("unplug ui");
            compare(rig.sim("unplug merch").indexOf("ok"), 0);
            loginAt(3);
            var page = menu().zemloCableTest;
            open("menu_cableTest", page);
            verify(Shell.child(tc, page, "startButton").enabled);
            verify(!Shell.child(tc, page, "abortButton").enabled);

            // Abort while waiting for the merchandiser cable.
            startCable(page);
            compare(Shell.child(tc, page, "instructionText").text, "Plug the merchandiser cable into a USB port now.");
            abortCable(page);
            verify(!page.merchResult && !page.uiResult && !page.timedOut);

            // Abort while waiting for the UI cable.
            startCable(page);
            verify(rig.cable("merch", true));
            cableStep(page, "ui");
            abortCable(page);
            verify(rig.cable("merch", false));

            // The whole test: both cables pass.
            startCable(page);
            verify(rig.cable("merch", true));
            cableStep(page, "ui");
            verify(rig.cable("ui", true));
            cableStep(page, "testing");
            wait(400);
            rig.shot(top, "zemlo_cabletest_testing");
            cableStep(page, "complete", 120000);
            verify(!page.aborted);
            verify(page.merchResult, "merchandiser cable");
            verify(page.uiResult, "UI cable");
            compare(Shell.child(tc, page, "merchResultText").text, "Merchandiser cable: Passed");
            compare(Shell.child(tc, page, "uiResultText").text, "UI cable: Passed");
            wait(400);
            rig.shot(top, "zemlo_cabletest_passed");

            // Abort during the test of the cables; leaving the page aborts too.
            verify(rig.cable("merch", false));
            verify(rig.cable("ui", false));
            startCable(page);
            verify(rig.cable("merch", true));
            cableStep(page, "ui");
            verify(rig.cable("ui", true));
            cableStep(page, "testing");
            Shell.click(tc, page, "abortButton");
            cableStep(page, "complete", 30000);
            verify(page.aborted || (page.merchResult && page.uiResult), "aborted or already through");
            verify(rig.cable("merch", false));
            verify(rig.cable("ui", false));
            startCable(page);
            Shell.click(tc, page, "backButton");
            cableStep(page, "complete");
            verify(page.aborted, "leaving the page aborts the test");

            // The board back on its cables.
            compare(rig.sim("plug ui").indexOf("ok"), 0);
            compare(rig.sim("plug merch").indexOf("ok"), 0);
            waitConnected();
        }
    }
}
