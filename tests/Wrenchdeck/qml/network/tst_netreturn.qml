import QtQuick 2.15
import QtTest 1.15
import "../shell/shell.js" as Shell
import "net.js" as Net

// The Wi-Fi page's connection dialogue and the key field of a network's
// properties, each sent back to the login while the field keyboard asks for
// a key (masked, as the password keyboard is): by the video player and by
// exitUI. The keyboard ends as its Cancel key ends it and the dialogue with
// it; the password typed at the next login logs in and reaches NetworkManager
// neither as a network's key nor as a connection; and after that login a
// field keyboard on another page is not taken for the dialogue. The same
// entries left by their sub-page's own way back; a network's key field
// opened while the dialogue asks for another network's key; the forget
// question over a return to the login; Network Setup, left at a sub-page by
// a return to the login, shown anew on its interface page.
Item {
    id: top
    width: 1024
    height: 600

    property var root: null
    property var network: null
    property var page: null

    // The Cancel of the field keyboard.
    SignalSpy { id: cancelSpy; signalName: "cancel" }

    TestCase {
        id: tc
        name: "NetworkReturn"
        when: windowShown

        function child(name) { return Shell.child(tc, network, name); }
        function kb() { return Shell.child(tc, root, "kb2"); }
        function row(shown) { return Net.wifiRow(tc, page, shown); }
        // What NetworkManager was asked to store (with the key) or bring up.
        function connectCalls() {
            var out = [];
            nm.calls("AddConnection").forEach(function(call) {
                var security = call[1]["802-11-wireless-security"];
                out.push("add " + call[1].connection.id + (security ? " with the key " + security.psk : ""));
            });
            nm.calls("ActivateConnection").forEach(function(call) { out.push("activate " + call[1]); });
            return out;
        }

        function initTestCase() {
            var opened = Net.openNetworkSetup(Shell, tc, top);
            root = opened.root;
            network = opened.network;
            Net.configure(Shell, tc, network, "wlan0");
            page = child("wifiPage");
            // No list built anew by the periodic scan while rows are clicked.
            findChild(page, "scanTimer").running = false;
        }

        // Logged in anew, on the Wi-Fi page.
        function init() {
            root.exitUI();
            Shell.login(tc, root, "4242");
            Shell.openFromMenu(tc, root, "menu_networkSetup", network);
            while (network.stack.depth > 1 && network.stack.currentItem !== page)
                network.stack.pop();
            // Left by its Back: the interface page shows.
            if (network.stack.currentItem !== page)
                Net.configure(Shell, tc, network, "wlan0");
            compare(network.stack.currentItem, page);
            nm.clearCalls();
        }

        function cleanup() {
            cancelSpy.target = null;
            // A dialogue a failed case left running ends.
            kb().cancelKeyboard();
            page.dialogueRunning = false;
            ["keyboard", "kb2", "keypad"].forEach(function(name) { Shell.child(tc, root, name).hideKeyboard(); });
            Shell.child(tc, root, "msgPopUp").hideMessage();
        }

        // The Wi-Fi page left by its Back while the dialogue asks for a key,
        // the properties page by its Cancel while its key field is edited;
        // each way back tapped where the keyboard leaves it free. The
        // keyboard ends as its Cancel key ends it, the dialogue with it, and
        // what the user types next reaches neither NetworkManager nor the
        // key field.
        function test_subPageBackEndsTheKeyEntry_data() {
            return [
                { tag: "connection dialogue", kind: "dialogue", back: "backButton" },
                { tag: "properties key", kind: "properties", back: "cancelButton" }
            ];
        }

        function test_subPageBackEndsTheKeyEntry(data) {
            var passwordField = child("passwordField");
            var subPage = page;
            if (data.kind === "dialogue") {
                Shell.click(tc, row("Cafe"), "connectButton");
                verify(page.dialogueRunning);
            } else {
                Shell.click(tc, row("Home"), "propertiesButton");
                subPage = child("propertiesPage");
                compare(network.stack.currentItem, subPage);
                mouseClick(Shell.child(tc, passwordField, "inputBox"));
            }
            verify(kb().visible);
            Shell.typeText(tc, kb(), "k");
            cancelSpy.target = kb();
            cancelSpy.clear();
            Shell.tapUncovered(tc, root, Shell.child(tc, subPage, data.back));
            verify(network.stack.currentItem !== subPage, "the way back left the sub-page shown");
            var afterBack = Shell.shownKeyboards(tc, root);
            var dialogueAfterBack = page.dialogueRunning;
            // What the user types next, on a keyboard left shown.
            if (kb().visible) {
                Shell.typeText(tc, kb(), "homekey9");
                Shell.click(tc, kb(), "key_enter");
            }
            compare(connectCalls(), [], "the next entry went to NetworkManager");
            compare(passwordField.text, "", "the next entry went into the key field");
            compare(afterBack, [], "keyboards shown after the way back");
            verify(!dialogueAfterBack, "the connection dialogue runs on");
            compare(cancelSpy.count, 1, "the field keyboard was not cancelled");
        }

        // The dialogue asks for Cafe's key; the technician opens Home's
        // properties and types a key into its key field. The dialogue ends
        // as by Cancel and the key stays Home's, in the field: NetworkManager
        // is asked neither to store nor to bring up a connection. (On this
        // screen the keyboard covers the list and the key field, so the
        // button and the field are pressed through their signals.)
        function test_anotherFieldEndsTheDialogue() {
            var passwordField = child("passwordField");
            Shell.click(tc, row("Cafe"), "connectButton");
            verify(page.dialogueRunning);
            verify(kb().visible);
            cancelSpy.target = kb();
            cancelSpy.clear();
            Shell.child(tc, row("Home"), "propertiesButton").clicked();
            compare(network.stack.currentItem, child("propertiesPage"));
            passwordField.tapped();
            verify(kb().visible);
            Shell.typeText(tc, kb(), "homekey9");
            Shell.click(tc, kb(), "key_enter");
            compare(connectCalls(), [], "Home's key went to the connection dialogue");
            compare(passwordField.text, "homekey9");
            verify(!page.dialogueRunning, "the connection dialogue runs on");
            compare(cancelSpy.count, 1, "the dialogue's entry was not cancelled");
            Shell.click(tc, child("propertiesPage"), "cancelButton");
            // The next case starts from an empty key field.
            passwordField.text = "";
        }

        // The forget question open, the program goes back to the login
        // (exitUI); after a new login Network Setup shows its interface
        // page, the Wi-Fi page shows from there without the question, and
        // Home stays stored.
        function test_forgetQuestionEndsWithAReturnToLogin() {
            var dialog = child("forgetDialog");
            Shell.click(tc, row("Home"), "forgetButton");
            verify(dialog.visible);
            root.exitUI();
            Shell.login(tc, root, "4242");
            Shell.openFromMenu(tc, root, "menu_networkSetup", network);
            compare(network.stack.currentItem, child("interfacePage"));
            Net.configure(Shell, tc, network, "wlan0");
            compare(network.stack.currentItem, page);
            var shownAfterLogin = dialog.visible;
            // The user's tap on a question left shown.
            if (dialog.visible)
                Shell.click(tc, dialog, "dialogYes");
            verify(nm.connections().indexOf(scenario.homeConn) >= 0, "Home was forgotten");
            verify(!shownAfterLogin, "the question shows after the new login");
        }

        // Network Setup on a sub-page when the program goes back to the
        // login (the video player, exitUI as a time-out does), reached from
        // the menu or from the registration's Wi-Fi step. After a new login
        // the same way leads to the interface page, and a connection's
        // properties opened again show that connection and store what Save
        // takes.
        function test_returnReopensOnTheInterfacePage_data() {
            return [
                { tag: "properties over Wi-Fi, video player", iface: "wlan0", properties: true, way: "videoPlayer" },
                { tag: "properties over Wi-Fi, exitUI", iface: "wlan0", properties: true, way: "exitUI" },
                { tag: "properties over Ethernet, video player", iface: "eth0", properties: true, way: "videoPlayer" },
                { tag: "properties over Ethernet, exitUI", iface: "eth0", properties: true, way: "exitUI" },
                { tag: "Wi-Fi page, exitUI", iface: "wlan0", properties: false, way: "exitUI" },
                { tag: "Ethernet page, video player", iface: "eth0", properties: false, way: "videoPlayer" },
                { tag: "properties over Wi-Fi from the registration, exitUI", iface: "wlan0", properties: true,
                  way: "exitUI", via: "registration" }
            ];
        }

        // Network Setup shown anew, the way the row names.
        function reachNetworkSetup(via) {
            if (via !== "registration") {
                Shell.openFromMenu(tc, root, "menu_networkSetup", network);
                return;
            }
            var about = Shell.child(tc, root, "about");
            Shell.openFromMenu(tc, root, "menu_about", about);
            mouseDoubleClickSequence(Shell.child(tc, about, "registrationCorner"), 50, 50);
            var registration = Shell.child(tc, root, "manufactureRegistration");
            tryCompare(registration, "x", 0);
            Shell.click(tc, registration, "launchWifiButton");
            tryCompare(network, "x", 0);
            compare(network.parentMenu, registration);
        }

        // The sub-page in front, and what a properties page shows.
        function shownSubPage() {
            var shown = network.stack.currentItem;
            if (shown === child("propertiesPage"))
                return "propertiesPage: " + child("propertiesTitle").text;
            return shown.objectName;
        }

        // The sub-page of the interface, the properties of its connection.
        function openSubPage(data) {
            Net.configure(Shell, tc, network, data.iface);
            var subPage = child(data.iface === "eth0" ? "ethernetPage" : "wifiPage");
            compare(network.stack.currentItem, subPage);
            if (data.properties) {
                if (data.iface === "eth0")
                    Shell.click(tc, subPage, "propertiesButton");
                else
                    Shell.click(tc, row("Home"), "propertiesButton");
                tryCompare(network.stack, "currentItem", child("propertiesPage"), 10000);
            }
            return subPage;
        }

        function test_returnReopensOnTheInterfacePage(data) {
            var setupComplete = qenTableManufacturerSetup.getValue("setupComplete");
            var conn = data.iface === "eth0" ? scenario.wiredConn : scenario.homeConn;
            var title = data.iface === "eth0" ? "Properties for eth0" : "Properties for Home";
            // From the interface page, as its Back leaves the Wi-Fi page.
            Shell.click(tc, page, "backButton");
            compare(network.stack.currentItem, child("interfacePage"));
            verify(qenTableManufacturerSetup.setValue("setupComplete", "false"));
            try {
                if (data.via === "registration") {
                    root.exitUI();
                    Shell.login(tc, root, "4242");
                    reachNetworkSetup(data.via);
                }
                openSubPage(data);
                if (data.properties)
                    compare(child("propertiesTitle").text, title);
                if (data.way === "videoPlayer")
                    Shell.videoPlayerCallsUp(tc, root);
                else
                    Shell.forceReturn(tc, root, data.way);
                Shell.login(tc, root, "4242");
                reachNetworkSetup(data.via);
                compare(shownSubPage(), "interfacePage", "Network Setup shown anew");

                var subPage = openSubPage(data);
                if (!data.properties)
                    return;
                compare(child("propertiesTitle").text, title);
                if (data.iface === "eth0") {
                    verify(child("staticChoice").checked);
                    compare(child("ipField").text, "10.0.0.5");
                    compare(child("dns1Field").text, "10.0.0.53");
                } else {
                    verify(child("wifiSecurityPanel").visible);
                }
                nm.clearCalls();
                Shell.click(tc, child("propertiesPage"), "saveButton");
                tryCompare(network.stack, "currentItem", subPage, 10000);
                var stored = Net.lastArgs("Update", conn);
                verify(stored !== null, "Save stored nothing");
                compare(stored[0].ipv4.method, data.iface === "eth0" ? "manual" : "auto");
            } finally {
                verify(qenTableManufacturerSetup.setValue("setupComplete", setupComplete));
            }
        }

        function test_returnToLoginEndsTheKeyEntry_data() {
            var rows = [];
            var ways = ["videoPlayer", "exitUI"];
            for (var w = 0; w < ways.length; ++w) {
                rows.push({ tag: "connection dialogue, " + ways[w], kind: "dialogue", way: ways[w] });
                rows.push({ tag: "properties key, " + ways[w], kind: "properties", way: ways[w] });
            }
            return rows;
        }

        function test_returnToLoginEndsTheKeyEntry(data) {
            var eBoxSerial = qenTableManufacturerSetup.getValue("eBoxSerialNumber");
            var login = Shell.child(tc, root, "keyboard");
            var passwordField = child("passwordField");
            if (data.way === "videoPlayer")
                verify(testEnv.startPeer(["--own", "reelcast"]));
            try {
                if (data.kind === "dialogue") {
                    Shell.click(tc, row("Cafe"), "connectButton");
                    verify(page.dialogueRunning);
                } else {
                    Shell.click(tc, row("Home"), "propertiesButton");
                    compare(network.stack.currentItem, child("propertiesPage"));
                    mouseClick(Shell.child(tc, passwordField, "inputBox"));
                }
                verify(kb().visible);
                compare(kb().type, "PASSWORD");
                Shell.typeText(tc, kb(), "k");
                cancelSpy.target = kb();
                cancelSpy.clear();
                Shell.forceReturn(tc, root, data.way);
                if (data.way === "exitUI") {
                    event.loadUI();
                    tryCompare(login, "visible", true);
                }
                var atLogin = Shell.shownKeyboards(tc, root);
                // The technician logs in on what shows as the password
                // keyboard.
                Shell.typeText(tc, login, "4242");
                Shell.click(tc, login, "key_enter");
                compare(connectCalls(), [], "the password typed at the login went to NetworkManager");
                compare(passwordField.text, "", "the password typed at the login went into the key field");
                compare(atLogin, ["keyboard"], "keyboards shown at the login");
                compare(Shell.child(tc, root, "serviceMenu").privilege, 10, "the password logged in");

                // A value typed on another page stays there.
                var about = Shell.child(tc, root, "about");
                Shell.openFromMenu(tc, root, "menu_about", about);
                Shell.tapAboutRow(tc, about, "E-Box Serial Number");
                verify(kb().visible);
                while (kb().text.length > 0)
                    Shell.click(tc, kb(), "key_backspace");
                Shell.typeText(tc, kb(), "EB-7");
                Shell.click(tc, kb(), "key_enter");
                compare(qenTableManufacturerSetup.getValue("eBoxSerialNumber"), "EB-7");
                compare(connectCalls(), [], "the About page's entry went to the connection dialogue");
                verify(!page.dialogueRunning, "the connection dialogue runs on");
                compare(cancelSpy.count, 1, "the field keyboard was not cancelled");
            } finally {
                if (data.way === "videoPlayer")
                    testEnv.stopPeer();
                verify(qenTableManufacturerSetup.setValue("eBoxSerialNumber", eBoxSerial));
            }
        }
    }
}
