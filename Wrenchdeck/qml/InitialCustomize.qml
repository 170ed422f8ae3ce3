import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// The first set-up page, shown at start until the unit is marked as set up
// (settings key setupCustomized): the configuration from a USB drive, the
// settings already on the unit, or nothing for this run.
Widget_MenuPage {
    id: page

    property var sender: null
    // The result of the last choice: successText or failureText.
    property string message: ""
    readonly property string successText: "Sucessfully loaded"
    readonly property string failureText: "Fatal error occurred\n\nPlease try to load the settings again"
    // The hint of the choice under the pointer.
    property string hint: ""
    // The loading dialog's progress and status while the restore runs.
    property real progress: 5
    property string progressStatus: "Initializing...."
    property bool loading: false
    // How long the restore script may run before it is stopped and counts as
    // failed, in seconds.
    property int restoreLimitSeconds: 600

    signal finishSetting()
    signal useDefault()

    pageTitle: systemConfig.systemModel + " " + qenTranslations.lookUp("Configuration") + qenTranslations.languageBinder
    visible: false
    x: 0
    color: "#FF252525"
    z: 800

    onUseDefault: finishCustomize()

    Connections {
        target: qenScriptLauncher
        enabled: page.loading
        function onLoadCompleted(value, status) {
            page.progress = Number(value);
            page.progressStatus = String(status);
        }
    }

    function showCustomize(senderObject) {
        sender = senderObject === undefined ? null : senderObject;
        visible = true;
    }

    // A picture of the board's picture folder; none when it is missing.
    function picture(name) {
        var path = TIDEWELL_LOCATION_PICTURES_UI + name;
        return qenFileHelper.isPathFile(path) ? "file://" + path : "";
    }

    function showResult() {
        resultDialog.label = qenTranslations.lookUp(message);
        resultDialog.show();
    }

    function storeCustomized() {
        message = qenTableDictionary.setDictionaryValue("setupCustomized", true) ? successText : failureText;
    }

    function loadFromUsb() {
        var drives = qenFileHelper.findMediaDevices();
        if (drives.length === 0) {
            backupRestore.showMissingUSB(page);
            return;
        }
        if (drives.length > 1)
            return;
        var file = MEDIA_DIRECTORY + "/" + drives[0] + "/tidewell-config.tar.gz";
        if (qenFileHelper.isPathFile(file)) {
            restoreFrom(file);
            return;
        }
        // It closes with the page.
        openFileChooser(page, { objectName: "configChooser", onlyShowConfigFilesInMedia: true }, restoreFrom);
    }

    // One restore at a time: the script runs while events flow, and a tap
    // that comes meanwhile starts no second one.
    function restoreFrom(file) {
        if (loading) {
            console.log("A configuration restore is running; " + file + " is not loaded");
            return;
        }
        progress = 5;
        progressStatus = "Initializing....";
        loading = true;
        // The restore blocks the page: no other choice acts until it ended.
        var job = page.beginWork("configuration restore");
        var result = "1";
        // The restore may replace the database file: this thread lets go of
        // it before the script and once it ended, so that the next query
        // (the services' when the work ends, the set-up's own) opens the
        // restored file.
        qenTranslations.lookUp("KeyCloseDatabase");
        try {
            result = qenScriptLauncher.runScript("Scripts/configurationRestore.sh", [file, "false"],
                                                 restoreLimitSeconds * 1000);
        } finally {
            qenTranslations.lookUp("KeyCloseDatabase");
            page.endWork(job);
        }
        if (result === "0")
            storeCustomized();
        else
            message = failureText;
        loading = false;
        showResult();
    }

    // The service lock's removal, logged when it ends.
    property int lockRemoval: 0
    Connections {
        target: qenScriptLauncher
        function onCommandEnded(id, outcome) {
            if (id !== page.lockRemoval)
                return;
            page.lockRemoval = 0;
            console.log(outcome.succeeded ? "Delete /tmp/service.lock" : "Could not delete /tmp/service.lock");
        }
    }

    function finishCustomize() {
        if (message !== successText)
            return;
        lockRemoval = qenScriptLauncher.startCommand("sudo", ["rm", "-rf", qenPaths.path("/tmp/service.lock")]);
        // What the page opened (the file chooser, a notice) goes with it.
        closePage();
        visible = false;
        finishSetting();
    }

    // Touches stay on this page.
    MouseArea {
        anchors.fill: parent
    }

    Text {
        objectName: "customizeTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: panel.top
        anchors.bottomMargin: Style.margin
        text: page.pageTitle
        color: Style.titleColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeTitle
        font.bold: true
    }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: 780
        height: 520
        radius: 15
        border.width: 4
        color: "white"

        Image {
            objectName: "modelPicture"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            height: 200
            fillMode: Image.PreserveAspectFit
            source: page.picture(systemConfig.system_Model + "_Generic.png")
        }

        Text {
            y: 240
            anchors.horizontalCenter: parent.horizontalCenter
            text: qenTranslations.lookUp("Configure settings from...") + qenTranslations.languageBinder
            color: "black"
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }

        Row {
            y: 290
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 40

            Repeater {
                model: [
                    ["loadUsbButton", "Load from USB", "load_from_usb.png", "Load custom settings from USB Flash Drive"],
                    ["currentSettingsButton", "Use Current Settings", "current_settings.png", "Retain current system settings while upgrading to this version of software"],
                    ["skipButton", "Skip Settings", "skip.png", "Skip Loading Settings"]
                ]
                Item {
                    objectName: modelData[0]
                    width: 200
                    height: 200
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 150
                        height: 150
                        fillMode: Image.PreserveAspectFit
                        source: page.picture(modelData[2])
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        text: qenTranslations.lookUp(modelData[1]) + qenTranslations.languageBinder
                        color: "black"
                        font.family: Style.fontFamily
                        font.pixelSize: Style.fontSizeNormal
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onContainsMouseChanged: page.hint = containsMouse ? modelData[3] : ""
                        onClicked: {
                            if (page.loading)
                                return;
                            if (index === 0) {
                                confirm.action = index;
                                confirm.label = qenTranslations.lookUp("Load custom settings from USB?");
                                confirm.show();
                            } else if (index === 1) {
                                confirm.action = index;
                                confirm.label = qenTranslations.lookUp("Use settings currently on the device?");
                                confirm.show();
                            } else {
                                page.message = page.successText;
                                page.useDefault();
                            }
                        }
                    }
                }
            }
        }
    }

    Text {
        objectName: "hintText"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: panel.bottom
        anchors.topMargin: Style.margin
        text: page.hint === "" ? "" : qenTranslations.lookUp(page.hint) + qenTranslations.languageBinder
        color: "red"
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
    }

    Widget_ConfirmationDialog {
        id: confirm
        objectName: "confirmDialog"
        property int action: -1
        onYes: {
            confirm.close();
            if (page.loading)
                return;
            if (action === 0) {
                page.loadFromUsb();
            } else if (action === 1) {
                page.storeCustomized();
                // A refused write is said, and the page stays.
                if (page.message === page.successText)
                    page.finishCustomize();
                else
                    page.showResult();
            }
        }
        onNo: confirm.close()
    }

    // The loading dialog while the restore script runs.
    Rectangle {
        objectName: "loadingDialog"
        anchors.centerIn: parent
        width: 600
        height: 260
        radius: 15
        visible: page.loading
        color: Style.menuFillColor
        border.width: 4
        border.color: "white"

        Text {
            y: 20
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qenTranslations.lookUp("Please wait...\n\nLoading the new customized settings from the media device") + qenTranslations.languageBinder
            color: "white"
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
        Widget_ProgressBar {
            objectName: "loadingProgress"
            x: 40
            y: 160
            width: parent.width - 80
            height: 24
            barColor: "white"
            value: page.progress
        }
        Text {
            objectName: "loadingStatus"
            y: 200
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.progressStatus
            color: "white"
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
        }
    }

    Widget_ConfirmationDialog {
        id: resultDialog
        objectName: "resultDialog"
        yesButtonText: qenTranslations.lookUp("Ok") + qenTranslations.languageBinder
        noButtonVisible: false
        onYes: {
            resultDialog.close();
            page.finishCustomize();
        }
    }
}
