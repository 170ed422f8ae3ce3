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

    // A page whose field takes whole numbers up to 100: its own handler of
    // the keyboard's submit refuses the rest (refuse(), or the keyboard
    // opened again to ask once more). Its Save stores the field.
    Widget_MenuPage {
        id: formPage
        objectName: "formPage"
        property string refusal: "refuse"
        property string stored: "16"
        y: 520
        width: 400
        height: 200
        showMenu: true

        Item {
            id: amountField
            objectName: "amountField"
            property string text: "16"
        }

        Item {
            id: noteField
            objectName: "noteField"
            property string text: "note"
        }

        Connections {
            target: kb2
            function onSubmit(text) {
                if (kb2.owner !== amountField || (/^[0-9]+$/.test(text) && Number(text) <= 100))
                    return;
                amountField.text = formPage.stored;
                if (formPage.refusal === "refuse")
                    kb2.refuse();
                else
                    kb2.showKeyboard(amountField, text, "NUMERIC", "");
            }
        }

        Rectangle {
            objectName: "formSave"
            width: 100
            height: 60
            MouseArea {
                anchors.fill: parent
                onClicked: if (formPage.takeEntry()) formPage.stored = amountField.text
            }
        }
    }

    Widget_Keyboard {
        id: kb2
        objectName: "kb2"
        x: 500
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

        // Save with the field's entry open: taken as by enter when the page's
        // check lets it through, else nothing is stored.
        function test_saveTakesTheEntryOrStoresNothing_data() {
            return [
                { tag: "taken", typed: "24", refusal: "refuse", stored: "24", shown: false },
                { tag: "refused", typed: "250", refusal: "refuse", stored: "16", shown: false },
                { tag: "asked again", typed: "250", refusal: "askAgain", stored: "16", shown: true }
            ];
        }

        function test_saveTakesTheEntryOrStoresNothing(data) {
            formPage.refusal = data.refusal;
            formPage.stored = "16";
            amountField.text = "16";
            kb2.showKeyboard(amountField, "", "NUMERIC", "");
            for (var i = 0; i < data.typed.length; ++i)
                mouseClick(findChild(kb2, "pad_" + data.typed[i]));
            mouseClick(findChild(formPage, "formSave"));
            compare(formPage.stored, data.stored);
            compare(kb2.visible, data.shown);
            kb2.hideKeyboard();
        }

        // The amount typed, then the next field of the page opened: the
        // amount is taken as by enter when the page's check lets it through;
        // refused (or asked again), the amount's entry stays open with what
        // was typed and the next field's does not open.
        function test_nextFieldTakesTheEntryOrStays_data() {
            return [
                { tag: "taken", typed: "24", refusal: "refuse", stored: "24", owner: "noteField", shown: "note" },
                { tag: "refused", typed: "250", refusal: "refuse", stored: "16", owner: "amountField", shown: "250" },
                { tag: "asked again", typed: "250", refusal: "askAgain", stored: "16", owner: "amountField",
                  shown: "250" }
            ];
        }

        function test_nextFieldTakesTheEntryOrStays(data) {
            formPage.refusal = data.refusal;
            amountField.text = "16";
            kb2.showKeyboard(amountField, "", "NUMERIC", "");
            for (var i = 0; i < data.typed.length; ++i)
                mouseClick(findChild(kb2, "pad_" + data.typed[i]));
            kb2.showKeyboard(noteField, noteField.text, "NUMERIC", "");
            compare(amountField.text, data.stored, "the amount");
            verify(kb2.visible);
            compare(kb2.owner ? kb2.owner.objectName : null, data.owner, "whose entry is open");
            compare(kb2.text, data.shown);
            kb2.hideKeyboard();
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
