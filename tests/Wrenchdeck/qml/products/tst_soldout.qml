import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml"

// Sold-out page: the buttons show the masks and the brand images, a toggle
// changes only its own bit, "Save" writes the three keys and closes, a
// failing write stops the save with a message.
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

        SoldOut {
            id: page
            width: parent.width
            height: parent.height
        }
    }

    Widget_PopUp {
        id: msgPopUp
    }

    TestCase {
        name: "SoldOut"
        when: windowShown

        function init() {
            verify(testSupport.resetProducts());
            verify(qenTableDictionary.setDictionaryValue("soldOutLeft", "5"));     // S1 and S3
            verify(qenTableDictionary.setDictionaryValue("soldOutRight", "514"));  // S9 and A6
            verify(qenTableDictionary.setDictionaryValue("useSoldOutText", "1"));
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
            compare(frame.width, 1700);
            compare(root.title, "Sold Out Brands");
        }

        function button(side, index) {
            return findChild(page, (side === MFV_LEFT ? "soldOutLeft_" : "soldOutRight_") + index);
        }

        function checkedBits(side) {
            var bits = [];
            var count = side === MFV_LEFT ? brandValvesLeft.length : brandValvesRight.length;
            for (var i = 0; i < count; ++i) {
                var b = button(side, i);
                verify(b !== null, "button " + i);
                compare(b.xout, b.checked, "crossed out exactly when checked");
                if (b.checked)
                    bits.push(i);
            }
            return bits;
        }

        function test_buttonsShowMasksAndBrands() {
            open();
            compare(checkedBits(MFV_LEFT), [0, 2]);
            compare(checkedBits(MFV_RIGHT), [1, 9]);
            compare(button(MFV_LEFT, 0).radioButtonText, "S1");
            compare(button(MFV_RIGHT, 9).radioButtonText, "A6");
            // valve 1 left is Cola (id 1), valve 2 right is Orange (id 5);
            // no brand on valve 4 left
            compare(String(button(MFV_LEFT, 0).imgBtnSource),
                    "file://" + TIDEWELL_LOCATION_PICTURES_SHARED + "Brands/1.png");
            compare(String(button(MFV_RIGHT, 1).imgBtnSource),
                    "file://" + TIDEWELL_LOCATION_PICTURES_SHARED + "Brands/5.png");
            compare(String(button(MFV_LEFT, 3).imgBtnSource), "");
            verify(findChild(page, "soldOutTextToggle").checked, "the text toggle shows useSoldOutText");
            wait(300); // images load
            testSupport.saveScreenshot(page, "soldout");
        }

        // Each toggle flips its own bit only, on either side.
        function test_togglesChangeOnlyTheirBit_data() {
            return [
                { tag: "uncheck left S3", side: 0, index: 2, left: 1, right: 514 },
                { tag: "check left A3", side: 0, index: 9, left: 517, right: 514 },
                { tag: "uncheck right A6", side: 1, index: 9, left: 5, right: 2 },
                { tag: "check right S8", side: 1, index: 0, left: 5, right: 515 }
            ];
        }

        function test_togglesChangeOnlyTheirBit(data) {
            open();
            mouseClick(button(data.side, data.index));
            compare(page.soldOutLeft, data.left);
            compare(page.soldOutRight, data.right);
            mouseClick(findChild(page, "saveButton"));
            compare(qenTableDictionary.getDictionaryValue("soldOutLeft"), String(data.left));
            compare(qenTableDictionary.getDictionaryValue("soldOutRight"), String(data.right));
            compare(qenTableDictionary.getDictionaryValue("useSoldOutText"), "1");
            verify(!page.showMenu, "the page closes after saving");
            tryCompare(menu, "x", 0);
            compare(frame.width, 1020, "the frame's width is given back");
        }

        function test_reopenShowsTheSavedState() {
            open();
            mouseClick(button(MFV_LEFT, 0));   // uncheck S1
            mouseClick(button(MFV_LEFT, 1));   // check S2
            mouseClick(findChild(page, "soldOutTextToggle"));
            mouseClick(findChild(page, "saveButton"));
            compare(qenTableDictionary.getDictionaryValue("soldOutLeft"), "6");
            compare(qenTableDictionary.getDictionaryValue("useSoldOutText"), "0");
            tryCompare(menu, "x", 0);
            open();
            compare(checkedBits(MFV_LEFT), [1, 2]);
            compare(findChild(page, "soldOutTextToggle").checked, false);
        }

        function test_cancelWritesNothing() {
            open();
            mouseClick(button(MFV_LEFT, 4));
            mouseClick(findChild(page, "soldOutTextToggle"));
            mouseClick(findChild(page, "cancelButton"));
            verify(!page.showMenu);
            compare(qenTableDictionary.getDictionaryValue("soldOutLeft"), "5");
            compare(qenTableDictionary.getDictionaryValue("useSoldOutText"), "1");
        }

        // The right mask cannot be written: the left one is, the text flag is
        // not, the message stays full-screen and the page closes.
        function test_failedWriteStopsTheSave() {
            open();
            mouseClick(button(MFV_LEFT, 5));
            mouseClick(button(MFV_RIGHT, 5));
            mouseClick(findChild(page, "soldOutTextToggle"));
            verify(testSupport.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON dictionary "
                                    + "WHEN NEW.name='soldOutRight' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            testSupport.expectErrors(true);
            mouseClick(findChild(page, "saveButton"));
            testSupport.expectErrors(false);
            compare(qenTableDictionary.getDictionaryValue("soldOutLeft"), "37");
            compare(qenTableDictionary.getDictionaryValue("soldOutRight"), "514");
            compare(qenTableDictionary.getDictionaryValue("useSoldOutText"), "1");
            verify(msgPopUp.shown);
            compare(msgPopUp.message, "Save failed");
            verify(msgPopUp.fullScreen);
            verify(!page.showMenu);
        }
    }
}
