import QtQuick 2.15
import "javascript/style.js" as Style

// On-screen keyboard. The root page holds three: keyboard (login), kb2
// (fields) and keypad.
//
// showKeyboard(sender, initialText, type, suffix, owner) opens it. type:
//   "ALPHA_NUMERIC" (default) and "ALPHA_NUMERIC_URL": letter rows with a
//       one-shot shift (the shifted digit row gives the symbols of a US
//       keyboard) and a space bar;
//   "NUMERIC": a pad of "1" to "9", ",", "0" and ".";
//   "PASSWORD": the letter rows, shown masked (one "*" per character).
// suffix is shown after the text. "enter" hides the keyboard, writes the text
// into sender.text when a sender was given and emits submit(text); "Cancel"
// (and cancelKeyboard()) hides it and emits cancel(). While shown and untouched it emits idle() every
// idleTimeSeconds.
//
// An entry has one owner: the owner given, else the sender. A listener of
// submit() and cancel() acts only while `owner` is what it opened the entry
// with; `owner` stays set while they are delivered, so that a carrier shared
// by several fields (the sender) learns from it which field the text is for.
//
// The field is the truth: the keyboard writes into the sender only on
// enter, and while an entry is open its text follows every change of the
// sender's text made another way (a key of a hardware keyboard or a barcode
// scanner, a file loaded, the page's own code): the entry then holds the
// field's new text, as if opened on it, so that neither enter nor Cancel
// puts older text back over the field.
//
// Shown again while an entry is open:
// - for the same field (sender and owner), the entry goes on with what it
//   holds;
// - for another field (a sender given) of the same page as the entry's (the
//   nearest item up from either owner with a takeEntry function: a page, or
//   a part of one whose Save takes its entries), the entry is first taken as
//   its enter key does, the page's listeners included (one nothing was typed
//   in ends as by Cancel); when a listener refused the text (and says why),
//   the entry stays open and the new one does not open;
// - for anything else (another page, a dialogue), the entry first ends as
//   its Cancel key does, so that its owner stops waiting.
// A page that closes ends the entry it (or an item inside it) opened with
// cancelFor(page); a page's Save takes it with submitFor(page), as the enter
// key would (an entry nothing was typed in, as Cancel: the field keeps what
// it held).
//
// A listener of submit() that does not take the text calls refuse(): the
// entry counts as refused, and submitFor() says so, so that a Save stores
// nothing. An entry that a listener opens again (to ask once more) counts as
// refused too.
//
// showEntryMessage(msg, duration, fullscreen) shows a message in `messages`
// (the root page's pop-up) that belongs to the entry shown, such as the
// caption of what is asked: it goes when the keyboard hides. Every other
// message keeps its time; a full-screen one shown (that the user has not
// closed) is not replaced: the entry's message shows once it has closed, if
// the keyboard still shows then.
Rectangle {
    id: kb

    property var sender: null
    // Who opened the entry shown (see above); null while hidden.
    property var owner: null
    property string text: ""
    property string type: "ALPHA_NUMERIC"
    property string suffix: ""
    property bool shifted: false
    property int idleTimeSeconds: 120
    // Counts the entries, so that one whose listeners opened the next is
    // told apart.
    property int entry: 0
    // The pop-up for showEntryMessage (null: none), and the token of the
    // message shown with the entry (0: none).
    property var messages: null
    property int entryMessage: 0
    // The entry's message waiting for a full-screen message to close
    // ([msg, duration, fullscreen]; null: none).
    property var heldMessage: null
    // Set by refuse() while submit() is delivered.
    property bool refused: false
    // Whether a key that edits the text (a character, "<-" that deletes
    // one, space) was pressed since the entry opened.
    property bool typed: false

    readonly property bool masked: type === "PASSWORD"
    readonly property bool numeric: type === "NUMERIC"
    readonly property string displayText: (masked ? "*".repeat(text.length) : text) + suffix

    signal submit(string text)
    signal cancel()
    signal idle()

    // Where the keyboard stands and the size of its keys ({ keyWidth,
    // keyHeight, x, y }), set by the page that holds it; null: keys of the
    // full size, centred at the bottom of the parent.
    property var place: null
    readonly property int keySize: place ? place.keyWidth : Style.keySize
    readonly property int keyHeight: place ? place.keyHeight : Style.keySize
    readonly property int keySpacing: Style.keySpacing

    // Key rows: [lower, upper] per key; special keys by name.
    readonly property var letterRows: [
        [["`", "~"], ["1", "!"], ["2", "@"], ["3", "#"], ["4", "$"], ["5", "%"], ["6", "^"],
         ["7", "&"], ["8", "*"], ["9", "("], ["0", ")"], ["-", "_"], ["=", "+"], "backspace"],
        [["q", "Q"], ["w", "W"], ["e", "E"], ["r", "R"], ["t", "T"], ["y", "Y"], ["u", "U"],
         ["i", "I"], ["o", "O"], ["p", "P"], ["[", "{"], ["]", "}"], ["\\", "|"]],
        [["a", "A"], ["s", "S"], ["d", "D"], ["f", "F"], ["g", "G"], ["h", "H"], ["j", "J"],
         ["k", "K"], ["l", "L"], [";", ":"], ["'", "\""], "enter"],
        ["shift", ["z", "Z"], ["x", "X"], ["c", "C"], ["v", "V"], ["b", "B"], ["n", "N"],
         ["m", "M"], [",", "<"], [".", ">"], ["/", "?"]],
        ["cancel", "space"]
    ]
    readonly property var padRows: [
        [["1", "1"], ["2", "2"], ["3", "3"], "backspace"],
        [["4", "4"], ["5", "5"], ["6", "6"], "cancel"],
        [["7", "7"], ["8", "8"], ["9", "9"], "enter"],
        [[",", ","], ["0", "0"], [".", "."]]
    ]

    visible: false
    width: formWidth(keySize)
    height: formHeight(keyHeight)
    // On whole pixels: a key standing half a pixel off has blurred edges.
    x: Math.round(place ? place.x : (parent ? (parent.width - width) / 2 : 0))
    y: Math.round(place ? place.y : (parent ? parent.height - height - Style.margin : 0))
    z: 900
    radius: 8
    color: Style.keyboardColor
    border.color: Style.selectionColor
    border.width: 2

    // True when the entry shows, false when the entry open before stays
    // (its text was refused).
    function showKeyboard(sender, initialText, type, suffix, owner) {
        var field = (sender === undefined || sender === null) ? null : sender;
        var opener = (owner !== undefined && owner !== null) ? owner : field;
        var initial = (initialText === undefined || initialText === null) ? "" : String(initialText);
        if (kb.visible && field !== null && kb.sender === field && kb.owner === opener) {
            idleTimer.restart();
            return true;
        }
        if (kb.visible && kb.owner !== opener) {
            // Opened on what the field held: on what it holds once the entry
            // before is taken (the page's reactions to it may change it).
            var held = field !== null ? fieldText(field) : null;
            if (!endBefore(opener, field))
                return false;
            if (held !== null && initial === held)
                initial = fieldText(field);
        }
        kb.sender = field;
        kb.owner = opener;
        ++kb.entry;
        kb.text = initial;
        kb.type = (type === undefined || type === null || type === "") ? "ALPHA_NUMERIC" : String(type);
        kb.suffix = (suffix === undefined || suffix === null) ? "" : String(suffix);
        kb.shifted = false;
        kb.typed = false;
        kb.visible = true;
        idleTimer.restart();
        return true;
    }

    function fieldText(field) {
        return (field.text === undefined || field.text === null) ? "" : String(field.text);
    }

    // The page of an item: the nearest item up from it (itself included)
    // whose Save takes the entries of its fields; null for none.
    function pageOf(item) {
        for (var o = item; o; o = o.parent) {
            if (typeof o.takeEntry === "function")
                return o;
        }
        return null;
    }

    // Ends the entry shown before one for opener (on field, null for none):
    // taken as by enter when both are fields of the same page, else as by
    // Cancel. False when the entry's text was refused: it stays open.
    function endBefore(opener, field) {
        var page = pageOf(kb.owner);
        if (field === null || kb.sender === null || page === null || page !== pageOf(opener)) {
            cancelKeyboard();
            return true;
        }
        if (!kb.typed) {
            cancelKeyboard();
            return true;
        }
        var entry = [kb.sender, kb.owner, kb.text, kb.type, kb.suffix];
        var taken = submitKeyboard();
        // A listener opened an entry (to ask again): that one stays.
        if (kb.visible)
            return false;
        if (taken)
            return true;
        // Refused: the entry goes on as it was.
        kb.sender = entry[0];
        kb.owner = entry[1];
        ++kb.entry;
        kb.text = entry[2];
        kb.type = entry[3];
        kb.suffix = entry[4];
        kb.shifted = false;
        kb.typed = true;
        kb.visible = true;
        return false;
    }

    // The entry holds the field's new text, changed another way than by
    // this keyboard while the entry is open.
    function followField() {
        if (!kb.visible || !kb.sender)
            return;
        kb.text = fieldText(kb.sender);
        kb.typed = false;
    }

    Connections {
        target: kb.visible ? kb.sender : null
        ignoreUnknownSignals: true
        function onTextChanged() {
            kb.followField();
        }
    }

    function hideKeyboard() {
        kb.visible = false;
    }

    // Ends the keyboard as its Cancel key does: hidden, cancel() emitted, so
    // that what the page began with it ends. Nothing while it is hidden.
    function cancelKeyboard() {
        if (!kb.visible)
            return;
        var ended = kb.entry;
        hideKeyboard();
        cancel();
        endEntry(ended);
    }

    // Ends the keyboard as its enter key does: hidden, the text written into
    // the sender, submit() emitted. Nothing while it is hidden. False when a
    // listener refused the text.
    function submitKeyboard() {
        if (!kb.visible)
            return true;
        var result = kb.text;
        var target = kb.sender;
        var submitted = kb.entry;
        hideKeyboard();
        kb.refused = false;
        if (target)
            target.text = result;
        submit(result);
        var taken = !kb.refused;
        kb.refused = false;
        endEntry(submitted);
        return taken;
    }

    // For a listener of submit() that does not take the text.
    function refuse() {
        kb.refused = true;
    }

    // Takes the entry as its enter key does when item (a page, or a part of
    // one) or an item inside it opened it; an entry nothing was typed in ends
    // as by Cancel, so the field keeps what it held (a password's pad opens
    // empty, and enter would make that "0"). True when nothing of item's is
    // left open and no listener refused the text, so that what item's fields
    // hold may be stored.
    function submitFor(item) {
        if (!openedBy(item))
            return true;
        var taken = true;
        if (kb.typed)
            taken = submitKeyboard();
        else
            cancelKeyboard();
        return taken && !openedBy(item);
    }

    // Shows msg in the pop-up as the message of the entry shown (or about to
    // be shown); it goes when the keyboard hides (not when another message
    // took its place).
    function showEntryMessage(msg, duration, fullscreen) {
        if (!kb.messages)
            return;
        kb.heldMessage = null;
        var other = kb.messages.shown && kb.messages.showing !== kb.entryMessage;
        if (other && kb.messages.fullScreen) {
            kb.heldMessage = [msg, duration, fullscreen];
            return;
        }
        kb.entryMessage = kb.messages.showMessage(msg, duration, fullscreen);
    }

    Connections {
        target: kb.heldMessage ? kb.messages : null
        function onShownChanged() {
            if (kb.messages.shown)
                return;
            var held = kb.heldMessage;
            kb.heldMessage = null;
            if (kb.visible)
                kb.entryMessage = kb.messages.showMessage(held[0], held[1], held[2]);
        }
    }

    // Whether the entry shown was opened by item or by an item inside it.
    function openedBy(item) {
        if (!kb.visible || item === undefined || item === null)
            return false;
        for (var o = kb.owner; o; o = o.parent) {
            if (o === item)
                return true;
        }
        return false;
    }

    // Ends the entry as its Cancel key does when item (a page, or a part of
    // one) or an item inside it opened it.
    function cancelFor(item) {
        if (openedBy(item))
            cancelKeyboard();
    }

    // The entry is over, unless its listeners opened the next one.
    function endEntry(ended) {
        if (kb.entry !== ended || kb.visible)
            return;
        kb.owner = null;
        kb.sender = null;
    }

    function keyLabel(key) {
        if (!key)
            return "";
        if (typeof key !== "string")
            return shifted ? key[1] : key[0];
        switch (key) {
        case "backspace": return "<-";
        case "enter": return qenTranslations.lookUp("enter") + qenTranslations.languageBinder;
        case "shift": return qenTranslations.lookUp("Shift") + qenTranslations.languageBinder;
        case "cancel": return qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder;
        case "space": return " ";
        }
        return key;
    }

    function keyName(key) {
        if (!key)
            return "";
        return typeof key === "string" ? key : key[0];
    }

    function keyWidth(key, size) {
        var w = size === undefined ? keySize : size;
        if (!key || typeof key !== "string")
            return w;
        if (key === "space")
            return 8 * w + 7 * keySpacing;
        return 2 * w + keySpacing;
    }

    // The size of the keyboard in the form shown (letter rows or the pad)
    // with keys of the given width or height.
    function formWidth(size) {
        var rows = numeric ? padRows : letterRows;
        var widest = 0;
        for (var r = 0; r < rows.length; ++r) {
            var w = (rows[r].length - 1) * keySpacing;
            for (var k = 0; k < rows[r].length; ++k)
                w += keyWidth(rows[r][k], size);
            widest = Math.max(widest, w);
        }
        return widest + 2 * Style.margin;
    }

    function formHeight(size) {
        var rows = (numeric ? padRows : letterRows).length;
        return display.height + rows * size + (rows - 1) * keySpacing + 3 * Style.margin;
    }

    function pressKey(key) {
        if (!key)
            return;
        idleTimer.restart();
        if (typeof key !== "string") {
            text += shifted ? key[1] : key[0];
            shifted = false;
            typed = true;
            return;
        }
        switch (key) {
        case "backspace":
            // On an empty text it deletes nothing: no edit.
            if (text !== "") {
                text = text.slice(0, -1);
                typed = true;
            }
            shifted = false;
            break;
        case "shift":
            shifted = !shifted;
            break;
        case "space":
            text += " ";
            shifted = false;
            typed = true;
            break;
        case "enter":
            submitKeyboard();
            break;
        case "cancel":
            cancelKeyboard();
            break;
        }
    }

    onVisibleChanged: {
        if (visible) {
            idleTimer.restart();
            return;
        }
        idleTimer.stop();
        kb.heldMessage = null;
        var shown = kb.entryMessage;
        kb.entryMessage = 0;
        if (shown !== 0 && kb.messages)
            kb.messages.hideMessageOf(shown);
    }

    Timer {
        id: idleTimer
        interval: Math.max(1, kb.idleTimeSeconds) * 1000
        repeat: true
        onTriggered: kb.idle()
    }

    // Touches between the keys stay on the keyboard.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        id: display
        objectName: "keyboardDisplay"
        x: Style.margin
        y: Style.margin
        width: kb.width - 2 * Style.margin
        height: 50
        radius: 4
        color: Style.displayColor

        Text {
            objectName: "keyboardDisplayText"
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideLeft
            text: kb.displayText
            color: Style.displayTextColor
            font.family: Style.fontFamily
            font.pixelSize: 26
        }
    }

    Component {
        id: keyDelegate

        Rectangle {
            id: key
            // Set by the Loader that holds the key
            readonly property var keyData: parent ? parent.keyData : null
            readonly property string prefix: parent ? parent.prefix : ""
            objectName: prefix + kb.keyName(keyData)
            width: kb.keyWidth(keyData)
            height: kb.keyHeight
            radius: 5
            color: area.pressed ? Style.keyPressedColor
                 : (keyData === "shift" && kb.shifted) ? Style.selectionColor
                 : (typeof keyData === "string" || !keyData) ? Style.keySpecialColor : Style.keyColor

            // A label longer than its key (a language's long word) is drawn
            // smaller, within the key.
            Text {
                objectName: "keyLabel"
                anchors.centerIn: parent
                width: parent.width - 8
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                text: kb.keyLabel(key.keyData)
                color: Style.keyTextColor
                font.family: Style.fontFamily
                font.pixelSize: typeof key.keyData === "string" ? 18 : 24
            }

            MouseArea {
                id: area
                anchors.fill: parent
                onClicked: kb.pressKey(key.keyData)
            }
        }
    }

    Column {
        id: letterColumn
        anchors.horizontalCenter: parent.horizontalCenter
        y: display.y + display.height + Style.margin
        spacing: kb.keySpacing
        visible: !kb.numeric

        Repeater {
            model: kb.letterRows
            Row {
                property var rowKeys: modelData
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: kb.keySpacing
                Repeater {
                    model: rowKeys
                    Loader {
                        property var keyData: modelData
                        property string prefix: "key_"
                        sourceComponent: keyDelegate
                    }
                }
            }
        }
    }

    Column {
        id: padColumn
        anchors.horizontalCenter: parent.horizontalCenter
        y: display.y + display.height + Style.margin
        spacing: kb.keySpacing
        visible: kb.numeric

        Repeater {
            model: kb.padRows
            Row {
                property var rowKeys: modelData
                spacing: kb.keySpacing
                Repeater {
                    model: rowKeys
                    Loader {
                        property var keyData: modelData
                        property string prefix: "pad_"
                        sourceComponent: keyDelegate
                    }
                }
            }
        }
    }
}
