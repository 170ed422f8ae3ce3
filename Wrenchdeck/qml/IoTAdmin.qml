import QtQuick 2.15
import MyLibrary 2.0
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/constants.js" as Constants

// "IoT Admin": the interface table and the seven network tests, the backup
// and restore of the IoT configuration and the media-feed panel "Remote
// Content". Its controller starts the media-feed poll when the page is
// built (the root page builds it at start-up).
Widget_MenuPage {
    id: page
    backControl: backKey

    pageTitle: tr("IoT Admin") + qenTranslations.languageBinder

    readonly property bool isGateway: systemConfig.systemType === Constants.SYSTEM_ZEMLOGATEWAY
    property string netInfoText: ""
    // The lights, in the order of the table: CDN, CMS, DNS, IoT, OTA1, OTA2,
    // Splash Free.
    property var results: [false, false, false, false, false, false, false]
    readonly property var lightNames: ["CDN", "CMS", "DNS", "IoT", "OTA1", "OTA2", "Splash Free"]
    property bool feedEnabled: false
    // The page's tests, which let events through while they wait. While one
    // runs, begun by this showing of the page or an earlier one, neither
    // starts again.
    readonly property string networkWork: "network test"
    readonly property string feedWork: "feed test"
    readonly property bool testRunning: workRunning(networkWork) || workRunning(feedWork)
    // The IoT configuration's backup and restore are running work of the
    // program while their script runs: one at a time, and one still running
    // after scriptLimitSeconds is stopped.
    readonly property string iotBackupWork: "IoT configuration backup"
    readonly property string iotRestoreWork: "IoT configuration restore"
    readonly property bool scriptRunning: workRunning(iotBackupWork) || workRunning(iotRestoreWork)
    property int scriptLimitSeconds: 3600

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    Component.onCompleted: netInfo.setDoLumoraCheck()

    // The message the network test of this showing keeps up while it runs
    // (msgPopUp's token, 0 when none).
    property int testMessage: 0

    onShowMenuChanged: {
        if (showMenu) {
            if (!isGateway)
                growFrame(150, 250);
            netInfoText = netInfo.getNetInfo();
            readFeedSettings();
            results = [false, false, false, false, false, false, false];
        } else {
            // Left while the test runs on: its message goes with the page
            // (shown again, the page says that the test runs).
            msgPopUp.hideMessageOf(testMessage);
            testMessage = 0;
        }
    }

    function setting(key) {
        return String(qenTableDictionary.getDictionaryValue(key));
    }

    function readFeedSettings() {
        urlField.text = setting("lumoraUrl");
        readFeedSwitch();
    }

    function readFeedSwitch() {
        var n = Number(setting("lumoraEnabled"));
        feedEnabled = setting("lumoraEnabled") !== "" && !isNaN(n) && n !== 0;
    }

    // The seven tests one after the other; the pop-up stays while they run.
    function runNetworkTests() {
        if (testRunning)
            return;
        var message = tr("Testing Network Connections");
        testMessage = msgPopUp.showMessage(message, 0);
        // The tests let events through while they wait: no other choice
        // of this showing acts meanwhile.
        var job = page.beginWork(networkWork);
        var r = [];
        var here = false;
        try {
            r.push(netInfo.testURLConnect(setting("netTestCdnUrl")));
            r.push(netInfo.testURLConnect(setting("netTestCmsUrl")));
            r.push(netInfo.testDNS(setting("netTestDnsHost")));
            r.push(netInfo.testMQTT(setting("netTestIotHost"), Number(setting("netTestIotPort"))));
            r.push(netInfo.testURLConnect(setting("netTestOta1Url")));
            r.push(netInfo.testURLConnect(setting("netTestOta2Url")));
            r.push(netInfo.testDMSStatusPage());
        } finally {
            here = page.endWork(job);
        }
        if (here) {
            testMessage = 0;
            results = r;
            msgPopUp.showMessage(message, 1);
        } else {
            console.log("Network test ended after its page was left: " + r);
        }
    }

    function openChooser(properties, onChosen) {
        properties.localFolder = TIDEWELL_LOCATION_PICTURES_SHARED;
        properties.objectName = "iotFileSelect";
        return openFileChooser(page, properties, onChosen);
    }

    function loadConfiguration() {
        return openChooser({ onlyShowIoTConfigFilesInMedia: true }, restoreFrom);
    }

    function restoreFrom(path) {
        console.log("configuration load called with file " + path);
        if (scriptRunning) {
            console.log("An IoT configuration script is running; " + path + " is not loaded");
            return;
        }
        runConfigScript(iotRestoreWork, ["./Scripts/iotRestore.sh", path], tr("IoT configuration restore did not finish"));
    }

    // A configuration script in the full-screen console, as running work.
    function runConfigScript(work, args, unfinishedText) {
        var outcome = page.runAsWork(work, "console-launch-fullscreen", args, scriptLimitSeconds);
        if (outcome.ending === "timedOut" && outcome.here)
            msgPopUp.showMessage(unfinishedText, 0, true);
    }

    function backup() {
        var drives = qenFileHelper.findMediaDevices();
        if (drives.length === 0) {
            missingUSBComponent.createObject(page).show();
            return;
        }
        if (scriptRunning)
            return;
        runConfigScript(iotBackupWork, ["./Scripts/iotBackup.sh", MEDIA_DIRECTORY + "/" + drives[0] + "/device-config.tar.gz"],
                        tr("IoT configuration backup did not finish"));
    }

    // The switch turns over only when the value is stored; after a refused
    // write it shows the stored value.
    function toggleFeed() {
        if (page.stored(qenTableDictionary.setDictionaryValue("lumoraEnabled", feedEnabled ? "0" : "1")))
            feedEnabled = !feedEnabled;
        else
            readFeedSwitch();
    }

    // A good feed is stored and handed to the video player, also when the
    // page was left while the test ran; what the test found is shown only
    // on the showing that started it.
    function testFeed() {
        // A tap that comes while the test waits may reach this button again.
        if (testRunning)
            return false;
        var url = urlField.text;
        var job = page.beginWork(feedWork);
        var good = false;
        var here = false;
        try {
            good = netInfo.testURL(url);
        } finally {
            here = page.endWork(job);
        }
        if (!good) {
            if (here)
                msgPopUp.showMessage(tr("Invalid URL or not Lumora feed"), 5000, true);
            else
                console.log("Feed test ended after its page was left: not a feed: " + url);
            return false;
        }
        // A URL that could not be stored is not handed over either: the poll
        // would hand the stored one back at its next check.
        var written = qenTableDictionary.setDictionaryValue("lumoraUrl", url);
        if (written !== true) {
            if (here)
                page.stored(written);
            else
                console.log("Feed test ended after its page was left: the URL was not stored");
            return false;
        }
        if (here)
            msgPopUp.showMessage(tr("Video Player is downloading files.\r\n\r\nPlaylist will update when all files are transfered."),
                                 5000, true);
        eventSignaler.setPlaylist(url);
        return true;
    }

    function loadFeedFromUSB() {
        return openChooser({}, feedFileChosen);
    }

    // The file's first line without its line end.
    function feedFileChosen(path) {
        var line = String(qenFileHelper.readOneLineFile(path)).replace(/[\r\n]+$/, "");
        if (line.indexOf("http") >= 0)
            urlField.text = line;
        else
            msgPopUp.showMessage(tr("Invalid URL"));
    }

    QMLNetInfoController {
        id: netInfo
        objectName: "netInfo"
    }

    Component {
        id: missingUSBComponent
        Widget_ConfirmationDialog {
            id: missingUSB
            objectName: "missingUSB"
            label: page.tr("Please insert a USB memory stick and try again.") + qenTranslations.languageBinder
            yesButtonText: page.tr("Ok") + qenTranslations.languageBinder
            noButtonVisible: false
            // Gone once closed: by its Ok, or with the page.
            onClosed: missingUSB.destroy()
        }
    }

    Column {
        id: leftColumn
        x: 2 * Style.margin
        y: Style.margin
        spacing: 2 * Style.spacing

        Text {
            text: page.tr("Load IoT Configuration Files") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        Row {
            spacing: Style.spacing
            Widget_Quenco_Button2 {
                objectName: "iotLoadButton"
                enabled: !page.scriptRunning
                text: page.tr("Load") + qenTranslations.languageBinder
                onClicked: page.loadConfiguration()
            }
            Widget_Quenco_Button2 {
                objectName: "iotBackupButton"
                enabled: !page.scriptRunning
                text: page.tr("Backup") + qenTranslations.languageBinder
                onClicked: page.backup()
            }
        }

        Text {
            text: page.tr("Network Configuration") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        Text {
            objectName: "netInfoTable"
            text: page.netInfoText
            color: "white"
            font.family: "Courier"
            font.pixelSize: 18
        }
        Grid {
            columns: 4
            spacing: Style.spacing
            Repeater {
                model: page.lightNames
                delegate: Row {
                    spacing: 4
                    Rectangle {
                        objectName: "light_" + modelData
                        width: 16
                        height: 16
                        radius: 8
                        color: page.results[index] ? "#00FF00" : "#FF0000"
                    }
                    Text {
                        text: modelData
                        color: Style.textColor
                        font.pixelSize: Style.fontSizeNormal
                    }
                }
            }
        }
    }

    // The network test, under the network configuration; where the remote
    // content is not shown (the gateway's small screen), in its place at the
    // right, so that it stays on the screen.
    Column {
        x: feedPanel.visible ? leftColumn.x : feedPanel.x
        y: feedPanel.visible ? leftColumn.y + leftColumn.height + leftColumn.spacing : feedPanel.y
        spacing: leftColumn.spacing

        Widget_Quenco_Button2 {
            objectName: "networkTestButton"
            enabled: !page.testRunning
            text: page.tr("Network Test") + qenTranslations.languageBinder
            onClicked: page.runNetworkTests()
        }
        // Shown again while a test or a script of an earlier showing runs:
        // what runs.
        Text {
            objectName: "workStatus"
            visible: page.testRunning || page.scriptRunning
            text: (page.workRunning(page.networkWork) ? page.tr("Testing Network Connections")
                   : page.workRunning(page.feedWork) ? page.tr("Testing Media Feed")
                   : page.workRunning(page.iotRestoreWork) ? page.tr("Restoring IoT configuration...")
                   : page.tr("Backing up IoT configuration...")) + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
    }

    Column {
        id: feedPanel
        objectName: "remoteContent"
        visible: !page.isGateway
        anchors.left: leftColumn.right
        anchors.leftMargin: 4 * Style.margin
        y: Style.margin
        spacing: 2 * Style.spacing

        Text {
            text: page.tr("Remote Content") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        Row {
            spacing: Style.spacing
            Text {
                text: "Media Feed"
                color: Style.textColor
                font.pixelSize: Style.fontSizeNormal
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                objectName: "feedSwitch"
                width: 72
                height: 36
                radius: 6
                color: page.feedEnabled ? "#00FF00" : "#FF333333"
                Text {
                    anchors.centerIn: parent
                    text: page.feedEnabled ? "ON" : "OFF"
                    color: "white"
                    font.pixelSize: Style.fontSizeNormal
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.toggleFeed()
                }
            }
        }
        Widget_InputField {
            id: urlField
            objectName: "feedUrlField"
            labelWidth: 0
            boxWidth: 400
            onTapped: kb2.showKeyboard(urlField, urlField.text, "ALPHA_NUMERIC_URL", "")
        }
        Row {
            spacing: Style.spacing
            Widget_Quenco_Button2 {
                objectName: "testFeedButton"
                enabled: !page.testRunning
                text: page.tr("Test Feed") + qenTranslations.languageBinder
                onClicked: if (page.takeEntry()) page.testFeed()
            }
            Widget_Quenco_Button2 {
                objectName: "feedKeyboardButton"
                text: page.tr("Keyboard") + qenTranslations.languageBinder
                onClicked: kb2.showKeyboard(urlField, urlField.text, "ALPHA_NUMERIC_URL", "")
            }
            Widget_Quenco_Button2 {
                objectName: "loadFeedButton"
                text: page.tr("Load From USB") + qenTranslations.languageBinder
                onClicked: page.loadFeedFromUSB()
            }
        }
    }

    Widget_Quenco_Button2 {
        id: backKey
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: page.tr("Back") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }
}
