import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml"

// Carousel order page: the cards of each side, moving a card, the order
// numbers written by "Save" (12 down to 0 and below past the twelfth card),
// and a failing save that keeps the page open.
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

        CoverflowOrder {
            id: page
            width: parent.width
            height: parent.height
        }
    }

    Widget_PopUp {
        id: msgPopUp
    }

    TestCase {
        name: "CoverflowOrder"
        when: windowShown

        function init() {
            verify(testSupport.resetProducts());
            msgPopUp.hideMessage();
        }

        function cleanup() {
            testSupport.exec("DROP TRIGGER IF EXISTS temp.refuse");
            if (page.showMenu)
                page.exitMenu();
            tryCompare(menu, "x", 0);
        }

        function open() {
            page.showAsChild(menu);
            tryCompare(page, "x", 0);
            compare(root.title, "Coverflow Order");
        }

        function ids(cards) {
            var list = [];
            for (var i = 0; i < cards.length; ++i)
                list.push(Number(cards[i].id));
            return list;
        }

        function storedOrder(column) {
            var rows = testSupport.rows("SELECT id, " + column + " FROM syrups WHERE id IN (1, 2, 3, 7) ORDER BY id");
            var list = [];
            for (var i = 0; i < rows.length; ++i)
                list.push([Number(rows[i][0]), Number(rows[i][1])]);
            return list;
        }

        // Flavours (which have left valves) and cards without a valve on a
        // side never show on that side.
        function test_sidesListTheirCards() {
            open();
            compare(ids(page.leftCards), [1, 2, 3, 7]);          // Cola 12, Diet Cola 11, Lemon Lime 10, Lemonade 9
            compare(ids(page.rightCards), [4, 5, 6, 12, 13]);    // brands and waters on the right
            wait(300);
            testSupport.saveScreenshot(page, "coverflow");
        }

        function test_moveAndSave() {
            open();
            mouseClick(findChild(page, "cardLeft_2"));
            compare(page.selectedSide, MFV_LEFT);
            mouseClick(findChild(page, "moveLeftButton"));
            compare(ids(page.leftCards), [1, 3, 2, 7]);
            compare(page.selectedIndex, 1, "the selection follows the card");
            mouseClick(findChild(page, "moveLeftButton"));
            mouseClick(findChild(page, "moveLeftButton"));     // already first: no move
            compare(ids(page.leftCards), [3, 1, 2, 7]);
            compare(page.selectedIndex, 0);

            // a touch on the other side moves the selection there
            mouseClick(findChild(page, "cardRight_4"));
            compare(page.selectedSide, MFV_RIGHT);
            mouseClick(findChild(page, "moveRightButton"));   // already last: no move
            mouseClick(findChild(page, "moveLeftButton"));
            compare(ids(page.rightCards), [4, 5, 6, 13, 12]);
            compare(ids(page.leftCards), [3, 1, 2, 7]);

            mouseClick(findChild(page, "saveButton"));
            compare(msgPopUp.message, "save successful");
            verify(!page.showMenu);
            compare(storedOrder("coverflowOrderLeft"), [[1, 11], [2, 10], [3, 12], [7, 9]]);
            compare(Number(testSupport.value("SELECT coverflowOrderRight FROM syrups WHERE id=13")), 9);
            compare(Number(testSupport.value("SELECT coverflowOrderRight FROM syrups WHERE id=12")), 8);
        }

        // Past twelve cards the numbers go on below 1; the saved order reads
        // back unchanged.
        function test_thirteenthCardGetsZero() {
            for (var n = 0; n < 11; ++n) {
                verify(testSupport.exec("INSERT INTO syrups (type, name, imageName, ratio, leftValves, rightValves, "
                                        + "waterValves, coverflowOrderLeft, coverflowOrderRight, calories) "
                                        + "VALUES ('brand', ?, '', '5.0', ?, '', 'CW', ?, 0, '')",
                                        ["Extra " + n, String(20 + n), 8 - n]));
            }
            open();
            var before = ids(page.leftCards);
            compare(before.length, 15);
            mouseClick(findChild(page, "saveButton"));
            compare(msgPopUp.message, "save successful");
            var expected = [];
            for (var i = 0; i < before.length; ++i)
                expected.push(12 - i);
            var stored = [];
            for (var j = 0; j < before.length; ++j)
                stored.push(Number(testSupport.value("SELECT coverflowOrderLeft FROM syrups WHERE id=?", [before[j]])));
            compare(stored, expected);
            compare(stored[12], 0, "the thirteenth card");
            tryCompare(menu, "x", 0);
            open();
            compare(ids(page.leftCards), before);
        }

        function test_failedSaveStaysOpen() {
            open();
            verify(testSupport.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON syrups "
                                    + "WHEN NEW.id=5 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            testSupport.expectErrors(true);
            mouseClick(findChild(page, "saveButton"));
            testSupport.expectErrors(false);
            compare(msgPopUp.message, "save failed");
            verify(msgPopUp.fullScreen);
            verify(page.showMenu, "the page stays open");
        }

        function test_cancelWritesNothing() {
            open();
            mouseClick(findChild(page, "cardLeft_3"));
            mouseClick(findChild(page, "moveLeftButton"));
            mouseClick(findChild(page, "cancelButton"));
            verify(!page.showMenu);
            compare(storedOrder("coverflowOrderLeft"), [[1, 12], [2, 11], [3, 10], [7, 9]]);
        }
    }
}
