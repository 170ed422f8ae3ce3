import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The Sales Data page on real pour statistics: the tables by syrup and by
// flavour with sorting, the chart page (bars and pie, the four units, the
// 1 % cut, the flavour view and back), the drive page and the clearing.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    TestCase {
        id: tc
        name: "SalesData"
        when: windowShown

        function page(name) { return Shell.child(tc, root, name); }
        function popUp() { return page("msgPopUp"); }
        function set(key, v) { verify(qenTableDictionary.setDictionaryValue(key, v), key); }
        function sql(text, values) { verify(qenDatabaseHelper.genericQuery(text, values === undefined ? [] : values), text); }

        function today() { return Qt.formatDate(new Date(), "yyyy-MM-dd"); }

        // Cola plain (10 pours, 100 s) and with Cherry (2 pours, 10 s), Diet
        // Cola (1 pour, 10 s) and a few milliseconds of Root Beer, today.
        function fillStats() {
            verify(qenTableStats.restoreTableDefaults());
            var pairs = [[1, "0", 10, 100000], [1, "8", 2, 10000], [2, "0", 1, 10000], [4, "0", 1, 10]];
            for (var i = 0; i < pairs.length; ++i) {
                sql("INSERT INTO pourStatistics (id, syrup_id, flavor_combination) VALUES (?, ?, ?)",
                    [i + 1, pairs[i][0], pairs[i][1]]);
                sql("INSERT INTO pourStatisticsCounts (pour_statistics_id, date, count, time, iot_synced) VALUES (?, ?, ?, ?, 0)",
                    [i + 1, today() + " 10:00:00", pairs[i][2], pairs[i][3]]);
            }
        }

        function open() {
            root.exitUI();
            Shell.login(tc, root, "222");
            var p = page("salesData");
            Shell.openFromMenu(tc, root, "menu_salesData", p);
            return p;
        }

        function tableNames(table) {
            var names = [];
            for (var i = 0; i < table.tableData.length; ++i)
                names.push(String(table.tableData[i][0]));
            return names;
        }

        function chartOf(p) {
            Shell.click(tc, p, "byChart");
            tryVerify(function() { return p.chartPage !== null; }, 5000);
            var chart = p.chartPage;
            tryCompare(chart, "x", 0);
            tryCompare(popUp(), "shown", false);
            return chart;
        }

        function barValue(chart, name) {
            var i = chart.barLabels.indexOf(name);
            verify(i >= 0, name + " has a bar");
            return chart.barValues[i];
        }

        function initTestCase() {
            systemConfig.systemType = 1;
            set("passwordLevel2", "222");
            root = Shell.makeRoot(tc, top);
        }

        function init() {
            var p = page("salesData");
            if (p.chartPage !== null) {
                p.chartPage.exitMenu();
                p.closeChart();
            }
            if (p.exportPage !== null) {
                p.exportPage.exitMenu();
                p.closeExport();
            }
            popUp().hideMessage();
            testEnv.clearLog();
            fillStats();
        }

        function cleanupTestCase() {
            qenTableStats.restoreTableDefaults();
            root.exitUI();
        }

        function test_tablesAndSorting() {
            var frame = page("mainMenuBackgound");
            root.exitUI();
            var height = frame.height;
            var p = open();
            compare(root.title, "Sales Data");
            compare(frame.height, height + 200);
            var table = Shell.child(tc, p, "salesTable");
            compare(table.tableColumns[0][0], "Syrup Name");
            compare(table.tableColumns[0][1], table.width - 201);
            compare(table.tableColumns[1][1], 100);
            compare(tableNames(table).sort(), ["Cola", "Diet Cola", "Root Beer"]);

            Shell.click(tc, p, "byFlavors");
            compare(popUp().message, "Loading statistics...");
            tryVerify(function() { return table.tableColumns[0][0] === "Flavor Name"; }, 5000);
            tryCompare(popUp(), "shown", false);
            compare(table.tableColumns[1][0], "Syrup Oz");

            Shell.click(tc, p, "bySyrups");
            tryVerify(function() { return table.tableColumns[0][0] === "Syrup Name"; }, 5000);
            mouseClick(Shell.child(tc, table, "tableHeader_0"));
            compare(tableNames(table), ["Cola", "Diet Cola", "Root Beer"]);
            mouseClick(Shell.child(tc, table, "tableHeader_0"));
            compare(tableNames(table), ["Root Beer", "Diet Cola", "Cola"]);
            tryCompare(popUp(), "visible", false);
            testEnv.saveScreenshot(root, "salesdata");
            Shell.click(tc, p, "backButton");
            compare(table.tableData.length, 0);
            tryCompare(frame, "height", height);
        }

        // The marked button is the view shown once the chart closes.
        function test_markedViewAfterTheChart_data() {
            return [
                { tag: "By Flavors, Chart, Back", view: "byFlavors", column: "Flavor Name" }
            ];
        }

        function test_markedViewAfterTheChart(data) {
            var p = open();
            var table = Shell.child(tc, p, "salesTable");
            Shell.click(tc, p, data.view);
            tryVerify(function() { return table.tableColumns[0][0] === data.column; }, 5000);
            tryCompare(popUp(), "shown", false);
            var chart = chartOf(p);
            Shell.click(tc, chart, "backButton");
            tryVerify(function() { return p.chartPage === null; });
            tryCompare(p, "x", 0);
            compare(table.tableColumns[0][0], data.column, "the table shown");
            var marked = ["bySyrups", "byFlavors", "byChart"].filter(function(name) {
                return Shell.child(tc, p, name).checked;
            });
            compare(marked, [data.view], "the marked button");
        }

        function test_chart() {
            var p = open();
            var frame = page("mainMenuBackgound");
            var chart = chartOf(p);
            compare(frame.width, 1650);
            compare(frame.height, 820);
            // Root Beer is under 1 % of the total.
            compare(chart.barLabels.slice().sort(), ["Cola", "Diet Cola"]);
            compare(chart.sliceLabels.length, 2);
            var cola = barValue(chart, "Cola");
            var diet = barValue(chart, "Diet Cola");
            verify(cola > diet && diet > 0);
            verify(chart.sliceLabels.indexOf("Cola, " + cola.toFixed(1) + " oz") >= 0, chart.sliceLabels);
            testEnv.saveScreenshot(root, "saleschart_bars");

            var units = [["unitGallons", cola / 128, "gal"], ["unitLiters", cola * 0.0295735, "liter"]];
            for (var i = 0; i < units.length; ++i) {
                Shell.click(tc, chart, units[i][0]);
                fuzzyCompare(barValue(chart, "Cola"), units[i][1], 1e-9);
                verify(chart.sliceLabels[chart.sliceIds.indexOf(1)].indexOf(" " + units[i][2]) > 0);
            }
            Shell.click(tc, chart, "unitPercent");
            var pc = barValue(chart, "Cola") + barValue(chart, "Diet Cola");
            verify(pc > 99.9 && pc < 100, "the cut row stays in the total: " + pc);
            Shell.click(tc, chart, "unitOunces");
            fuzzyCompare(barValue(chart, "Cola"), cola, 1e-9);

            Shell.click(tc, chart, "pieChart");
            verify(Shell.child(tc, chart, "pieChartView").visible);
            verify(!Shell.child(tc, chart, "barChartView").visible);
            testEnv.saveScreenshot(root, "saleschart_pie");

            // The flavour view of Cola and back.
            chart.sliceTapped(chart.sliceIds.indexOf(1));
            verify(chart.flavorView);
            compare(chart.barLabels.slice().sort(), ["Cola", "Cola,Cherry"]);
            verify(chart.sliceLabels.indexOf("Cola " + barValue(chart, "Cola").toFixed(1) + " oz") >= 0, chart.sliceLabels);
            testEnv.saveScreenshot(root, "saleschart_flavors");
            chart.sliceTapped(0);
            verify(!chart.flavorView);
            compare(chart.barLabels.slice().sort(), ["Cola", "Diet Cola"]);
            Shell.click(tc, chart, "barChart");
            chart.barTapped(chart.barLabels.indexOf("Cola"));
            verify(chart.flavorView);

            Shell.click(tc, chart, "backButton");
            tryVerify(function() { return p.chartPage === null; });
            tryCompare(p, "x", 0);
            compare(frame.width, 1020);
            Shell.click(tc, p, "backButton");
        }

        function exportPage(p) {
            Shell.click(tc, p, "exportButton");
            var drives = p.exportPage;
            verify(drives !== null);
            tryCompare(drives, "x", 0);
            return drives;
        }

        function closeExport(p, drives) {
            Shell.click(tc, drives, "backButton");
            tryVerify(function() { return p.exportPage === null; });
            tryCompare(p, "x", 0);
        }

        // Chooses a drive once the chooser lists it.
        function chooseDrive(drives, name) {
            var list = Shell.child(tc, drives, "mediaDevices");
            tryVerify(function() { return list.deviceList.indexOf(name) >= 0; }, 5000);
            var entry = null;
            tryVerify(function() { entry = findChild(list, "device_" + name); return entry !== null; }, 2000);
            mouseClick(entry);
            compare(list.selectedMediaDevice, name);
        }

        function lastMessage() {
            return String(qenDatabaseHelper.genericGetColumn("SELECT msg FROM systemMessages ORDER BY id DESC LIMIT 1"));
        }

        function test_exportToDrives() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            var p = open();
            var drives = exportPage(p);
            var button = Shell.child(tc, drives, "exportDataButton");
            verify(!button.enabled, "no drive: no export");

            verify(testEnv.mountDrive("USB1", 8 * 1024 * 1024));
            try {
                chooseDrive(drives, "USB1");
                verify(button.enabled);
                mouseClick(button);
                compare(popUp().message, "Exporting data...");
                verify(popUp().fullScreen);
                tryCompare(popUp(), "message", "Marketing Data exported successfully!", 10000);
                var files = qenFileHelper.getAllInFolder(MEDIA_DIRECTORY + "/USB1").sort();
                compare(files.length, 2);
                verify(/^Marketing-Data-\d\d-\d\d-\d{4}-\d{4}\.csv$/.test(files[0]), files[0]);
                verify(/^Marketing-Values-\d\d-\d\d-\d{4}-\d{4}\.csv$/.test(files[1]), files[1]);
                testEnv.saveScreenshot(root, "sales_exported");
            } finally {
                testEnv.unmountDrive("USB1");
            }

            // A full and a write-protected drive: the error, and a system message.
            var cases = [["FULL", false], ["LOCKED", true]];
            for (var i = 0; i < cases.length; ++i) {
                var name = cases[i][0];
                verify(testEnv.mountDrive(name, 64 * 1024));
                try {
                    testEnv.writeFile(MEDIA_DIRECTORY + "/" + name + "/filler", cases[i][1] ? 1024 : 1024 * 1024);
                    if (cases[i][1])
                        verify(testEnv.makeDriveReadOnly(name));
                    popUp().hideMessage();
                    chooseDrive(drives, name);
                    mouseClick(button);
                    tryCompare(popUp(), "message", "Marketing Data exporting error!", 10000);
                    verify(lastMessage().indexOf("Marketing Export failed- [Marketing-Values-") === 0, lastMessage());
                } finally {
                    testEnv.unmountDrive(name);
                }
            }
            closeExport(p, drives);
            Shell.click(tc, p, "backButton");
        }

        // Chart pages or drive pages in the frame.
        function isChart(item) { return item.chartType !== undefined; }
        function isDrivePage(item) { return typeof item.startExport === "function"; }
        function pagesOf(frame, kind) {
            return Array.prototype.filter.call(frame.children, kind).length;
        }

        // The chart or the drive page open, the video player calls the
        // service program up: that page is closed and freed with Sales Data,
        // whose next opening reads the statistics again at the frame's own
        // size.
        function test_returnToLoginClosesItsPages_data() {
            return [
                { tag: "chart" },
                { tag: "drives" }
            ];
        }

        function test_returnToLoginClosesItsPages(data) {
            var frame = page("mainMenuBackgound");
            root.exitUI();
            var own = [frame.width, frame.height];
            var p = open();
            var table = Shell.child(tc, p, "salesTable");
            compare(table.tableData.length, 3);
            var kind = data.tag === "chart" ? isChart : isDrivePage;
            var child = data.tag === "chart" ? chartOf(p) : exportPage(p);
            compare(pagesOf(frame, kind), 1);
            Shell.videoPlayerCallsUp(tc, root);
            verify(!p.childOpen);
            verify(!child.showMenu);
            compare([frame.width, frame.height], own);
            tryVerify(function() { return pagesOf(frame, kind) === 0; }, 5000, "the page object is freed");

            // Fewer pours since: Sales Data shows them, at its own size.
            sql("DELETE FROM pourStatisticsCounts WHERE pour_statistics_id > 1");
            sql("DELETE FROM pourStatistics WHERE id > 1");
            p = open();
            compare(tableNames(table), ["Cola"]);
            compare([frame.width, frame.height], [own[0], own[1] + 200]);
            // A chart again, one page object.
            chartOf(p);
            compare(pagesOf(frame, isChart), 1);
            Shell.click(tc, p.chartPage, "backButton");
            tryVerify(function() { return p.chartPage === null; });
            tryCompare(p, "x", 0);
            compare([frame.width, frame.height], [own[0], own[1] + 200]);
            Shell.click(tc, p, "backButton");
            compare([frame.width, frame.height], own);
        }

        // Clearing on a database that takes no write: the failure is said
        // and the table keeps what is still stored.
        function test_clearingRefused() {
            var p = open();
            var table = Shell.child(tc, p, "salesTable");
            var shown = table.tableData.length;
            verify(shown > 0);
            Shell.click(tc, p, "clearButton");
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=ON"));
            try {
                Shell.click(tc, Shell.child(tc, p, "clearDialog"), "dialogYes");
            } finally {
                verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=OFF"));
            }
            compare(qenDatabaseHelper.genericGetColumn("SELECT count(*) FROM pourStatisticsCounts"), "4");
            compare(table.tableData.length, shown, "the table still shows the sales");
            verify(popUp().fullScreen);
            compare(popUp().message, "Error saving to database");
        }

        function test_driveAndClearing() {
            var p = open();
            Shell.click(tc, p, "exportButton");
            var drives = p.exportPage;
            verify(drives !== null);
            tryCompare(drives, "x", 0);
            compare(root.title, "Media Devices");
            testEnv.saveScreenshot(root, "sales_drives");
            Shell.click(tc, drives, "backButton");
            tryVerify(function() { return p.exportPage === null; });
            tryCompare(p, "x", 0);

            Shell.click(tc, p, "clearButton");
            var dialog = Shell.child(tc, p, "clearDialog");
            verify(dialog.visible);
            Shell.click(tc, dialog, "dialogYes");
            compare(Shell.child(tc, p, "salesTable").tableData.length, 0);
            compare(qenDatabaseHelper.genericGetColumn("SELECT count(*) FROM pourStatisticsCounts"), "0");
            var chart = chartOf(p);
            compare(chart.barLabels, []);
            compare(chart.sliceLabels, []);
            Shell.click(tc, chart, "backButton");
            tryVerify(function() { return p.chartPage === null; });
            tryCompare(p, "x", 0);
            Shell.click(tc, p, "backButton");
        }
    }
}
