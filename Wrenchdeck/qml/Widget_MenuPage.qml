import QtQuick 2.15
import "javascript/style.js" as Style

// Base of every service page. A page slides between activeMenuXPos (shown)
// and hiddenMenuXPos (hidden, and then invisible); showMenu says which one it
// is, and pages load their data when it turns true.
//
//     SomePage {                      // a file whose root is Widget_MenuPage
//         pageTitle: qenTranslations.lookUp("Some Page") + qenTranslations.languageBinder
//         onShowMenuChanged: if (showMenu) load()
//     }
//     somePage.showAsChild(serviceMenu)   // open it from the menu
//     somePage.exitMenu()                 // back to the menu
Rectangle {
    id: page

    property string pageTitle: ""
    property int hiddenMenuXPos: -2000
    property int activeMenuXPos: 0
    property var parentMenu: null
    property bool showMenu: false
    // Size given back to the visual parent on leaving (0: leave it alone), for
    // pages that widen their parent while they show.
    property int myheight: 0
    property int mywidth: 0

    signal menuActivated()

    color: "transparent"
    x: showMenu ? activeMenuXPos : hiddenMenuXPos
    visible: x !== hiddenMenuXPos

    Behavior on x {
        NumberAnimation { duration: Style.slideDuration; easing.type: Easing.OutCubic }
    }

    // The root page is the topmost item with a title property; it shows the
    // title of the page in front.
    function rootPage() {
        var found = null;
        for (var item = page.parent; item; item = item.parent) {
            if (item.title !== undefined)
                found = item;
        }
        return found;
    }

    function setRootTitle(text) {
        var root = rootPage();
        if (root)
            root.title = text;
    }

    function showAsChild(menu) {
        if (menu !== undefined && menu !== null)
            parentMenu = menu;
        setRootTitle(pageTitle);
        if (parentMenu && parentMenu.showMenu !== undefined)
            parentMenu.showMenu = false;
        showMenu = true;
        menuActivated();
    }

    function exitMenu() {
        showMenu = false;
        if (parentMenu) {
            if (parentMenu.showMenu !== undefined)
                parentMenu.showMenu = true;
            if (parentMenu.pageTitle !== undefined)
                setRootTitle(parentMenu.pageTitle);
        }
        if (parent) {
            if (mywidth > 0)
                parent.width = mywidth;
            if (myheight > 0)
                parent.height = myheight;
        }
    }
}
