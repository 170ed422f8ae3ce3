import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/constants.js" as Constants

// "Backup & Restore": the configuration to and from a USB drive through the
// scripts of the installed version (run detached in a full-screen console;
// the page does not wait for them), and tables back to their defaults.
// It also owns the missing-drive notice that other pages show.
Widget_MenuPage {
    id: restoreDefaults

    pageTitle: qenTranslations.lookUp("Backup & Restore") + qenTranslations.languageBinder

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
        qenScriptLauncher.launchDetachedProcess("./Scripts/console-launch-fullscreen",
                                                ["./Scripts/configurationBackup.sh", MEDIA_DIRECTORY + "/" + drives[0]]);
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
        // The restore may replace the database file: this thread lets go of it.
        qenTranslations.lookUp("KeyCloseDatabase");
        qenScriptLauncher.launchDetachedProcess("./Scripts/console-launch-fullscreen",
                                                ["./Scripts/configurationRestore.sh", file, "true"]);
    }

    // The chosen defaults, in order; a table whose restore fails keeps its
    // toggle on, and the failure is said.
    function restoreSelected() {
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
            Row {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 10
                spacing: 4 * Style.spacing
                Widget_Quenco_Button2 {
                    objectName: "backupButton"
                    shortButton: true
                    text: qenTranslations.lookUp("Backup") + qenTranslations.languageBinder
                    onClicked: restoreDefaults.backup()
                }
                Widget_Quenco_Button2 {
                    objectName: "loadButton"
                    shortButton: true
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
