import QtQuick 2.15
import QtTest 1.15
import "../shell/shell.js" as Shell
import "net.js" as Net

// The network pages while NetworkManager keeps silent: each tap that asks
// NetworkManager something, with the stand-in answering and with it stopped
// for 6 s around the tap. The screen never stands still for more than a
// second (a 20 ms timer of the GUI thread), the page shows that it works
// meanwhile, and the request reaches NetworkManager once it answers again.
// Then the interface list while it shows: state changes and a device added.
Item {
    id: top
    width: 1024
    height: 600

    property var root: null
    property var network: null

    TestCase {
        id: tc
        name: "NetworkStall"
        when: windowShown

        function child(name) { return Shell.child(tc, network, name); }
        function stack() { return network.stack; }
        function wifiPage() { return child("wifiPage"); }
        function shown(name) {
            var item = findChild(network, name);
            return item !== null && item.visible;
        }

        function initTestCase() {
            var opened = Net.openNetworkSetup(Shell, tc, top);
            root = opened.root;
            network = opened.network;
            findChild(wifiPage(), "scanTimer").running = false;
        }

        // On the interface page; each sub-page takes its interface anew.
        function init() {
            tryVerify(function () { return !nm.isStopped(); }, 20000, "the stand-in runs");
            network.leaveSubPages();
            child("ethernetPage").interfaceName = "";
            wifiPage().interfaceName = "";
            Shell.child(tc, root, "msgPopUp").hideMessage();
            nm.clearCalls();
        }

        function cleanup() {
            watchdog.stop();
        }

        function openEthernet(state) {
            if (state === 100)
                verify(nm.activate(scenario.eth0, scenario.wiredConn, "", "10.0.0.5", 24, "10.0.0.1") !== "");
            else
                verify(nm.setDeviceState(scenario.eth0, state, 100, 39));
            tryVerify(function () { return nmView.deviceState("eth0") === state; }, 10000);
            Net.configure(Shell, tc, network, "eth0");
            compare(stack().currentItem, child("ethernetPage"));
        }

        // wlan0 with no connection, as NetworkManager says after Disconnect.
        function disconnectWifi() {
            verify(nm.exec("d = objects['" + scenario.wlan0 + "']\n"
                           + "d.Set(DEV, 'ActiveConnection', dbus.ObjectPath('/'))\n"
                           + "d.Set(WIFI, 'ActiveAccessPoint', dbus.ObjectPath('/'))\n"
                           + "old = d.Get(DEV, 'State')\n"
                           + "d.Set(DEV, 'State', dbus.UInt32(30))\n"
                           + "d.EmitSignal(DEV, 'StateChanged', 'uuu', [dbus.UInt32(30), old, dbus.UInt32(39)])\n"
                           + "ret = 'ok'\n") === "ok");
            tryVerify(function () { return nmView.deviceState("wlan0") === 30; }, 10000);
        }

        // The Wi-Fi page opened, once the list made after its first scan
        // is read: no row goes under the tap.
        function openWifi() {
            nm.clearCalls();
            Net.configure(Shell, tc, network, "wlan0");
            compare(stack().currentItem, wifiPage());
            var first = wifiPage().wifiModel;
            tryVerify(function () { return nm.calls("RequestScan").length > 0; }, 10000, "no scan");
            tryVerify(function () {
                var page = wifiPage();
                return page.wifiModel !== first && !page.waiting && !page.busy;
            }, 10000, "no list after the scan");
            tryCompare(child("wifiList"), "count", 6, 10000);
        }

        // Stopped first: what NetworkManagerQt makes on first use is made
        // then. The row's `prepare` runs with NetworkManager answering and leaves
        // the button to tap; `busy` says whether the page shows that it
        // works; `reached` whether NetworkManager got the request.
        function taps() {
            return [
                { tag: "Ethernet Disconnect",
                  prepare: function () {
                      openEthernet(100);
                      return findChild(child("ethernetPage"), "disconnectButton");
                  },
                  busy: function () { return shown("ethernetBusy"); },
                  reached: function () {
                      return nm.calls("Disconnect").some(function (c) { return c[0] === scenario.eth0; });
                  } },
                { tag: "Ethernet page opened",
                  prepare: function () {
                      verify(nm.activate(scenario.eth0, scenario.wiredConn, "", "10.0.0.5", 24, "10.0.0.1") !== "");
                      tryVerify(function () { return nmView.deviceState("eth0") === 100; }, 10000);
                      var list = child("interfaceList");
                      tryVerify(function () { return findChild(list, "interfaceRow_eth0") !== null; }, 10000);
                      return findChild(findChild(list, "interfaceRow_eth0"), "configureButton");
                  },
                  // The addresses show once read.
                  busy: null,
                  reached: function () {
                      return stack().currentItem === child("ethernetPage")
                              && child("ethernetAddress").text === "IP: 10.0.0.5";
                  } },
                { tag: "Ethernet Connect",
                  prepare: function () {
                      openEthernet(30);
                      return findChild(child("ethernetPage"), "connectButton");
                  },
                  busy: function () { return shown("ethernetBusy"); },
                  reached: function () {
                      var args = Net.lastArgs("ActivateConnection");
                      return args !== null && args[0] === scenario.wiredConn && args[1] === scenario.eth0;
                  } },
                { tag: "Ethernet Properties",
                  prepare: function () {
                      openEthernet(100);
                      return findChild(child("ethernetPage"), "propertiesButton");
                  },
                  busy: function () { return shown("ethernetBusy"); },
                  reached: function () {
                      return stack().currentItem === child("propertiesPage")
                              && child("ipField").text === "10.0.0.5";
                  } },
                { tag: "properties Save",
                  prepare: function () {
                      openEthernet(100);
                      Shell.click(tc, child("ethernetPage"), "propertiesButton");
                      tryCompare(stack(), "currentItem", child("propertiesPage"), 10000);
                      return findChild(child("propertiesPage"), "saveButton");
                  },
                  busy: function () { return shown("propertiesBusy"); },
                  reached: function () {
                      return Net.lastArgs("Update", scenario.wiredConn) !== null
                              && stack().currentItem === child("ethernetPage");
                  } },
                { tag: "Wi-Fi page opened",
                  prepare: function () {
                      var list = child("interfaceList");
                      tryVerify(function () { return findChild(list, "interfaceRow_wlan0") !== null; }, 10000);
                      return findChild(findChild(list, "interfaceRow_wlan0"), "configureButton");
                  },
                  busy: function () { return shown("busyLayer"); },
                  reached: function () {
                      return child("wifiList").count === 6 && nm.calls("RequestScan").length > 0;
                  } },
                { tag: "saved network joined",
                  prepare: function () {
                      disconnectWifi();
                      openWifi();
                      return findChild(Net.wifiRow(tc, wifiPage(), "Home"), "connectButton");
                  },
                  busy: function () { return shown("busyLayer"); },
                  reached: function () {
                      var args = Net.lastArgs("ActivateConnection");
                      return args !== null && args[0] === scenario.homeConn;
                  } },
                { tag: "Forget",
                  prepare: function () {
                      // A network stored for this row alone.
                      var stored = nm.addWifiConnection(scenario.wlan0, "Cafe", "AA:00:00:00:00:02", "cafe-key-1");
                      verify(stored !== "");
                      openWifi();
                      tryVerify(function () {
                          return findChild(Net.wifiRow(tc, wifiPage(), "Cafe"), "forgetButton").enabled;
                      }, 10000);
                      Shell.click(tc, Net.wifiRow(tc, wifiPage(), "Cafe"), "forgetButton");
                      var dialog = child("forgetDialog");
                      verify(dialog.visible);
                      tc.forgotten = stored;
                      return findChild(dialog, "dialogYes");
                  },
                  busy: function () { return shown("busyLayer"); },
                  reached: function () { return nm.connections().indexOf(tc.forgotten) < 0; } }
            ];
        }

        property string forgotten: ""

        function test_1_tapWhileSilent_data() {
            var rows = [];
            taps().forEach(function (tap) {
                [true, false].forEach(function (stopped) {
                    rows.push({ tag: tap.tag + (stopped ? ", NetworkManager stopped" : ", answering"),
                                tap: tap, stopped: stopped });
                });
            });
            return rows;
        }

        function test_1_tapWhileSilent(data) {
            var button = data.tap.prepare();
            verify(button !== null && button.visible, "nothing to tap");
            Shell.waitLaidOut(tc, button);
            watchdog.start();
            if (data.stopped)
                verify(nm.stopFor(6000), "the stand-in could not be stopped");
            mouseClick(button);
            var busyWhileStopped = data.tap.busy === null || data.tap.busy();
            tryVerify(function () { return !nm.isStopped(); }, 20000, "the stand-in runs again");
            tryVerify(data.tap.reached, 20000, "the request reached NetworkManager");
            var gap = watchdog.longestGap();
            watchdog.stop();
            verify(gap <= 1000, "the GUI thread stood still for " + gap + " ms");
            if (data.stopped)
                verify(busyWhileStopped, "the page did not show that it works");
        }

        // The list shown: eth0 goes from Activated to Disconnected and a
        // wired interface is added; the rows follow within 2 s.
        function test_2_interfaceListFollows() {
            verify(nm.activate(scenario.eth0, scenario.wiredConn, "", "10.0.0.5", 24, "10.0.0.1") !== "");
            tryVerify(function () { return nmView.deviceState("eth0") === 100; }, 10000);
            child("interfacePage").reload();
            Net.interfaceStateIs(tc, network, "eth0", "Connected");
            var list = child("interfaceList");
            var count = list.count;

            verify(nm.setDeviceState(scenario.eth0, 30, 100, 39));
            verify(nm.addEthernet("9", "eth9", 30) !== "");
            var row = function (iface) { return findChild(list, "interfaceRow_" + iface); };
            tryVerify(function () {
                return row("eth0") !== null && findChild(row("eth0"), "interfaceState").text === "Disconnected";
            }, 2000, "eth0 still shows " + findChild(row("eth0"), "interfaceState").text);
            tryVerify(function () { return row("eth9") !== null; }, 2000, "no row for the new interface");
            compare(list.count, count + 1);
            compare(findChild(row("eth9"), "interfaceState").text, "Disconnected");
        }
    }
}
