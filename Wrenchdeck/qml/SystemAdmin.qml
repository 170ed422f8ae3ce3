import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/constants.js" as Constants

// "System Admin" (engineering level): the video-wall and screen-capture
// switches, programs and resets for the engineer, and the board's status
// (core temperatures, memory, disk and media space), refreshed every 5 s
// while the page shows.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("System Admin") + qenTranslations.languageBinder

    property string coreStatus: ""
    property string temperatureStatus: ""
    property string memoryStatus: ""
    property string diskStatus: ""
    property string mediaStatus: ""
    property string iotId: ""
    property alias statusTimer: statusTimer

    onShowMenuChanged: if (showMenu) load()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function load() {
        var wall = qenTableDictionary.getDictionaryValue("wallModeEnabled") === "true";
        wallEnable.checked = wall;
        wallDisable.checked = !wall;
        var shots = qenTableDictionary.getDictionaryValue("screenshotEnabled") === "true";
        screenshotOn.checked = shots;
        screenshotOff.checked = !shots;
        root.screenshotEnabled = shots;
    }

    // Writes a switch at once; a failed write is reported and the switch
    // shows the stored value again.
    function writeSwitch(key, on) {
        page.stored(qenTableDictionary.setDictionaryValue(key, on ? "true" : "false"), tr("Error saving to database"));
        load();
    }

    // "a|b|c" as lines "<prefix> 0 : a", "<prefix> 1 : b", ...
    function numberedLines(prefix, output) {
        var parts = String(output).split("|");
        var lines = [];
        for (var i = 0; i < parts.length; ++i) {
            var value = parts[i].trim();
            if (value.length > 0)
                lines.push(prefix + " " + i + " : " + value);
        }
        return lines.join("\n");
    }

    // The status scripts run while events flow: the page takes touches and
    // Back leaves it at once. A tick that comes while they run starts no
    // second round; a round whose page was left stops after the script that
    // runs, and one still running after scriptLimitSeconds is stopped.
    property int scriptLimitSeconds: 30
    property bool reading: false

    function updateStatus() {
        if (reading)
            return;
        reading = true;
        var showing = page.showing;
        var limitMs = scriptLimitSeconds * 1000;
        try {
            var core = qenScriptLauncher.launchScript("sensors-core.sh", [], limitMs);
            if (showing !== page.showing)
                return;
            coreStatus = numberedLines("Core", core);
            var temperature = qenScriptLauncher.launchScript("sensors-virtual-device.sh", [], limitMs);
            if (showing !== page.showing)
                return;
            temperatureStatus = numberedLines("Temp", temperature);
            var memory = qenScriptLauncher.launchProgram(qenPaths.path("/usr/local/bin/quenco"), ["mem"], limitMs);
            if (showing !== page.showing)
                return;
            memoryStatus = memory;
            var disk = typeof qenFileHelper !== "undefined" ? qenFileHelper.availableDiskSize() : "";
            var ssd = qenScriptLauncher.launchScript("ssdCheck.sh", [], limitMs);
            if (showing !== page.showing)
                return;
            diskStatus = disk + " " + ssd;
            mediaStatus = typeof qenFileHelper !== "undefined" ? qenFileHelper.availableStorageMediaSize() : "";
        } finally {
            reading = false;
        }
    }

    function terminalProgram() {
        switch (systemConfig.systemType) {
        case Constants.SYSTEM_ZEMLO: return "/usr/bin/xterm";
        case Constants.SYSTEM_ZEMLOGATEWAY: return "/usr/bin/x-terminal-emulator";
        }
        return "/usr/bin/konsole";
    }

    Timer {
        id: statusTimer
        interval: 5000
        repeat: true
        triggeredOnStart: true
        running: page.showMenu
        onTriggered: page.updateStatus()
    }

    Column {
        id: switches
        x: Style.margin
        y: Style.margin
        spacing: Style.spacing

        Widget_Container2 {
            title: qenTranslations.lookUp("Video Wall") + qenTranslations.languageBinder
            width: 250
            height: 110
            Row {
                x: Style.margin
                y: 4
                spacing: Style.spacing
                Widget_Quenco_RadioButton {
                    id: wallEnable
                    objectName: "wallEnable"
                    radioButtonText: qenTranslations.lookUp("Wall Enable") + qenTranslations.languageBinder
                    onClicked: page.writeSwitch("wallModeEnabled", true)
                }
                Widget_Quenco_RadioButton {
                    id: wallDisable
                    objectName: "wallDisable"
                    radioButtonText: qenTranslations.lookUp("Wall Disable") + qenTranslations.languageBinder
                    onClicked: page.writeSwitch("wallModeEnabled", false)
                }
            }
        }

        Widget_Container2 {
            title: qenTranslations.lookUp("Screen Capture") + qenTranslations.languageBinder
            width: 250
            height: 110
            Row {
                x: Style.margin
                y: 4
                spacing: Style.spacing
                Widget_Quenco_RadioButton {
                    id: screenshotOn
                    objectName: "screenshotOn"
                    radioButtonText: qenTranslations.lookUp("screenshot on") + qenTranslations.languageBinder
                    onClicked: page.writeSwitch("screenshotEnabled", true)
                }
                Widget_Quenco_RadioButton {
                    id: screenshotOff
                    objectName: "screenshotOff"
                    radioButtonText: qenTranslations.lookUp("screenshot off") + qenTranslations.languageBinder
                    onClicked: page.writeSwitch("screenshotEnabled", false)
                }
            }
        }
    }

    Grid {
        id: actions
        anchors.left: switches.right
        anchors.leftMargin: 2 * Style.spacing
        y: Style.margin
        columns: 2
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "quitButton"
            shortButton: true
            text: qenTranslations.lookUp("Quit Tidewell") + qenTranslations.languageBinder
            onClicked: qenScriptLauncher.launchDetachedProcess(qenPaths.path("/usr/local/bin/quenco"), ["stop"])
        }
        Widget_Quenco_Button2 {
            objectName: "resetDatabaseButton"
            shortButton: true
            text: qenTranslations.lookUp("Reset Database") + qenTranslations.languageBinder
            onClicked: page.stored(qenDatabaseHelper.restoreDatabaseDefaults(), page.tr("Error saving to database"))
        }
        Widget_Quenco_Button2 {
            objectName: "dolphinButton"
            shortButton: true
            text: qenTranslations.lookUp("Open Dolphin") + qenTranslations.languageBinder
            onClicked: qenScriptLauncher.launchDetachedProcess("/usr/bin/dolphin", ["/home/quenwick"])
        }
        Widget_Quenco_Button2 {
            objectName: "terminalButton"
            shortButton: true
            text: qenTranslations.lookUp("Open Terminal") + qenTranslations.languageBinder
            onClicked: qenScriptLauncher.launchDetachedProcess(page.terminalProgram(), ["OK"])
        }
        Widget_Quenco_Button2 {
            objectName: "wifiButton"
            shortButton: true
            text: qenTranslations.lookUp("WiFi Setup") + qenTranslations.languageBinder
            onClicked: qenScriptLauncher.launchDetachedProcess("./Scripts/console-launch", ["./Scripts/wifi-setup"])
        }
        Widget_Quenco_Button2 {
            objectName: "resetInitButton"
            shortButton: true
            text: qenTranslations.lookUp("Reset Init Flag") + qenTranslations.languageBinder
            onClicked: {
                if (page.stored(qenTableDictionary.setDictionaryValue("setupCustomized", "false"),
                                page.tr("Error saving to database")))
                    msgPopUp.showMessage("set setupCustomized = false", 0, true);
            }
        }
    }

    Widget_Container2 {
        id: statusBox
        anchors.left: actions.right
        anchors.leftMargin: 2 * Style.spacing
        anchors.right: parent.right
        anchors.rightMargin: Style.margin
        y: Style.margin
        height: parent.height - 2 * Style.margin - Style.buttonHeight - Style.spacing
        title: qenTranslations.lookUp("Status") + qenTranslations.languageBinder

        Flickable {
            anchors.fill: parent
            anchors.margins: Style.margin
            contentHeight: statusText.height
            clip: true
            Text {
                id: statusText
                objectName: "statusText"
                width: parent.width
                wrapMode: Text.Wrap
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
                text: [page.coreStatus, page.temperatureStatus, page.memoryStatus,
                       page.tr("Available Disk Space") + ": " + page.diskStatus,
                       page.tr("Available Media Space") + ": " + page.mediaStatus,
                       page.tr("IoT ID:") + " " + page.iotId].filter(function (s) { return s.length > 0; }).join("\n")
            }
        }
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }
}
