import QtQuick 2.15
import QtTest 1.15
import "../shell/shell.js" as Shell
import "net.js" as Net

// The Wi-Fi page against the NetworkManager stand-in: rows and their order,
// the connection dialogue (hidden name, masked key), a saved network without
// prompt, failures, the properties of a Wi-Fi row, and network names made of
// markup that stay text and fetch nothing.
Item {
    id: top
    width: 1024
    height: 600

    property var root: null
    property var network: null
    property var page: null

    TestCase {
        id: tc
        name: "NetworkWifi"
        when: windowShown

        function child(name) { return Shell.child(tc, network, name); }
        function kb() { return Shell.child(tc, root, "kb2"); }
        function row(shown) { return Net.wifiRow(tc, page, shown); }
        function liveLists() { return liveObjects.count(network.controller, "NetworkManagerAccessPointListModel"); }

        function initTestCase() {
            var opened = Net.openNetworkSetup(Shell, tc, top);
            root = opened.root;
            network = opened.network;
            Net.configure(Shell, tc, network, "wlan0");
            page = child("wifiPage");
            compare(network.stack.currentItem, page);
            // No list built anew by the periodic scan while rows are clicked.
            var scanTimer = findChild(page, "scanTimer");
            verify(scanTimer !== null && scanTimer.running);
            scanTimer.running = false;
        }

        function init() {
            while (network.stack.currentItem !== page)
                network.stack.pop();
            Shell.child(tc, root, "msgPopUp").hideMessage();
            kb().hideKeyboard();
            // No request of the case before under way, the list read.
            tryVerify(function () { return !page.waiting && !page.busy; }, 10000, "the Wi-Fi list works");
            nm.clearCalls();
            testEnv.clearLog();
        }

        function test_1_rows() {
            var list = child("wifiList");
            tryCompare(list, "count", 6);
            var names = [];
            for (var i = 0; i < list.count; ++i) {
                list.currentIndex = i;
                names.push(list.currentItem ? findChild(list.currentItem, "ssidText").text : "?");
            }
            compare(names, ["Home", scenario.markupSsid, "Corp", "Cafe", "<Hidden>", "Open"]);

            var corp = row("Corp");
            compare(findChild(corp, "securityText").text, "Unsupported");
            verify(!findChild(corp, "connectButton").visible);
            verify(!findChild(corp, "disconnectButton").visible);
            verify(!findChild(corp, "propertiesButton").visible);
            compare(findChild(row("Open"), "securityText").text, "Unsecure");
            compare(findChild(row("Cafe"), "securityText").text, "Secure");
            compare(findChild(row("Home"), "forgetButton").opacity, 1);
            compare(findChild(row("Cafe"), "forgetButton").opacity, 0);
            // The markup name is shown as its own characters.
            compare(findChild(row(scenario.markupSsid), "ssidText").textFormat, Text.PlainText);
            compare(child("wifiPage").children.length > 0, true);
            testEnv.saveScreenshot(root, "network_wifi");
        }

        function test_2_openJoinsWithoutPrompt() {
            Shell.click(tc, row("Open"), "connectButton");
            verify(!kb().visible);
            tryVerify(function () { return Net.lastArgs("ActivateConnection") !== null; }, 10000);
            var map = Net.lastArgs("AddConnection")[0];
            compare(map.connection.id, "Open");
            verify(map["802-11-wireless-security"] === undefined);
            compare(Net.lastArgs("ActivateConnection")[2].indexOf("/AccessPoint/open") > 0, true);
        }

        // A hidden network: its name first, then the key, both typed.
        function test_3_hiddenAsksNameThenKey() {
            Shell.click(tc, row("<Hidden>"), "connectButton");
            verify(kb().visible);
            compare(kb().type, "ALPHA_NUMERIC_URL");
            compare(kb().text, "");
            compare(Shell.child(tc, root, "popUpText").text, "Hidden Network SSID");
            Shell.typeText(tc, kb(), "MyNet");
            Shell.click(tc, kb(), "key_enter");
            verify(kb().visible);
            compare(kb().type, "PASSWORD");
            compare(kb().text, "");
            compare(Shell.child(tc, root, "popUpText").text, "WiFi Password");
            Shell.typeText(tc, kb(), "secret99");
            compare(Shell.child(tc, kb(), "keyboardDisplayText").text.indexOf("secret99"), -1);
            testEnv.saveScreenshot(root, "network_wifi_password");
            Shell.click(tc, kb(), "key_enter");
            verify(!kb().visible);
            tryVerify(function () { return Net.lastArgs("AddConnection") !== null; }, 10000);
            var map = Net.lastArgs("AddConnection")[0];
            compare(map.connection.id, "MyNet");
            compare(map["802-11-wireless-security"].psk, "secret99");
        }

        function test_4_emptyKeyStops() {
            Shell.click(tc, row("Cafe"), "connectButton");
            compare(kb().type, "PASSWORD");
            Shell.click(tc, kb(), "key_enter");
            compare(Shell.child(tc, root, "popUpText").text, "Password required to connect to this network");
            compare(nm.calls("AddConnection").length, 0);
            verify(findChild(row("Cafe"), "connectButton").enabled);
        }

        // A saved network joins with its stored key, no prompt.
        function test_5_savedJoinsWithoutPrompt() {
            Shell.click(tc, row("Home"), "connectButton");
            verify(!kb().visible);
            tryVerify(function () { return Net.lastArgs("ActivateConnection") !== null; }, 10000);
            compare(nm.calls("AddConnection").length, 0);
            compare(Net.lastArgs("ActivateConnection")[0], scenario.homeConn);
        }

        function test_6_failureReasons_data() {
            return [{ tag: "wrong key", reason: 7, text: "Invalid password" },
                    { tag: "not found", reason: 53, text: "SSID of access point not found" }];
        }

        function test_6_failureReasons(data) {
            var dialog = child("failedDialog");
            verify(nm.setDeviceState(scenario.wlan0, 120, 60, data.reason));
            tryVerify(function () { return dialog.visible; }, 10000);
            compare(dialog.label, "Failed to connect to network: " + data.text);
            Shell.click(tc, dialog, "dialogYes");
            verify(!dialog.visible);
        }

        // The Wi-Fi key is never read into the page; an untouched field sends
        // none.
        function test_7_propertiesKeepStoredKey() {
            Shell.click(tc, row("Home"), "propertiesButton");
            var props = child("propertiesPage");
            compare(network.stack.currentItem, props);
            verify(child("wifiSecurityPanel").visible);
            compare(child("passwordField").text, "");
            mouseClick(Shell.child(tc, child("passwordField"), "inputBox"));
            compare(kb().type, "PASSWORD");
            compare(kb().text, "");
            Shell.click(tc, kb(), "key_cancel");
            // The list is built anew meanwhile (a finished scan, the end of a
            // connection change): the settings shown outlive the list they
            // came from.
            var shown = page.wifiModel;
            page.reload();
            verify(page.wifiModel !== shown);
            tryVerify(function () { return liveLists() === 1; }, 10000);
            Shell.click(tc, props, "saveButton");
            tryVerify(function () { return network.stack.currentItem !== props; }, 10000);
            var map = Net.lastArgs("Update", scenario.homeConn)[0];
            verify(map["802-11-wireless-security"].psk === undefined);

            Shell.click(tc, row("Home"), "propertiesButton");
            mouseClick(Shell.child(tc, child("passwordField"), "inputBox"));
            Shell.typeText(tc, kb(), "newkey123");
            Shell.click(tc, kb(), "key_enter");
            compare(Shell.child(tc, child("passwordField"), "inputText").text, "*********");
            Shell.click(tc, props, "saveButton");
            tryVerify(function () { return network.stack.currentItem !== props; }, 10000);
            compare(Net.lastArgs("Update", scenario.homeConn)[0]["802-11-wireless-security"].psk, "newkey123");
        }

        // Home's properties switched to a static address: the IP typed, then
        // DNS 1 tapped (the eth0 row is in tst_netwired).
        function test_7a_nextFieldTakesTheEntry() {
            Shell.click(tc, row("Home"), "propertiesButton");
            var props = child("propertiesPage");
            compare(network.stack.currentItem, props);
            mouseClick(child("staticChoice"));
            verify(child("ipField").visible);
            Net.nextFieldTakesTheEntry(Shell, tc, root, network, props, scenario.homeConn);
        }

        // A network named with markup, connected: the status line shows the
        // name as text and nothing is fetched. A picture put into rich text
        // on purpose is fetched, so the probe hears what the page would.
        function test_8_markupNameStaysText() {
            // Connecting, then connected: the list is built anew.
            verify(nm.setDeviceState(scenario.wlan0, 70, 30, 0));
            tryCompare(page, "busy", true, 10000);
            verify(nm.activate(scenario.wlan0, scenario.markupConn, scenario.markupAp, "192.168.9.9", 24,
                               "192.168.9.1") !== "");
            var status = child("wifiStatus");
            tryVerify(function () { return status.text.indexOf("192.168.9.9") >= 0; }, 10000);
            verify(status.text.indexOf("&lt;img src=&quot;http://127.0.0.1:") >= 0, status.text);
            verify(status.text.indexOf("<img") < 0);
            testEnv.saveScreenshot(root, "network_wifi_markup");

            var control = Qt.createQmlObject('import QtQuick 2.15; Text { textFormat: Text.RichText }', top);
            control.text = '<img src="http://127.0.0.1:' + probe.port + '/control.png">';
            tryVerify(function () { return probe.paths.indexOf("/control.png") >= 0; }, 10000);
            compare(probe.paths.indexOf("/x.png"), -1);
            control.destroy();

            tryVerify(function () { return findChild(row(scenario.markupSsid), "disconnectButton").visible; }, 10000);
            Shell.click(tc, row(scenario.markupSsid), "disconnectButton");
            tryVerify(function () { return Net.lastArgs("Disconnect") !== null; }, 10000);
            tryCompare(status, "text", "<b>Not Connected</b>", 10000);
        }

        // Every finished scan builds the list anew; the list it replaces
        // goes, and with it its hold on the device's state changes.
        function test_9_rescansLeaveOneList() {
            for (var i = 0; i < 20; ++i) {
                var shown = page.wifiModel;
                Shell.click(tc, page, "rescanButton");
                tryVerify(function () { return page.wifiModel !== shown; }, 10000, "no new list after rescan " + i);
            }
            findChild(page, "scanTimer").running = false;

            var logged = function () {
                return testEnv.log().filter(function (line) {
                    return line.indexOf("WiFi connectivity changed state") >= 0;
                }).length;
            };
            testEnv.clearLog();
            // Unavailable: a state the page does not act on.
            verify(nm.setDeviceState(scenario.wlan0, 20, 30, 0));
            tryVerify(function () { return logged() > 0; }, 10000);
            compare(logged(), 1);
            verify(nm.setDeviceState(scenario.wlan0, 30, 20, 0));
            tryVerify(function () { return logged() >= 2; }, 10000);
            compare(logged(), 2);
            tryVerify(function () { return liveLists() === 1; }, 10000);
        }

        function test_9_forgetAsksWithTheNameAsText() {
            Shell.click(tc, row(scenario.markupSsid), "forgetButton");
            var dialog = child("forgetDialog");
            verify(dialog.visible);
            verify(dialog.label.indexOf("the \"&lt;img src=&quot;http://127.0.0.1:") >= 0, dialog.label);
            verify(dialog.label.indexOf("<img") < 0);
            testEnv.saveScreenshot(root, "network_wifi_forget");
            Shell.click(tc, dialog, "dialogYes");
            tryVerify(function () { return nm.connections().indexOf(scenario.markupConn) < 0; }, 10000);
            compare(probe.paths.indexOf("/x.png"), -1);
        }

        // NetworkManager brings the connection up (the access point already
        // chosen) while the page is shown: the status line and the interface
        // row say "Connecting...", not "Connected", until it is activated.
        function test_9b_comingUpIsNoConnection_data() {
            return [{ tag: "authenticating", state: 60 }, { tag: "getting an address", state: 70 }];
        }

        function test_9b_comingUpIsNoConnection(data) {
            verify(nm.comingUp(scenario.wlan0, scenario.homeConn, scenario.homeAp, data.state) !== "");
            tryVerify(function () { return nmView.deviceState("wlan0") === data.state; }, 10000);
            var status = child("wifiStatus");
            tryCompare(status, "text", "<b>Connecting...</b>", 10000);

            Shell.click(tc, page, "backButton");
            Net.interfaceStateIs(tc, network, "wlan0", "Connecting...");
            Net.configure(Shell, tc, network, "wlan0");
            compare(network.stack.currentItem, page);
            verify(nm.activate(scenario.wlan0, scenario.homeConn, scenario.homeAp, "192.168.50.23", 24,
                               "192.168.50.1") !== "");
            tryCompare(status, "text", "<b>Connected</b><br>SSID: Home<br>IP: 192.168.50.23", 10000);
        }

        // Neither the stored key nor a typed one reaches the log.
        function test_zz_noKeyInLog() {
            var log = testEnv.log().join("\n");
            verify(log.indexOf(scenario.fixtureKey) < 0);
            verify(log.indexOf("secret99") < 0);
            verify(log.indexOf("newkey123") < 0);
        }
    }
}
