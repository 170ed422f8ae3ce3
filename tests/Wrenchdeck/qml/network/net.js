// Helpers of the network page tests. `tc` is the calling TestCase.
// Shell: the shell tests' helpers (shell.js) as the test file imported them.

// The gateway's root page with the network set-up page shown.
function openNetworkSetup(Shell, tc, top) {
    systemConfig.systemType = 3;
    var root = Shell.makeRoot(tc, top);
    var menu = Shell.child(tc, root, "serviceMenu");
    var network = menu.networkSetup;
    tc.verify(network !== null, "the gateway has the network set-up page");
    Shell.login(tc, root, "4242");
    tc.tryCompare(menu, "x", 0);
    network.showAsChild(menu);
    tc.tryCompare(network, "x", 0);
    return { root: root, network: network };
}

// The interface page's row of an interface.
function configure(Shell, tc, network, iface) {
    var list = Shell.child(tc, network, "interfaceList");
    tc.tryVerify(function () { return tc.findChild(list, "interfaceRow_" + iface) !== null; }, 10000);
    Shell.click(tc, tc.findChild(list, "interfaceRow_" + iface), "configureButton");
}

// Waits (10 s at most) until the interface page's row of an interface shows
// this state, and compares.
function interfaceStateIs(tc, network, iface, text) {
    var list = tc.findChild(network, "interfaceList");
    var shown = function () {
        var row = tc.findChild(list, "interfaceRow_" + iface);
        return row === null ? null : tc.findChild(row, "interfaceState").text;
    };
    var deadline = Date.now() + 10000;
    while (shown() !== text && Date.now() < deadline)
        tc.wait(50);
    tc.compare(shown(), text, "the state on the row of " + iface);
}

// The Wi-Fi row showing this network name ("<Hidden>" for a hidden one).
function wifiRow(tc, page, shown) {
    var list = Shell.child(tc, page, "wifiList");
    var found = null;
    tc.tryVerify(function () {
        found = null;
        var rows = list.contentItem.children;
        for (var i = 0; i < rows.length; ++i) {
            var t = tc.findChild(rows[i], "ssidText");
            if (t !== null && t.text === shown)
                found = rows[i];
        }
        return found !== null;
    }, 10000, "no row " + shown);
    // Scrolled into view, so that a click reaches it.
    list.positionViewAtIndex(Number(found.objectName.replace("wifiRow_", "")), 2 /* ListView.Contain */);
    return found;
}

// The first argument of the last call of a method (to one object, when
// given), as the mock took it.
function lastArgs(method, path) {
    var calls = nm.calls(method);
    for (var i = calls.length - 1; i >= 0; --i) {
        if (path === undefined || calls[i][0] === path)
            return calls[i].slice(1);
    }
    return null;
}

// An IPv4 address as NetworkManager's "au" entries carry it.
function nmAddress(text) {
    var p = text.split(".");
    return ((Number(p[3]) << 24) >>> 0) + (Number(p[2]) << 16) + (Number(p[1]) << 8) + Number(p[0]);
}

// On the properties page shown (static addressing): the IP typed on kb2 (no
// enter), then DNS 1 tapped, a value and enter, then Save. The next field
// takes the IP as its enter key does, with the page's guess of the gateway,
// and NetworkManager's Update of conn carries every value typed.
function nextFieldTakesTheEntry(Shell, tc, root, network, page, conn) {
    var kb = Shell.child(tc, root, "kb2");
    var child = function(name) { return Shell.child(tc, network, name); };
    var type = function(field, text) {
        // On this screen the pad covers every field: a field tapped with the
        // pad up is tapped by the box's own signal.
        if (kb.visible)
            child(field).tapped();
        else
            Shell.click(tc, child(field), "inputBox");
        tc.verify(kb.visible && kb.owner === child(field), "kb2 opens on " + field);
        while (kb.text !== "")
            Shell.click(tc, kb, "pad_backspace");
        for (var i = 0; i < text.length; ++i)
            Shell.click(tc, kb, "pad_" + text[i]);
    };
    type("ipField", "10.1.2.7");
    type("dns1Field", "10.0.0.9");
    Shell.click(tc, kb, "pad_enter");
    tc.compare(child("ipField").text, "10.1.2.7", "the IP once DNS 1 was tapped");
    tc.compare(child("gatewayField").text, "10.1.2.1", "the gateway guessed from the IP");
    Shell.tapUncovered(tc, root, Shell.child(tc, page, "saveButton"));
    tc.tryVerify(function () { return network.stack.currentItem !== page; }, 10000, "Save stayed on the page");
    var args = lastArgs("Update", conn);
    tc.verify(args !== null, "nothing was sent");
    tc.compare(args[0].ipv4.addresses[0][0], nmAddress("10.1.2.7"), "the address sent");
    tc.compare(args[0].ipv4.addresses[0][2], nmAddress("10.1.2.1"), "the gateway sent");
    tc.compare(args[0].ipv4.dns[0], nmAddress("10.0.0.9"), "DNS 1 sent");
}
