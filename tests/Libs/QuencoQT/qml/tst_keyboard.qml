import QtQuick 2.15
import QtTest 1.15
import "qrc:/Wrenchdeck/qml"

// The on-screen keyboard: typing, "<-", one-shot shift, masked entry, the
// numeric pad with its suffix, cancel, the idle signal and the owner of an
// entry.
Item {
    id: root
    width: 1280
    height: 800
    property string title: ""

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    // A field the keyboard writes into
    Item {
        id: field
        property string text: "unchanged"
    }

    // A page with a field of its own, and what it heard of the keyboard
    // while the entry was the field's.
    Item {
        id: page
        property var heard: []
        Item {
            id: pageField
            property string text: "page's"
        }
        Connections {
            target: kb
            function onSubmit(text) { if (kb.owner === pageField) page.heard.push("submit " + text); }
            function onCancel() { if (kb.owner === pageField) page.heard.push("cancel"); }
        }
    }

    Widget_Keyboard {
        id: kb
        messages: popUp
    }

    Widget_PopUp {
        id: popUp
    }

    SignalSpy { id: submitSpy; target: kb; signalName: "submit" }
    SignalSpy { id: cancelSpy; target: kb; signalName: "cancel" }
    SignalSpy { id: idleSpy; target: kb; signalName: "idle" }

    TestCase {
        name: "Keyboard"
        when: windowShown

        function init() {
            field.text = "unchanged";
            kb.idleTimeSeconds = 120;
            submitSpy.clear();
            cancelSpy.clear();
            idleSpy.clear();
        }

        function cleanup() {
            kb.hideKeyboard();
        }

        function press(name) {
            var key = findChild(kb, name);
            verify(key !== null, "no key " + name);
            verify(key.visible && key.width > 0, name + " is not shown");
            mouseClick(key);
        }

        function type(names) {
            for (var i = 0; i < names.length; ++i)
                press(names[i]);
        }

        function displayed() {
            return findChild(kb, "keyboardDisplayText").text;
        }

        function test_typeBackspaceEnter() {
            kb.showKeyboard(field, "", "ALPHA_NUMERIC", "");
            verify(kb.visible);
            type(["key_h", "key_i", "key_x"]);
            compare(kb.text, "hix");
            press("key_backspace");
            compare(kb.text, "hi");
            compare(displayed(), "hi");
            press("key_enter");
            verify(!kb.visible);
            compare(field.text, "hi");
            compare(submitSpy.count, 1);
            compare(submitSpy.signalArguments[0][0], "hi");
        }

        function test_backspaceOnInitialAndEmptyText() {
            kb.showKeyboard(field, "ab", "ALPHA_NUMERIC", "");
            type(["key_backspace", "key_backspace", "key_backspace"]);
            compare(kb.text, "");
            press("key_1");
            compare(kb.text, "1");
        }

        function test_shiftIsOneShot_data() {
            return [
                { tag: "letter", keys: ["key_shift", "key_a", "key_a"], text: "Aa" },
                { tag: "digit row", keys: ["key_shift", "key_1", "key_shift", "key_2", "key_shift", "key_-", "key_3"], text: "!@_3" },
                { tag: "punctuation", keys: ["key_shift", "key_/", "key_shift", "key_;", "key_shift", "key_[", "key_/"], text: "?:{/" },
                { tag: "shift twice", keys: ["key_shift", "key_shift", "key_q"], text: "q" },
                { tag: "space ends shift", keys: ["key_shift", "key_space", "key_w"], text: " w" }
            ];
        }

        function test_shiftIsOneShot(data) {
            kb.showKeyboard(null, "", "ALPHA_NUMERIC", "");
            type(data.keys);
            compare(kb.text, data.text);
            verify(!kb.shifted);
        }

        function test_passwordIsMasked() {
            kb.showKeyboard(null, "", "PASSWORD", "");
            type(["key_shift", "key_a", "key_3", "key_f", "key_9"]);
            compare(displayed(), "****");
            press("key_backspace");
            compare(displayed(), "***");
            press("key_enter");
            compare(submitSpy.count, 1);
            compare(submitSpy.signalArguments[0][0], "A3f");
        }

        function test_numericPadWithSuffix() {
            kb.showKeyboard(field, "1", "NUMERIC", " / OZ");
            var letter = findChild(kb, "key_q");
            verify(!letter || !letter.visible || !letter.parent.parent.visible, "letter rows are hidden");
            type(["pad_2", "pad_.", "pad_5"]);
            compare(displayed(), "12.5 / OZ");
            press("pad_backspace");
            press("pad_,");
            press("pad_0");
            compare(kb.text, "12.,0");
            press("pad_enter");
            compare(field.text, "12.,0");
        }

        function test_cancelLeavesTheField() {
            kb.showKeyboard(field, "", "ALPHA_NUMERIC", "");
            press("key_z");
            press("key_cancel");
            verify(!kb.visible);
            compare(cancelSpy.count, 1);
            compare(submitSpy.count, 0);
            compare(field.text, "unchanged");
        }

        // An entry has one owner: shown for another one, the keyboard ends
        // the current entry as its Cancel key does; the same owner opening
        // it again ends nothing. cancelFor ends only an entry opened by the
        // item or an item inside it.
        function test_oneOwnerAtATime() {
            page.heard = [];
            kb.showKeyboard(pageField, "", "ALPHA_NUMERIC", "");
            kb.showKeyboard(pageField, "x", "ALPHA_NUMERIC", "");
            compare(cancelSpy.count, 0, "the owner's own entry ended");
            press("key_z");
            kb.showKeyboard(field, "", "ALPHA_NUMERIC", "");
            compare(cancelSpy.count, 1);
            compare(page.heard, ["cancel"]);
            compare(kb.owner, field);
            press("key_y");
            press("key_enter");
            compare(field.text, "y");
            compare(pageField.text, "page's");
            compare(page.heard, ["cancel"], "the page heard another owner's entry");
            compare(kb.owner, null);

            kb.showKeyboard(null, "", "PASSWORD", "", page);
            kb.cancelFor(field);
            verify(kb.visible, "ended for an item that did not open it");
            kb.cancelFor(root);
            verify(!kb.visible);
            compare(cancelSpy.count, 2);
        }

        // The message shown with an entry goes when the keyboard hides; one
        // shown over it by someone else keeps its time.
        function test_entryMessageGoesWithTheKeyboard_data() {
            return [
                { tag: "enter", end: "key_enter", other: false, shown: false },
                { tag: "cancel", end: "key_cancel", other: false, shown: false },
                { tag: "another message, enter", end: "key_enter", other: true, shown: true },
                { tag: "another message, cancel", end: "key_cancel", other: true, shown: true }
            ];
        }

        function test_entryMessageGoesWithTheKeyboard(data) {
            kb.showKeyboard(null, "", "PASSWORD", "", page);
            kb.showEntryMessage("WiFi Password", 0, false);
            compare(popUp.message, "WiFi Password");
            if (data.other)
                popUp.showMessage("Saved");
            press(data.end);
            compare(popUp.shown, data.shown);
            popUp.hideMessage();
        }

        // A full-screen message the user has not closed stays: the entry's
        // message shows once it is closed while the entry lasts, and not at
        // all when the entry ended first.
        function test_entryMessageWaitsForAFullScreenMessage_data() {
            return [
                { tag: "closed, then enter", endFirst: false },
                { tag: "enter, then closed", endFirst: true }
            ];
        }

        function test_entryMessageWaitsForAFullScreenMessage(data) {
            popUp.showMessage("Save failed", 0, true);
            kb.showKeyboard(null, "", "PASSWORD", "", page);
            kb.showEntryMessage("WiFi Password", 0, false);
            compare(popUp.message, "Save failed");
            if (data.endFirst)
                press("key_enter");
            popUp.hideMessage();
            compare(popUp.shown, !data.endFirst);
            if (!data.endFirst) {
                compare(popUp.message, "WiFi Password");
                press("key_enter");
                verify(!popUp.shown);
            }
            popUp.hideMessage();
        }

        function test_idleRepeatsAndKeysRestartIt() {
            // Seconds apart, so that a loaded machine's late timers cannot
            // blur the restart.
            kb.idleTimeSeconds = 5;
            kb.showKeyboard(null, "", "ALPHA_NUMERIC", "");
            wait(3000);
            press("key_a");
            wait(3000);
            compare(idleSpy.count, 0, "a key press restarts the idle count");
            tryCompare(idleSpy, "count", 1, 10000);
            tryCompare(idleSpy, "count", 2, 10000);
            kb.hideKeyboard();
            wait(6000);
            compare(idleSpy.count, 2, "no idle signal while hidden");
        }

        function test_screenshots() {
            kb.showKeyboard(null, "Hello", "ALPHA_NUMERIC", "");
            press("key_shift");
            wait(50);
            verify(testFiles.saveScreenshot(root, "keyboard-shifted") !== "");
            kb.showKeyboard(null, "42", "NUMERIC", " / OZ");
            wait(50);
            verify(testFiles.saveScreenshot(root, "keyboard-numeric") !== "");
            kb.showKeyboard(null, "secret", "PASSWORD", "");
            wait(50);
            verify(testFiles.saveScreenshot(root, "keyboard-password") !== "");
        }
    }
}
