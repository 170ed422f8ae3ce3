import QtQuick 2.15
import QtTest 1.15
import "../shell/shell.js" as Shell
import "net.js" as Net

// Network Setup opened for the first time in the process while
// NetworkManager keeps silent (the stand-in stopped for 6 s): nothing of
// NetworkManagerQt is made yet. The interface list, then the Wi-Fi page and
// the Ethernet page are opened while it is silent: the screen never stands
// still for more than a second, the list is empty and the pages show that
// they work meanwhile, and all of them fill in once NetworkManager answers.
Item {
    id: top
    width: 1024
    height: 600

    TestCase {
        id: tc
        name: "NetworkFirstOpenWhileSilent"
        when: windowShown

        function test_firstOpenWhileSilent() {
            systemConfig.systemType = 3;
            var root = Shell.makeRoot(tc, top);
            var menu = Shell.child(tc, root, "serviceMenu");
            var network = menu.networkSetup;
            Shell.login(tc, root, "4242");
            tryCompare(menu, "x", 0);
            var child = function (name) { return Shell.child(tc, network, name); };
            var shown = function (name) {
                var item = findChild(network, name);
                return item !== null && item.visible;
            };

            watchdog.start();
            verify(nm.stopFor(6000), "the stand-in could not be stopped");
            network.showAsChild(menu);
            tryCompare(network, "x", 0);
            var list = child("interfaceList");
            var rowsWhileSilent = list.count;
            network.showWifi("wlan0");
            compare(network.stack.currentItem, child("wifiPage"));
            var wifiBusy = shown("busyLayer");
            network.leaveSubPages();
            network.showEthernet("eth0");
            compare(network.stack.currentItem, child("ethernetPage"));
            var ethernetBusy = shown("ethernetBusy");
            var silentThroughout = nm.isStopped();
            var gap = watchdog.longestGap();
            verify(gap <= 1000, "the GUI thread stood still for " + gap + " ms");
            verify(silentThroughout, "NetworkManager answered before the pages were opened");
            compare(rowsWhileSilent, 0, "rows while NetworkManager is silent");
            verify(wifiBusy, "the Wi-Fi page does not show that it works");
            verify(ethernetBusy, "the Ethernet page does not show that it works");

            tryVerify(function () { return !nm.isStopped(); }, 20000, "the stand-in runs again");
            tryCompare(child("ethernetAddress"), "text", "IP: 10.0.0.5", 20000);
            tryVerify(function () { return !shown("ethernetBusy"); }, 20000, "the Ethernet page stays busy");
            compare(child("ethernetStatus").text, "<b>Connected</b>");
            tryCompare(child("wifiList"), "count", 6, 20000);
            network.leaveSubPages();
            tryCompare(list, "count", 3, 20000);
            Net.interfaceStateIs(tc, network, "eth0", "Connected");
            gap = watchdog.longestGap();
            watchdog.stop();
            verify(gap <= 1000, "the GUI thread stood still for " + gap + " ms once NetworkManager answered");
        }
    }
}
