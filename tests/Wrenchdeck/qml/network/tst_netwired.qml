import QtQuick 2.15
import QtTest 1.15
import "../shell/shell.js" as Shell
import "net.js" as Net

// The interface list, the Ethernet page and the properties page against the
// NetworkManager stand-in.
Item {
    id: top
    width: 1024
    height: 600

    property var root: null
    property var network: null

    TestCase {
        id: tc
        name: "NetworkWired"
        when: windowShown

        function child(name) { return Shell.child(tc, network, name); }
        function stack() { return network.stack; }

        function initTestCase() {
            var opened = Net.openNetworkSetup(Shell, tc, top);
            root = opened.root;
            network = opened.network;
        }

        function init() {
            while (stack().depth > 1)
                stack().pop();
            Shell.child(tc, root, "msgPopUp").hideMessage();
            Shell.child(tc, root, "kb2").hideKeyboard();
            nm.clearCalls();
        }

        function test_1_interfaces() {
            var list = child("interfaceList");
            tryCompare(list, "count", 3);
            var eth0 = findChild(list, "interfaceRow_eth0");
            var wlan0 = findChild(list, "interfaceRow_wlan0");
            verify(eth0 !== null && wlan0 !== null && findChild(list, "interfaceRow_eth1") !== null);
            compare(findChild(eth0, "interfaceState").text, "Connected");
            compare(findChild(wlan0, "interfaceState").text, "Disconnected");
            testEnv.saveScreenshot(root, "network_interfaces");
        }

        function test_2_ethernet() {
            Net.configure(Shell, tc, network, "eth0");
            var page = child("ethernetPage");
            compare(stack().currentItem, page);
            compare(child("ethernetStatus").text, "<b>Connected</b>");
            tryCompare(child("ethernetAddress"), "text", "IP: 10.0.0.5", 10000);
            compare(child("ethernetNetmask").text, "Netmask: 255.255.255.0");
            compare(child("ethernetGateway").text, "Gateway:10.0.0.1");
            verify(child("ethernetAddress").visible);
            testEnv.saveScreenshot(root, "network_ethernet");

            Shell.click(tc, page, "disconnectButton");
            tryVerify(function () { return nm.calls("Disconnect").length === 1; }, 10000);
            tryCompare(child("ethernetStatus"), "text", "<b>Not Connected</b>");
            verify(!child("ethernetAddress").visible);

            tryCompare(page, "waiting", false, 10000);
            Shell.click(tc, page, "connectButton");
            tryVerify(function () { return Net.lastArgs("ActivateConnection") !== null; }, 10000);
            var args = Net.lastArgs("ActivateConnection");
            compare(args[0], scenario.wiredConn);
            compare(args[1], scenario.eth0);

            verify(nm.setDeviceState(scenario.eth0, 120, 70, 5));
            tryCompare(Shell.child(tc, root, "popUpText"), "text", "Failed to connection to network: Unknown reason (5)");

            verify(nm.setCarrier(scenario.eth0, false));
            tryCompare(child("ethernetStatus"), "text", "<b>No Cable Found</b>");
            verify(!findChild(page, "connectButton").visible);
            verify(!findChild(page, "propertiesButton").visible);
            verify(nm.setCarrier(scenario.eth0, true));
            tryVerify(function () { return findChild(page, "propertiesButton").visible; });
            Shell.click(tc, page, "backButton");
            compare(stack().depth, 1);
        }

        function openProperties() {
            Net.configure(Shell, tc, network, "eth0");
            Shell.click(tc, child("ethernetPage"), "propertiesButton");
            var page = child("propertiesPage");
            tryCompare(stack(), "currentItem", page, 10000);
            return page;
        }

        // Typing the IP guesses netmask and gateway; the sent map holds the
        // typed address and no null address.
        function test_3_staticAddress() {
            var page = openProperties();
            compare(child("propertiesTitle").text, "Properties for eth0");
            verify(child("staticChoice").checked);
            compare(child("ipField").text, "10.0.0.5");
            compare(child("dns1Field").text, "10.0.0.53");
            verify(!child("wifiSecurityPanel").visible);
            testEnv.saveScreenshot(root, "network_properties");

            var kb = Shell.child(tc, root, "kb2");
            mouseClick(Shell.child(tc, child("ipField"), "inputBox"));
            verify(kb.visible);
            compare(kb.type, "NUMERIC");
            for (var i = 0; i < 8; ++i)
                Shell.click(tc, kb, "pad_backspace");
            Shell.typePad(tc, kb, "10.1.2.7");
            compare(child("ipField").text, "10.1.2.7");
            compare(child("netmaskField").text, "255.255.255.0");
            compare(child("gatewayField").text, "10.1.2.1");
            child("dns2Field").text = "";

            Shell.click(tc, page, "saveButton");
            tryCompare(stack(), "currentItem", child("ethernetPage"), 10000);
            var map = Net.lastArgs("Update", scenario.wiredConn)[0];
            compare(map.ipv4.method, "manual");
            compare(map.ipv4.addresses.length, 1);
            compare(map.ipv4.addresses[0][0], Net.nmAddress("10.1.2.7"));
            compare(map.ipv4.addresses[0][2], Net.nmAddress("10.1.2.1"));
            compare(map.ipv4.dns, [Net.nmAddress("10.0.0.53")]);
            compare(map.connection["interface-name"], "eth0");
        }

        // Save with the keyboard still open on a field (no enter): the
        // typed value is sent, after the page's own reaction to it (an IP
        // guesses the gateway); no message.
        function test_3a_saveTakesTheOpenEntry_data() {
            return [
                { tag: "DNS 1", field: "dns1Field", typed: "10.0.0.9",
                  sent: function(map) { return map.ipv4.dns[0]; }, expected: "10.0.0.9" },
                { tag: "IP", field: "ipField", typed: "10.0.2.7",
                  sent: function(map) { return map.ipv4.addresses[0][2]; }, expected: "10.0.2.1" }
            ];
        }

        function test_3a_saveTakesTheOpenEntry(data) {
            var page = openProperties();
            var kb = Shell.child(tc, root, "kb2");
            mouseClick(Shell.child(tc, child(data.field), "inputBox"));
            verify(kb.visible);
            while (kb.text !== "")
                Shell.click(tc, kb, "pad_backspace");
            for (var i = 0; i < data.typed.length; ++i)
                Shell.click(tc, kb, "pad_" + data.typed[i]);
            Shell.tapUncovered(tc, root, Shell.child(tc, page, "saveButton"));
            tryCompare(stack(), "currentItem", child("ethernetPage"), 10000);
            var args = Net.lastArgs("Update", scenario.wiredConn);
            verify(args !== null, "nothing was sent");
            compare(data.sent(args[0]), Net.nmAddress(data.expected));
            verify(!kb.visible, "the keyboard stays shown");
            verify(!Shell.child(tc, root, "msgPopUp").shown, "a message shows");
        }

        // The IP typed (no enter), then DNS 1 tapped, a value and enter, then
        // Save: the next field took the IP as its enter key does, with the
        // page's guess of the gateway, and both values are sent. The Wi-Fi
        // connection's row is in tst_netwifi.
        function test_3b_nextFieldTakesTheEntry() {
            Net.nextFieldTakesTheEntry(Shell, tc, root, network, openProperties(), scenario.wiredConn);
        }

        // DHCP chosen over the static set-up: none of the static addressing
        // goes along, or NetworkManager would keep it beside the lease.
        function test_3c_dhcpDropsTheStaticSetup() {
            var page = openProperties();
            verify(child("staticChoice").checked);
            verify(child("ipField").text !== "");
            mouseClick(child("dhcpChoice"));
            Shell.click(tc, page, "saveButton");
            tryCompare(stack(), "currentItem", child("ethernetPage"), 10000);
            var ipv4 = Net.lastArgs("Update", scenario.wiredConn)[0].ipv4;
            compare(ipv4.method, "auto");
            var none = function (value) { return value === undefined || value.length === 0; };
            verify(none(ipv4.addresses), "addresses sent: " + JSON.stringify(ipv4.addresses));
            verify(none(ipv4["address-data"]), "address data sent: " + JSON.stringify(ipv4["address-data"]));
            verify(none(ipv4.gateway), "gateway sent: " + JSON.stringify(ipv4.gateway));
        }

        function test_4_dhcpSendsNoNullAddress() {
            var page = openProperties();
            mouseClick(child("dhcpChoice"));
            verify(!child("ipField").visible);
            child("dns1Field").text = "";
            child("dns2Field").text = "";
            Shell.click(tc, page, "saveButton");
            tryCompare(stack(), "currentItem", child("ethernetPage"), 10000);
            var map = Net.lastArgs("Update", scenario.wiredConn)[0];
            compare(map.ipv4.method, "auto");
            compare(map.ipv4.dns, []);
        }

        // A typed address that is no address refuses the save, naming the
        // field, and nothing is sent. An empty IP is no address: it is sent
        // without, NetworkManager refuses a manual method without address,
        // and the page says that nothing was saved. Either way the page stays.
        function test_5_refusedSave_data() {
            return [
                { tag: "IP above 255", field: "ipField", text: "10.1.2.300", sent: false,
                  message: "The network settings were not saved. IP is not a valid address." },
                { tag: "gateway with three parts", field: "gatewayField", text: "10.1.2", sent: false,
                  message: "The network settings were not saved. Gateway is not a valid address." },
                { tag: "DNS 2 with five parts", field: "dns2Field", text: "1.2.3.4.5", sent: false,
                  message: "The network settings were not saved. DNS 2 is not a valid address." },
                { tag: "IP with a comma", field: "ipField", text: "1,0.0.0.5", sent: false,
                  message: "The network settings were not saved. IP is not a valid address." },
                { tag: "DNS 1 with a comma at the end", field: "dns1Field", text: "10.0.0.1,2", sent: false,
                  message: "The network settings were not saved. DNS 1 is not a valid address." },
                { tag: "gateway a lone comma", field: "gatewayField", text: ",", sent: false,
                  message: "The network settings were not saved. Gateway is not a valid address." },
                { tag: "IP empty, refused by NetworkManager", field: "ipField", text: "", sent: true,
                  message: "The network settings were not saved." }
            ];
        }

        function test_5_refusedSave(data) {
            nm.exec("objects['" + scenario.wiredConn + "'].AddMethod(CONN, 'Update', 'a{sa{sv}}', '', "
                    + "\"if args[0]['ipv4']['method'] == 'manual' and not args[0]['ipv4'].get('addresses'):\\n"
                    + "    raise dbus.exceptions.DBusException('ipv4.addresses: this property cannot be empty for "
                    + "method=manual', name='org.freedesktop.NetworkManager.Settings.Connection.InvalidProperty')\")");
            var page = openProperties();
            mouseClick(child("staticChoice"));
            child("ipField").text = "10.1.2.7";
            child(data.field).text = data.text;
            Shell.click(tc, page, "saveButton");
            tryCompare(Shell.child(tc, root, "popUpText"), "text", data.message, 10000);
            compare(stack().currentItem, page);
            verify(Shell.child(tc, page, "saveButton").enabled);
            var args = Net.lastArgs("Update", scenario.wiredConn);
            if (data.sent)
                compare(args[0].ipv4.addresses, []);
            else
                compare(args, null, "nothing is sent");
            Shell.click(tc, page, "cancelButton");
            compare(stack().currentItem, child("ethernetPage"));
        }

        // Link-local is no method the page knows: it shows DHCP.
        function test_6_linkLocalShowsDhcp() {
            verify(nm.setCarrier(scenario.eth1, true));
            Net.configure(Shell, tc, network, "eth1");
            var eth = child("ethernetPage");
            compare(eth.interfaceName, "eth1");
            tryVerify(function () { return findChild(eth, "propertiesButton").visible; });
            Shell.click(tc, eth, "propertiesButton");
            tryCompare(stack(), "currentItem", child("propertiesPage"), 10000);
            verify(child("dhcpChoice").checked);
            verify(!child("staticChoice").checked);
            verify(!child("ipField").visible);
            compare(child("dns1Field").text, "");
            Shell.click(tc, child("propertiesPage"), "cancelButton");
        }

        // The Ethernet page opened while NetworkManager brings the wired
        // connection up: the interface row and the page say
        // "Connecting...", not "Connected", until it is activated.
        function test_6a_comingUpIsNoConnection_data() {
            return [{ tag: "getting an address", state: 70 }, { tag: "checking the address", state: 80 }];
        }

        function test_6a_comingUpIsNoConnection(data) {
            // Another interface first, so that the page takes eth0 anew.
            Net.configure(Shell, tc, network, "eth1");
            Shell.click(tc, child("ethernetPage"), "backButton");
            verify(nm.setCarrier(scenario.eth0, true));
            verify(nm.comingUp(scenario.eth0, scenario.wiredConn, "", data.state) !== "");
            tryVerify(function () { return nmView.deviceState("eth0") === data.state; }, 10000);
            Net.configure(Shell, tc, network, "eth0");
            compare(child("ethernetStatus").text, "<b>Connecting...</b>");
            verify(!child("ethernetAddress").visible);
            Shell.click(tc, child("ethernetPage"), "backButton");
            Net.interfaceStateIs(tc, network, "eth0", "Connecting...");
            Net.configure(Shell, tc, network, "eth0");
            verify(nm.activate(scenario.eth0, scenario.wiredConn, "", "10.0.0.5", 24, "10.0.0.1") !== "");
            tryCompare(child("ethernetStatus"), "text", "<b>Connected</b>", 10000);
            verify(child("ethernetAddress").visible);
        }

        function test_7_back() {
            Shell.click(tc, child("interfacePage"), "backButton");
            verify(!network.showMenu);
        }
    }
}
