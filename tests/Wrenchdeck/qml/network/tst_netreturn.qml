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
// field keyboard on another page is not taken for the dialogue.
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
            while (network.stack.currentItem !== page)
                network.stack.pop();
            nm.clearCalls();
        }

        function cleanup() {
            cancelSpy.target = null;
            ["keyboard", "kb2", "keypad"].forEach(function(name) { Shell.child(tc, root, name).hideKeyboard(); });
            Shell.child(tc, root, "msgPopUp").hideMessage();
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
