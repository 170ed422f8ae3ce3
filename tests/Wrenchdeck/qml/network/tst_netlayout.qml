import QtQuick 2.15
import QtTest 1.15
import "../shell/shell.js" as Shell
import "../shell/layout.js" as Layout
import "net.js" as Net

// The network pages on the gateway's 800 x 480 screen with screen captures
// on: the Wi-Fi page's Back, tapped at its centre, leaves the page and takes
// no capture; every control of the interface, Ethernet, Wi-Fi and properties
// pages, of their field keyboards and questions, takes the touch at its
// centre.
Item {
    id: top
    width: 800
    height: 480

    property var root: null
    property var network: null

    SignalSpy {
        id: spotSpy
        signalName: "triggered"
    }

    TestCase {
        id: tc
        name: "NetworkLayout"
        when: windowShown

        readonly property var configKeys: ["screenWidth", "screenHeight", "serviceWidth", "serviceHeight"]
        property var savedConfig: ({})
        property string savedShots: ""

        function child(name) { return Shell.child(tc, network, name); }
        function captureButton() { return Shell.child(tc, root, "captureButton"); }

        function initTestCase() {
            for (var i = 0; i < configKeys.length; ++i) {
                savedConfig[configKeys[i]] = systemConfig[configKeys[i]];
                systemConfig[configKeys[i]] = i % 2 === 0 ? 800 : 480;
            }
            savedShots = qenTableDictionary.getDictionaryValue("screenshotEnabled");
            qenTableDictionary.setDictionaryValue("screenshotEnabled", "true");
            var opened = Net.openNetworkSetup(Shell, tc, top);
            root = opened.root;
            network = opened.network;
            verify(captureButton().visible, "captures are on");
        }

        function cleanupTestCase() {
            for (var i = 0; i < configKeys.length; ++i)
                systemConfig[configKeys[i]] = savedConfig[configKeys[i]];
            qenTableDictionary.setDictionaryValue("screenshotEnabled", savedShots);
        }

        function init() {
            Shell.child(tc, root, "kb2").hideKeyboard();
            child("forgetDialog").close();
            while (network.stack.depth > 1)
                network.stack.pop();
            Shell.child(tc, root, "msgPopUp").hideMessage();
        }

        function cleanup() {
            tryCompare(captureButton(), "capturing", false, 5000);
        }

        // Waits until the capture button has followed what the page shows.
        function settled() {
            spotSpy.target = Shell.child(tc, root, "captureSpotTimer");
            spotSpy.clear();
            tryVerify(function() { return spotSpy.count >= 2; }, 5000);
        }

        // The Wi-Fi page's list read from NetworkManager, no request out.
        function wifiSettled(page) {
            tryVerify(function () { return !page.waiting && !page.busy; }, 10000, "the Wi-Fi list works");
        }

        function openWifi() {
            Net.configure(Shell, tc, network, "wlan0");
            var page = child("wifiPage");
            tryCompare(network.stack, "currentItem", page);
            findChild(page, "scanTimer").running = false;
            tryCompare(network.stack, "busy", false);
            wifiSettled(page);
            return page;
        }

        function shotPath() {
            var day = new Date();
            return testEnv.root + "/home/quenwick/Pictures/" + root.title + "_" + (day.getMonth() + 1) + "_" + day.getDate() + ".png";
        }

        function test_wifiBack() {
            var page = openWifi();
            settled();
            var shot = shotPath();
            testEnv.removeFile(shot);
            var back = Shell.child(tc, page, "backButton");
            var c = Layout.fingerPoint(tc, root, back);
            verify(c !== null, "Back's centre on the screen");
            mouseClick(root, c.x, c.y);
            tryCompare(captureButton(), "capturing", false, 5000);
            var outcome = (network.stack.currentItem !== page ? "left" : "stayed") + ", "
                        + (testEnv.fileExists(shot) ? "captured" : "no capture");
            compare(outcome, "left, no capture");
        }

        // The Ethernet and Wi-Fi pages keep every word whole in each
        // language.
        function test_wordsWhole_data() {
            var rows = [];
            var languages = ["english", "german", "spanish", "french"];
            for (var l = 0; l < languages.length; ++l) {
                rows.push({ tag: "Ethernet, " + languages[l], iface: "eth0", language: languages[l] });
                rows.push({ tag: "Wi-Fi, " + languages[l], iface: "wlan0", language: languages[l] });
            }
            return rows;
        }

        function test_wordsWhole(data) {
            qenTableDictionary.setDictionaryValue("language", data.language);
            qenTranslations.languageUpdate();
            try {
                Net.configure(Shell, tc, network, data.iface);
                tryCompare(network.stack, "busy", false);
                var page = network.stack.currentItem;
                if (data.iface === "wlan0") {
                    findChild(page, "scanTimer").running = false;
                    wifiSettled(page);
                }
                compare(Layout.brokenWords(tc, page), []);
            } finally {
                qenTableDictionary.setDictionaryValue("language", "english");
                qenTranslations.languageUpdate();
            }
        }

        // What each row shows, from the interface page: an interface
        // configured, a button of a Wi-Fi row tapped, a field tapped.
        function test_reachable_data() {
            return [
                { tag: "interfaces" },
                { tag: "Ethernet", iface: "eth0" },
                { tag: "Wi-Fi", iface: "wlan0" },
                { tag: "Wi-Fi password", iface: "wlan0", row: "Cafe", button: "connectButton", over: "kb2" },
                { tag: "forget question", iface: "wlan0", row: "Home", button: "forgetButton", over: "forgetDialog" },
                { tag: "Wi-Fi properties", iface: "wlan0", row: "Home", button: "propertiesButton" },
                { tag: "Ethernet properties", iface: "eth0", button: "propertiesButton" },
                { tag: "Ethernet properties keypad", iface: "eth0", button: "propertiesButton", field: "ipField",
                  over: "kb2" }
            ];
        }

        function test_reachable(data) {
            if (data.iface !== undefined) {
                Net.configure(Shell, tc, network, data.iface);
                tryCompare(network.stack, "busy", false);
                var page = network.stack.currentItem;
                if (data.iface === "wlan0") {
                    findChild(page, "scanTimer").running = false;
                    wifiSettled(page);
                }
                if (data.button !== undefined) {
                    var holder = data.row !== undefined ? Net.wifiRow(tc, page, data.row) : page;
                    // The capture button has moved off what the page now shows.
                    settled();
                    Shell.click(tc, holder, data.button);
                    if (data.button === "propertiesButton")
                        tryCompare(network.stack, "currentItem", child("propertiesPage"), 10000);
                    tryCompare(network.stack, "busy", false);
                }
                if (data.field !== undefined) {
                    mouseClick(child("staticChoice"));
                    Shell.click(tc, child(data.field), "inputBox");
                }
            }
            var over = data.over === undefined ? root
                     : data.over === "kb2" ? Shell.child(tc, root, "kb2") : child(data.over);
            tryCompare(over, "visible", true);
            settled();
            var wrong = [];
            for (var waited = 0; waited < 3000; waited += 50) {
                wrong = Layout.unreachable(tc, root, over);
                if (wrong.length === 0)
                    break;
                wait(50);
            }
            compare(wrong, []);
        }
    }
}
