.import "shell.js" as Shell

// Where a finger reaches the controls on the screen: `root` is the root page
// (the screen), `tc` the calling TestCase.

// The point of the screen where a finger taps the item: its centre;
// null when that lies off the screen.
function fingerPoint(tc, root, item) {
    Shell.waitLaidOut(tc, item);
    var c = item.mapToItem(root, item.width / 2, item.height / 2);
    if (c.x < 0 || c.y < 0 || c.x >= root.width || c.y >= root.height)
        return null;
    return c;
}

// Whether a finger at the item's centre reaches it: what lies over
// the pages may take its place once they have slid in.
function reachable(tc, root, item) {
    var c = fingerPoint(tc, root, item);
    if (c === null)
        return false;
    for (var t = takerAt(root, c.x, c.y); t; t = t.parent) {
        if (t === item)
            return true;
    }
    return false;
}

// Whether the item takes a press at a point of it: a mouse area, a
// flickable, a text input or an input control.
function takesTouch(item) {
    return item.acceptedButtons !== undefined
        || item.flickableDirection !== undefined
        || item.cursorPosition !== undefined
        || (item.focusPolicy !== undefined && (item.pressed !== undefined || item.up !== undefined));
}

// The item that takes a press at (x, y) of item, as the window hands
// it on: the topmost one, children over their parent, a higher z and
// a later child over an earlier one; null for none.
function takerAt(item, x, y) {
    if (!item.visible || !item.enabled)
        return null;
    var inside = x >= 0 && y >= 0 && x <= item.width && y <= item.height;
    if (item.clip && !inside)
        return null;
    var kids = [];
    for (var i = 0; i < item.children.length; ++i)
        kids.push({ item: item.children[i], order: i });
    kids.sort(function(a, b) { return b.item.z - a.item.z || b.order - a.order; });
    for (var k = 0; k < kids.length; ++k) {
        var p = item.mapToItem(kids[k].item, x, y);
        var taker = takerAt(kids[k].item, p.x, p.y);
        if (taker !== null)
            return taker;
    }
    return inside && takesTouch(item) ? item : null;
}

// Whether the item shows: visible, not faded out, and inside every
// item that clips it.
function shows(item) {
    if (!item.visible)
        return false;
    for (var a = item; a; a = a.parent) {
        if (a.opacity === 0)
            return false;
        if (a !== item && a.clip) {
            var c = item.mapToItem(a, item.width / 2, item.height / 2);
            if (c.x < 0 || c.y < 0 || c.x >= a.width || c.y >= a.height)
                return false;
        }
    }
    return true;
}

// The part of the item that the items clipping it let show, in the
// coordinates of the screen.
function seenPart(root, item) {
    var from = item.mapToItem(root, 0, 0);
    var to = item.mapToItem(root, item.width, item.height);
    for (var a = item.parent; a && a !== root; a = a.parent) {
        if (!a.clip)
            continue;
        var f = a.mapToItem(root, 0, 0);
        var t = a.mapToItem(root, a.width, a.height);
        from = Qt.point(Math.max(from.x, f.x), Math.max(from.y, f.y));
        to = Qt.point(Math.min(to.x, t.x), Math.min(to.y, t.y));
    }
    return Qt.rect(from.x, from.y, to.x - from.x, to.y - from.y);
}

// Whether the item and every item that holds it are enabled (its
// enabled property is its own alone).
function isEnabled(item) {
    for (var a = item; a; a = a.parent) {
        if (!a.enabled)
            return false;
    }
    return true;
}

// The controls shown under item: items that take touches and hold
// none; one that fills its parent among others is a catcher of the
// touches between them, not a control.
function controlsIn(item, found) {
    var holds = false;
    for (var i = 0; i < item.children.length; ++i) {
        if (controlsIn(item.children[i], found))
            holds = true;
    }
    if (!item.visible || !item.enabled || !takesTouch(item))
        return holds;
    if (!holds && shows(item) && isEnabled(item) && !fillsParentAmongOthers(item))
        found.push(item);
    return true;
}

function fillsParentAmongOthers(item) {
    var parent = item.parent;
    if (!parent || item.width < parent.width || item.height < parent.height)
        return false;
    var others = [];
    for (var i = 0; i < parent.children.length; ++i) {
        if (parent.children[i] !== item)
            controlsIn(parent.children[i], others);
    }
    return others.length > 0;
}

function describe(root, item) {
    if (item === null)
        return "nothing";
    var name = "";
    for (var a = item; a && name === ""; a = a.parent)
        name = a.objectName;
    var text = item.parent && item.parent.text !== undefined ? " \"" + item.parent.text + "\"" : "";
    var c = item.mapToItem(root, item.width / 2, item.height / 2);
    return name + text + " at " + Math.round(c.x) + "," + Math.round(c.y);
}

var insets = [[0.1, 0.1], [0.9, 0.1], [0.1, 0.9], [0.9, 0.9]];

// The controls shown under item that a finger cannot reach at their
// centre.
function unreachable(tc, root, item) {
    var controls = [];
    controlsIn(item, controls);
    tc.verify(controls.length > 0, "no control shown");
    var wrong = [];
    for (var i = 0; i < controls.length; ++i) {
        var control = controls[i];
        var c = control.mapToItem(root, control.width / 2, control.height / 2);
        if (c.x < 0 || c.y < 0 || c.x >= root.width || c.y >= root.height) {
            wrong.push(describe(root, control) + " off the screen");
            continue;
        }
        var seen = seenPart(root, control);
        if (seen.x < 0 || seen.y < 0 || seen.x + seen.width > root.width || seen.y + seen.height > root.height) {
            wrong.push(describe(root, control) + " in part off the screen");
            continue;
        }
        var taker = takerAt(root, c.x, c.y);
        if (taker !== control) {
            wrong.push(describe(root, control) + " under " + describe(root, taker));
            continue;
        }
        // The capture button, which stands over the pages, covers no
        // part of a button (an area drawn on a page; not the page's
        // own unseen corners, nor a flickable's text).
        var button = Shell.child(tc, root, "captureButton");
        var drawn = control.parent.showMenu === undefined && control.parent.color !== undefined
                    && control.acceptedButtons !== undefined;
        for (var p = 0; p < insets.length && drawn && control.parent !== button; ++p) {
            var at = control.mapToItem(root, control.width * insets[p][0], control.height * insets[p][1]);
            if (button.contains(button.mapFromItem(root, at.x, at.y)) && takerAt(root, at.x, at.y) !== control) {
                wrong.push(describe(root, control) + " in part under " + describe(root, takerAt(root, at.x, at.y)));
                break;
            }
        }
    }
    return wrong;
}

// The words of the texts shown under item that are wider than their text
// (a wrapping text breaks them inside), as "word" width px on width.
// Elided texts say what they cut themselves and are left out.
function brokenWords(tc, item) {
    var metrics = Qt.createQmlObject("import QtQuick 2.15; TextMetrics {}", tc);
    var found = [];
    (function walk(it) {
        if (!it.visible)
            return;
        if (it.wrapMode !== undefined && it.text !== undefined && it.text !== "" && it.width > 0
                && it.wrapMode !== 0 && !it.truncated) {
            metrics.font = it.font;
            var words = String(it.text).split(/\s+/);
            for (var w = 0; w < words.length; ++w) {
                metrics.text = words[w];
                if (metrics.advanceWidth > it.width)
                    found.push("\"" + words[w] + "\" " + Math.round(metrics.advanceWidth) + " px on "
                               + Math.round(it.width));
            }
        }
        for (var i = 0; i < it.children.length; ++i)
            walk(it.children[i]);
    })(item);
    metrics.destroy();
    return found;
}
