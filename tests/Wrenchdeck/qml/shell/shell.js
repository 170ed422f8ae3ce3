// Helpers of the shell tests: the root page, its keyboards and pages, driven
// by clicks like a user. `tc` is the calling TestCase.

// A fresh root page over the whole test window.
function makeRoot(tc, parent) {
    var component = Qt.createComponent("qrc:/Wrenchdeck/qml/main.qml");
    tc.compare(component.status, Component.Ready, component.errorString());
    var root = component.createObject(parent, { width: parent.width, height: parent.height });
    tc.verify(root !== null, "the root page was created");
    tc.wait(50);
    return root;
}

function child(tc, parent, name) {
    var item = tc.findChild(parent, name);
    tc.verify(item !== null, "no " + name);
    return item;
}

// Waits until the item and the items that hold it are laid out. A
// positioner (Grid, Row, Column) places children that have just become shown
// only when the next frame is prepared; before that they keep a stale place,
// where a click may land on another button (a user never sees that state).
function waitLaidOut(tc, item) {
    for (var p = item; p; p = p.parent) {
        if (tc.isPolishScheduled(p))
            tc.verify(tc.waitForItemPolished(p), "not laid out: " + p);
    }
}

// Clicks an item that must be shown, once it is in its place.
function click(tc, parent, name) {
    var item = child(tc, parent, name);
    waitLaidOut(tc, item);
    tc.verify(item.visible, name + " is not shown");
    tc.mouseClick(item);
    return item;
}

// Types on a letter keyboard: shift for upper case and the symbols of the
// shifted digit row.
function typeText(tc, kb, text) {
    var shifted = "~!@#$%^&*()_+{}|:\"<>?";
    var plain = "`1234567890-=[]\\;',./";
    for (var i = 0; i < text.length; ++i) {
        var c = text[i];
        var name = c;
        if (c === " ") {
            name = "space";
        } else if (c >= "A" && c <= "Z") {
            click(tc, kb, "key_shift");
            name = c.toLowerCase();
        } else if (shifted.indexOf(c) >= 0) {
            click(tc, kb, "key_shift");
            name = plain[shifted.indexOf(c)];
        }
        click(tc, kb, "key_" + name);
    }
}

// Types digits on the numeric pad and presses enter.
function typePad(tc, kb, digits) {
    for (var i = 0; i < digits.length; ++i)
        click(tc, kb, "pad_" + digits[i]);
    click(tc, kb, "pad_enter");
}

// Calls the menu up as the pour program does and types a password.
function login(tc, root, password) {
    event.loadUI();
    var kb = child(tc, root, "keyboard");
    tc.tryCompare(kb, "visible", true);
    typeText(tc, kb, password);
    click(tc, kb, "key_enter");
}

// Opens a page from the menu by its button and waits for it to slide in.
function openFromMenu(tc, root, buttonName, page) {
    var menu = child(tc, root, "serviceMenu");
    tc.tryCompare(menu, "x", 0);
    click(tc, menu, buttonName);
    tc.tryCompare(page, "x", 0);
    tc.wait(20);
}

// The video player calls the service program up (its bus signal
// showWrenchdeck) while the technician is on a page: the password keyboard
// again, whatever was open.
function videoPlayerCallsUp(tc, root) {
    tc.verify(testEnv.startPeer(["--own", "reelcast"]));
    try {
        forceReturn(tc, root, "videoPlayer");
    } finally {
        testEnv.stopPeer();
    }
}

// Sends the technician on a page back to the login: "videoPlayer", the video
// player calls the program up (showWrenchdeck on the bus, from a peer that
// owns its name, started by the caller) and the password keyboard shows; or
// "exitUI", the way out of the log out, the password keyboard's cancel and
// its idle time-out.
function forceReturn(tc, root, way) {
    var kb = child(tc, root, "keyboard");
    tc.verify(!kb.visible, "a page is open, not the login");
    if (way === "videoPlayer") {
        tc.verify(testEnv.peerSend("emit showWrenchdeck"));
        tc.tryCompare(kb, "visible", true, 5000);
    } else {
        root.exitUI();
    }
}

// The names of the root page's keyboards that are shown.
function shownKeyboards(tc, root) {
    return ["keyboard", "kb2", "keypad"].filter(function(name) {
        return child(tc, root, name).visible;
    });
}

// Taps the About page's row whose label begins with `label` (an editable
// one opens the field keyboard).
function tapAboutRow(tc, about, label) {
    var table = child(tc, about, "aboutTable");
    var row = -1;
    for (var r = 0; r < table.tableData.length; ++r) {
        if (String(table.tableData[r][0]).indexOf(label) === 0)
            row = r;
    }
    tc.verify(row >= 0, "no row " + label);
    tc.mouseClick(child(tc, table, "tableCell_0_" + row));
}

// Taps an item that must be shown where a user sees it: at a point of it
// that no shown keyboard covers (the keyboards lie over the pages). Fails
// when every part of it is under a keyboard.
function tapUncovered(tc, root, item) {
    waitLaidOut(tc, item);
    tc.verify(item.visible, item.objectName + " is not shown");
    var keyboards = ["keyboard", "kb2", "keypad"].map(function(name) {
        return child(tc, root, name);
    }).filter(function(kb) { return kb.visible; });
    var steps = 6;
    for (var j = 0; j < steps; ++j) {
        for (var i = 0; i < steps; ++i) {
            var x = item.width * (i + 0.5) / steps;
            var y = item.height * (j + 0.5) / steps;
            var covered = keyboards.some(function(kb) {
                var p = item.mapToItem(kb, x, y);
                return kb.contains(Qt.point(p.x, p.y));
            });
            if (!covered) {
                tc.mouseClick(item, x, y);
                return;
            }
        }
    }
    tc.fail(item.objectName + " lies under the keyboard");
}
