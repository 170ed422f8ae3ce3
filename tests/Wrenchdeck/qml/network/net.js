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
