import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/constants.js" as Constants

// "Backup & Restore": the configuration to and from a USB drive through the
// scripts of the installed version (run in a full-screen console), and
// tables back to their defaults. It also owns the missing-drive notice that
// other pages show.
Widget_MenuPage {
    id: restoreDefaults
    backControl: backButton

    pageTitle: qenTranslations.lookUp("Backup & Restore") + qenTranslations.languageBinder

    // The backup and the restore are running work of the program while
    // their script runs (the daily reboot, the update and the screen sleep
    // wait for them), begun by this showing of the page or an earlier one:
    // one at a time, and one still running after scriptLimitSeconds is
    // stopped.
    readonly property string backupWork: "configuration backup"
    readonly property string restoreWork: "configuration restore"
    readonly property bool scriptRunning: workRunning(backupWork) || workRunning(restoreWork)
    property int scriptLimitSeconds: 3600

    readonly property bool isOskan: systemConfig.systemType === Constants.SYSTEM_OSKAN

    // The toggles in the order they are handled: label, table object (null
    // for the calorie file), whether only the valve-board model has it.
    readonly property var toggles: [
        ["General\nSettings", qenTableDictionary, false],
        ["Syrups", qenTableSyrups, false],
        ["Playlists", qenTablePlaylist, false],
        ["System Messages", qenTableMessages, false],
        ["Marketing\nData", qenTableStats, true],
        ["Water Mapping", qenTableWaterMapping, true],
        ["Flavor Combos", qenTableFlavorCombos, true],
        ["Calories", null, true],
        ["Cups", qenTableCups, true]
    ]

    onShowMenuChanged: {
        if (showMenu && isOskan)
            growFrame(200, 0);
    }

    // The notice "Please insert a USB memory stick and try again." with one
    // "Ok" button, over `host` (this page when none is given).
    function showMissingUSB(host) {
        var dialog = missingUSBComponent.createObject(host ? host : restoreDefaults);
        dialog.show();
        return dialog;
    }

    function backup() {
        console.log("Configuration Backup Started");
        var drives = qenFileHelper.findMediaDevices();
        if (drives.length === 0) {
            showMissingUSB(restoreDefaults);
            return;
        }
        if (scriptRunning)
            return;
        runConfigScript(backupWork, ["./Scripts/configurationBackup.sh", MEDIA_DIRECTORY + "/" + drives[0]],
                  qenTranslations.lookUp("Configuration backup did not finish"));
    }

    // A configuration script in the full-screen console, as running work;
    // `ended` as runAsWork's.
    function runConfigScript(work, args, unfinishedText, ended) {
        var outcome = restoreDefaults.runAsWork(work, "console-launch-fullscreen", args, scriptLimitSeconds,
                                                true, ended);
        if (outcome.ending === "timedOut" && outcome.here)
            msgPopUp.showMessage(unfinishedText, 0, true);
    }

    function load() {
        console.log("Configuration Load Started");
        // Over the root page, not this one; it goes with the page.
        openFileChooser(rootPage(), {
            objectName: "configChooser",
            localFolder: TIDEWELL_LOCATION_PICTURES_SHARED,
            onlyShowConfigFilesInMedia: true
        }, restoreFrom);
    }

    function restoreFrom(file) {
        console.log("configuration load called with file " + file);
        if (scriptRunning) {
            console.log("A configuration script is running; " + file + " is not loaded");
            return;
        }
        var unfinishedText = qenTranslations.lookUp("Configuration restore did not finish");
        // The restore may replace the database file: this thread lets go of
        // it, and again once the script ended, as what shows meanwhile opens
        // it again. The next query, the services' when the work ends among
        // them, opens the restored file.
        qenTranslations.lookUp("KeyCloseDatabase");
        runConfigScript(restoreWork, ["./Scripts/configurationRestore.sh", file, "true"], unfinishedText,
                        function() { qenTranslations.lookUp("KeyCloseDatabase"); });
    }

    // The chosen defaults, in order; a table whose restore fails keeps its
    // toggle on, and the failure is said. Not while a configuration script
    // runs: a restore may be replacing the database file, a backup reading
    // it.
    function restoreSelected() {
        if (scriptRunning) {
            console.log("A configuration script is running; no defaults are restored");
            return;
        }
        msgPopUp.showMessage(qenTranslations.lookUp("Restoring Selected Defaults..."));
        var job = restoreDefaults.beginWork("restore defaults", false);
        try {
            restoreDefaults.stored(restoreToggled());
        } finally {
            restoreDefaults.endWork(job);
        }
    }

    // Restores the tables of the toggles that are on; true when all did.
    function restoreToggled() {
        var allRestored = true;
        for (var i = 0; i < toggleRepeater.count; ++i) {
            var button = toggleRepeater.itemAt(i);
            if (!button.checked || !button.available)
                continue;
            var table = toggles[i][1];
            if (table === null) {
                qenScriptLauncher.systemCommand("cp", ["../Database/nutrition.csv", qenPaths.path("/opt/Tidewell/Database")]);
                qenTableSyrups.checkCalorieData();
                button.checked = false;
            } else if (table.restoreTableDefaults()) {
                button.checked = false;
            } else {
                console.log("Restoring the defaults of " + toggles[i][0] + " failed");
                allRestored = false;
            }
        }
        return allRestored;
    }

    Column {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Style.margin
        spacing: Style.margin

        Rectangle {
            width: parent.width
            height: 100
            radius: 6
            color: "transparent"
            border.width: 1
            border.color: Style.textColor

            Text {
                x: Style.margin
                y: Style.margin / 2
                text: qenTranslations.lookUp("Backup / Load Configuration Files") + qenTranslations.languageBinder
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            // Shown again while a script of an earlier showing runs: what runs.
            Text {
                objectName: "workStatus"
                anchors.right: parent.right
                anchors.rightMargin: Style.margin
                y: Style.margin / 2
                visible: restoreDefaults.scriptRunning
                text: qenTranslations.lookUp(restoreDefaults.workRunning(restoreDefaults.restoreWork)
                                             ? "Restoring configuration..." : "Backing up configuration...")
                      + qenTranslations.languageBinder
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            Row {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 10
                spacing: 4 * Style.spacing
                Widget_Quenco_Button2 {
                    objectName: "backupButton"
                    shortButton: true
                    enabled: !restoreDefaults.scriptRunning
                    text: qenTranslations.lookUp("Backup") + qenTranslations.languageBinder
                    onClicked: restoreDefaults.backup()
                }
                Widget_Quenco_Button2 {
                    objectName: "loadButton"
                    shortButton: true
                    enabled: !restoreDefaults.scriptRunning
                    text: qenTranslations.lookUp("Load") + qenTranslations.languageBinder
                    onClicked: restoreDefaults.load()
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 210
            radius: 6
            color: "transparent"
            border.width: 1
            border.color: Style.textColor

            Text {
                x: Style.margin
                y: Style.margin / 2
                text: qenTranslations.lookUp("Restore Defaults") + qenTranslations.languageBinder
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            Flow {
                id: toggleFlow
                x: Style.margin
                y: 35
                width: parent.width - 2 * Style.margin
                spacing: Style.spacing

                Repeater {
                    id: toggleRepeater
                    model: restoreDefaults.toggles.length
                    Widget_Quenco_Button2 {
                        readonly property bool available: !restoreDefaults.toggles[index][2] || restoreDefaults.isOskan
                        objectName: "toggle_" + index
                        visible: available
                        width: 104
                        smallButton: true
                        checkable: true
                        text: qenTranslations.lookUp(restoreDefaults.toggles[index][0]) + qenTranslations.languageBinder
                    }
                }
            }
            Widget_Quenco_Button2 {
                objectName: "restoreOkButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: Style.margin
                shortButton: true
                enabled: {
                    if (restoreDefaults.scriptRunning)
                        return false;
                    for (var i = 0; i < toggleRepeater.count; ++i) {
                        var b = toggleRepeater.itemAt(i);
                        if (b && b.checked && b.available)
                            return true;
                    }
                    return false;
                }
                text: qenTranslations.lookUp("Ok") + qenTranslations.languageBinder
                onClicked: restoreDefaults.restoreSelected()
            }
        }
    }

    Widget_Quenco_Button2 {
        id: backButton
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: restoreDefaults.exitMenu()
    }

    Component {
        id: missingUSBComponent
        Widget_ConfirmationDialog {
            id: missingUSB
            objectName: "missingUSB"
            label: qenTranslations.lookUp("Please insert a USB memory stick and try again.") + qenTranslations.languageBinder
            yesButtonText: qenTranslations.lookUp("Ok") + qenTranslations.languageBinder
            noButtonVisible: false
            onYes: console.log("Missing USB acknowledged")
            // Gone once closed: by its Ok, or with the page it is on.
            onClosed: missingUSB.destroy()
        }
    }
}
