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
