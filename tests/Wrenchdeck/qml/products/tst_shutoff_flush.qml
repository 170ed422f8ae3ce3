import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml"

// Shut-off and valve flush pages: they show their settings, "Save" writes
// them, "Cancel" does not; the flush page's defaults.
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

        SyrupShutoff {
            id: shutoff
            width: parent.width
            height: parent.height
        }

        ValveFlush {
            id: flush
            width: parent.width
            height: parent.height
        }
    }

    Widget_PopUp {
        id: msgPopUp
    }

    TestCase {
        name: "ShutoffAndFlush"
        when: windowShown

        function init() {
            msgPopUp.hideMessage();
        }

        function cleanup() {
            if (shutoff.showMenu)
                shutoff.exitMenu();
            if (flush.showMenu)
                flush.exitMenu();
            tryCompare(menu, "x", 0);
        }

        function open(page, title) {
            page.showAsChild(menu);
            tryCompare(page, "x", 0);
            compare(root.title, title);
        }

        function test_shutoff_data() {
            return [
                { tag: "brands on, flavours off", brands: "1", flavors: "0", click: ["brandsOff", "flavorsOn"],
                  savedBrands: "0", savedFlavors: "1" },
                { tag: "both off", brands: "0", flavors: "0", click: ["brandsOn"], savedBrands: "1", savedFlavors: "0" },
                { tag: "both on, no change", brands: "1", flavors: "1", click: [], savedBrands: "1", savedFlavors: "1" }
            ];
        }

        function test_shutoff(data) {
            verify(qenTableDictionary.setDictionaryValue("brandsEnabled", data.brands));
            verify(qenTableDictionary.setDictionaryValue("flavorsEnabled", data.flavors));
            open(shutoff, "Syrup Shutoff");
            compare(findChild(shutoff, "brandsOn").checked, data.brands === "1");
            compare(findChild(shutoff, "brandsOff").checked, data.brands !== "1");
            compare(findChild(shutoff, "flavorsOn").checked, data.flavors === "1");
            compare(findChild(shutoff, "flavorsOff").checked, data.flavors !== "1");
            if (data.tag === "both off")
                testSupport.saveScreenshot(shutoff, "syrupshutoff");
            for (var i = 0; i < data.click.length; ++i)
                mouseClick(findChild(shutoff, data.click[i]));
            mouseClick(findChild(shutoff, "saveButton"));
            compare(qenTableDictionary.getDictionaryValue("brandsEnabled"), data.savedBrands);
            compare(qenTableDictionary.getDictionaryValue("flavorsEnabled"), data.savedFlavors);
            compare(msgPopUp.message, "Save Successful");
            verify(!shutoff.showMenu);
        }

        function test_shutoffCancel() {
            verify(qenTableDictionary.setDictionaryValue("brandsEnabled", "1"));
            open(shutoff, "Syrup Shutoff");
            mouseClick(findChild(shutoff, "brandsOff"));
            mouseClick(findChild(shutoff, "cancelButton"));
            verify(!shutoff.showMenu);
            compare(qenTableDictionary.getDictionaryValue("brandsEnabled"), "1");
        }

        function boxValues() {
            return [findChild(flush, "flush_valveWaterPreTime").value,
                    findChild(flush, "flush_valveWaterPostTime").value,
                    findChild(flush, "flush_valveCarbWaterPostTime").value];
        }

        function storedFlush() {
            return [qenTableDictionary.getDictionaryValue("valveWaterPreTime"),
                    qenTableDictionary.getDictionaryValue("valveWaterPostTime"),
                    qenTableDictionary.getDictionaryValue("valveCarbWaterPostTime")];
        }

        function setFlush(pre, post, carb) {
            verify(qenTableDictionary.setDictionaryValue("valveWaterPreTime", pre));
            verify(qenTableDictionary.setDictionaryValue("valveWaterPostTime", post));
            verify(qenTableDictionary.setDictionaryValue("valveCarbWaterPostTime", carb));
        }

        function test_flushShowsAndSaves() {
            setFlush("200", "2500", "0");
            open(flush, "Valve Flush");
            compare(boxValues(), [200, 2500, 0]);
            var pre = findChild(flush, "flush_valveWaterPreTime");
            compare(pre.displayText, "200 ms");
            testSupport.saveScreenshot(flush, "valveflush");
            // the up indicator: one step of 10
            mouseClick(pre, pre.width - 10, pre.height / 2);
            compare(pre.value, 210);
            var carb = findChild(flush, "flush_valveCarbWaterPostTime");
            mouseClick(carb, 10, carb.height / 2);
            compare(carb.value, 0, "not below 0");
            mouseClick(findChild(flush, "saveButton"));
            verify(!flush.showMenu);
            compare(storedFlush(), ["210", "2500", "0"]);
        }

        function test_flushDefaults() {
            setFlush("200", "400", "500");
            open(flush, "Valve Flush");
            mouseClick(findChild(flush, "defaultButton"));
            compare(boxValues(), [150, 300, 300]);
            compare(storedFlush(), ["200", "400", "500"], "nothing written before Save");
            mouseClick(findChild(flush, "saveButton"));
            compare(storedFlush(), ["150", "300", "300"]);
        }

        // A refused time is said, for 3 s, over the menu the page closes to;
        // the times before and after it are stored.
        function test_flushFailedWriteIsSaid() {
            setFlush("200", "400", "500");
            open(flush, "Valve Flush");
            mouseClick(findChild(flush, "defaultButton"));
            verify(testSupport.exec("CREATE TEMP TRIGGER refuse_flush BEFORE UPDATE ON dictionary "
                                    + "WHEN NEW.name='valveWaterPostTime' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            try {
                testSupport.expectErrors(true);
                mouseClick(findChild(flush, "saveButton"));
                testSupport.expectErrors(false);
                compare(storedFlush(), ["150", "400", "300"]);
                verify(msgPopUp.shown);
                compare(msgPopUp.message, "Error saving to database");
                verify(!msgPopUp.fullScreen);
                verify(!flush.showMenu);
            } finally {
                testSupport.exec("DROP TRIGGER IF EXISTS refuse_flush");
            }
        }

        function test_flushCancel() {
            setFlush("200", "400", "500");
            open(flush, "Valve Flush");
            mouseClick(findChild(flush, "cancelButton"));
            verify(!flush.showMenu);
            compare(boxValues(), [150, 300, 300], "cancel puts the defaults back into the boxes");
            compare(storedFlush(), ["200", "400", "500"]);
            open(flush, "Valve Flush");
            compare(boxValues(), [200, 400, 500], "the stored values show again");
        }
    }
}
