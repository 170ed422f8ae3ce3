import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml"

// Every product page loads from the program's resources, opens from the menu
// with its title, shows its data and closes again without a warning (the
// runner fails on any).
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
    }

    Widget_PopUp {
        id: msgPopUp
    }

    TestCase {
        name: "LoadEveryPage"
        when: windowShown

        function test_page_data() {
            return [
                { tag: "SoldOut", title: "Sold Out Brands", width: 1700 },
                { tag: "CoverflowOrder", title: "Coverflow Order", width: 1020 },
                { tag: "SyrupShutoff", title: "Syrup Shutoff", width: 1020 },
                { tag: "ValveFlush", title: "Valve Flush", width: 1020 },
                { tag: "FlavorCombos", title: "Flavor Combos", width: 1730 },
                { tag: "DrawCapacityTest", title: "Draw Capacity", width: 1020 }
            ];
        }

        function test_page(data) {
            verify(testSupport.resetProducts());
            var component = Qt.createComponent("qrc:/Wrenchdeck/qml/" + data.tag + ".qml");
            compare(component.status, Component.Ready, component.errorString());
            var page = component.createObject(frame);
            verify(page !== null);
            page.width = Qt.binding(function() { return frame.width; });
            page.height = Qt.binding(function() { return frame.height; });
            verify(!page.visible, "a page starts hidden");
            page.showAsChild(menu);
            tryCompare(page, "x", 0);
            compare(root.title, data.title);
            compare(frame.width, data.width);
            wait(300);
            testSupport.saveScreenshot(root, "load_" + data.tag);
            page.exitMenu();
            tryCompare(menu, "x", 0);
            compare(root.title, "Service UI");
            compare(frame.width, 1020);
            page.destroy();
            wait(0);
        }
    }
}
