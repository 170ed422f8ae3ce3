import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml"

// Flavour-combination page: the rows and headers it builds, flipping a flag,
// saving names with apostrophes, and a failing save that keeps every old
// row.
Item {
    id: root
    width: 1800
    height: 620
    property string title: ""

    Rectangle {
        id: frame
        width: 1020
        height: 500
        color: "#1d2731"

        Widget_MenuPage {
            id: menu
            pageTitle: "Service UI"
            width: parent.width
            height: parent.height
            showMenu: true
        }

        FlavorCombos {
            id: page
            width: parent.width
            height: parent.height
        }
    }

    Widget_PopUp {
        id: msgPopUp
    }

    TestCase {
        name: "FlavorCombos"
        when: windowShown

        readonly property var defaultNames: ["Cola", "Diet Cola", "Lemon Lime", "Lemonade",
                                             "Root Beer", "Orange", "Iced Tea", "Sparkling Water", "Still Water"]

        function init() {
            verify(testSupport.resetProducts());
            msgPopUp.hideMessage();
        }

        function cleanup() {
            testSupport.exec("DROP TRIGGER IF EXISTS temp.refuse");
            if (page.showMenu)
                page.back();
            tryCompare(menu, "x", 0);
        }

        function open() {
            page.showAsChild(menu);
            tryCompare(page, "x", 0);
            compare(root.title, "Flavor Combos");
            compare(frame.width, 1730);
        }

        function names() {
            var list = [];
            for (var i = 0; i < page.rows.length; ++i)
                list.push(page.rows[i][0]);
            return list;
        }

        function headers() {
            var cols = findChild(page, "comboTable").tableColumns;
            var list = [];
            for (var i = 0; i < cols.length; ++i)
                list.push(cols[i][0]);
            return list;
        }

        function stored(name) {
            var rows = testSupport.rows("SELECT * FROM flavorCombos WHERE syrup=?", [name]);
            return rows.length === 1 ? rows[0].slice(1).map(String) : rows;
        }

        function allTrue(name) {
            var row = [name];
            for (var i = 0; i < 15; ++i)
                row.push("TRUE");
            return row;
        }

        function addBrand(name, left, right) {
            verify(testSupport.exec("INSERT INTO syrups (type, name, imageName, ratio, leftValves, rightValves, "
                                    + "waterValves, coverflowOrderLeft, coverflowOrderRight, calories) "
                                    + "VALUES ('brand', ?, '', '5.0', ?, ?, 'CW', 0, 0, '')", [name, left, right]));
        }

        // Left brands by valve, right brands, carbonated then plain waters;
        // a brand on both sides once; names without a row are all TRUE.
        function test_rowsAndHeaders() {
            verify(testSupport.exec("UPDATE syrups SET rightValves='5' WHERE name='Cola'"));
            open();
            compare(names(), defaultNames);
            compare(page.rows[0], allTrue("Cola"));
            compare(headers(), ["Brand", "Cherry", "Vanilla", "Lime", "Raspberry",
                                "Cherry/Vanilla", "Cherry/Lime", "Cherry/Raspberry", "Vanilla/Lime",
                                "Vanilla/Raspberry", "Lime/Raspberry",
                                "Cherry/Vanilla/\nLime", "Cherry/Vanilla/\nRaspberry", "Cherry/Lime/\nRaspberry",
                                "Vanilla/Lime/\nRaspberry", "Cherry/Vanilla/\nLime/Raspberry"]);
            testSupport.saveScreenshot(page, "flavorcombos");
        }

        function test_genericHeadersForMissingFlavours() {
            verify(testSupport.exec("DELETE FROM syrups WHERE name IN ('Lime', 'Raspberry')"));
            open();
            compare(headers(), ["Brand", "Cherry", "Vanilla", "F3", "F4",
                                "Cherry/Vanilla", "F1/F3", "F1/F4", "F2/F3", "F2/F4", "F3/F4",
                                "F1/F2/F3", "F1/F2/F4", "F1/F3/F4", "F2/F3/F4", "F1/F2/F3/F4"]);
        }

        // A touched flag flips, the name column does not; "Save" stores every
        // row, names with apostrophes included, and they read back.
        function test_flipSaveAndReload() {
            addBrand("Dr Pepper's", "4", "");
            addBrand("Mom's 'Old' Root", "", "3");
            open();
            var n = names();
            compare(n.length, 11);
            var row = n.indexOf("Dr Pepper's");
            compare(row, 3, "left brands by valve");
            compare(n[7], "Mom's 'Old' Root");
            mouseClick(findChild(page, "tableCell_3_" + row));
            mouseClick(findChild(page, "tableCell_15_" + row));
            mouseClick(findChild(page, "tableCell_15_" + row));
            mouseClick(findChild(page, "tableCell_0_" + row));
            mouseClick(findChild(page, "tableCell_1_7"));
            compare(page.rows[row][0], "Dr Pepper's");
            compare(page.rows[row][3], "FALSE");
            compare(page.rows[row][15], "TRUE");
            compare(page.rows[7][1], "FALSE");
            compare(Number(testSupport.value("SELECT count(*) FROM flavorCombos")), 0, "nothing written before Save");

            mouseClick(findChild(page, "saveButton"));
            compare(msgPopUp.message, "save successful");
            compare(Number(testSupport.value("SELECT count(*) FROM flavorCombos")), 11);
            var expected = allTrue("Dr Pepper's");
            expected[3] = "FALSE";
            compare(stored("Dr Pepper's"), expected);
            expected = allTrue("Mom's 'Old' Root");
            expected[1] = "FALSE";
            compare(stored("Mom's 'Old' Root"), expected);

            mouseClick(findChild(page, "backButton"));
            verify(!page.showMenu);
            compare(page.rows.length, 0, "Back clears the table");
            tryCompare(menu, "x", 0);
            compare(frame.width, 1020);
            open();
            compare(page.rows[3][3], "FALSE");
            compare(page.rows[7][1], "FALSE");
            compare(page.rows[0], allTrue("Cola"));
        }

        // One row cannot be inserted: the message says so and the table
        // keeps every row it had.
        function test_failedSaveKeepsTheOldRows() {
            addBrand("Dr Pepper's", "4", "");
            open();
            mouseClick(findChild(page, "tableCell_5_3"));
            mouseClick(findChild(page, "saveButton"));
            compare(msgPopUp.message, "save successful");
            var before = testSupport.rows("SELECT * FROM flavorCombos ORDER BY id");
            compare(before.length, 10);

            mouseClick(findChild(page, "tableCell_5_3"));
            mouseClick(findChild(page, "tableCell_2_0"));
            verify(testSupport.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON flavorCombos "
                                    + "WHEN NEW.syrup='Orange' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            testSupport.expectErrors(true);
            mouseClick(findChild(page, "saveButton"));
            testSupport.expectErrors(false);
            compare(msgPopUp.message, "save failed");
            verify(msgPopUp.fullScreen);
            compare(testSupport.rows("SELECT * FROM flavorCombos ORDER BY id"), before);
            verify(page.showMenu);
        }

        // Without a USB drive the export asks for one and starts nothing.
        function test_exportWithoutDrive() {
            open();
            mouseClick(findChild(page, "exportButton"));
            var notice = findChild(page, "noDrive");
            verify(notice !== null && notice.visible);
            compare(notice.label, "Please insert a USB memory stick and try again.");
            mouseClick(findChild(notice, "dialogYes"));
            verify(!notice.visible);
        }
    }
}
