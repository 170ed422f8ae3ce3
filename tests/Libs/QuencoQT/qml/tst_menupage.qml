import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml"

// The page base: a page opened from the menu slides in and sets the title,
// the menu slides out; leaving brings the menu and its title back and gives
// the frame its size back.
Item {
    id: root
    width: 1280
    height: 800
    property string title: ""

    Rectangle {
        id: frame
        width: 1020
        height: 500
        color: "#33424f"

        Widget_MenuPage {
            id: menu
            objectName: "menu"
            pageTitle: "Service UI"
            width: parent.width
            height: parent.height
            showMenu: true
        }

        Widget_MenuPage {
            id: page
            objectName: "page"
            pageTitle: "System Settings"
            width: parent.width
            height: parent.height
            onShowMenuChanged: {
                if (showMenu) {
                    // a wide page: remember the frame's size, then widen it
                    mywidth = frame.width;
                    myheight = frame.height;
                    frame.width = 1700;
                    frame.height = 600;
                }
            }
        }
    }

    SignalSpy { id: activatedSpy; target: page; signalName: "menuActivated" }

    TestCase {
        name: "MenuPage"
        when: windowShown

        function test_hiddenPageIsInvisible() {
            compare(page.x, page.hiddenMenuXPos);
            verify(!page.visible);
            compare(menu.x, menu.activeMenuXPos);
            verify(menu.visible);
        }

        function test_openAndLeave() {
            root.title = menu.pageTitle;
            page.showAsChild(menu);
            compare(root.title, "System Settings");
            compare(page.parentMenu, menu);
            verify(page.showMenu);
            verify(!menu.showMenu);
            compare(activatedSpy.count, 1);
            wait(60);
            verify(page.x > page.hiddenMenuXPos && page.x < 0, "sliding, at " + page.x);
            verify(page.visible, "the page shows while it slides in");
            verify(menu.visible, "the menu shows while it slides out");
            tryCompare(page, "x", 0);
            tryCompare(menu, "visible", false);
            compare(menu.x, menu.hiddenMenuXPos);
            compare(frame.width, 1700);

            page.exitMenu();
            compare(root.title, "Service UI");
            verify(!page.showMenu);
            verify(menu.showMenu);
            compare(frame.width, 1020);
            compare(frame.height, 500);
            tryCompare(page, "visible", false);
            tryCompare(menu, "x", 0);
        }

        function test_reopenWithRememberedParent() {
            page.showAsChild();
            compare(page.parentMenu, menu);
            compare(root.title, "System Settings");
            tryCompare(page, "x", 0);
            page.exitMenu();
            tryCompare(menu, "x", 0);
        }
    }
}
