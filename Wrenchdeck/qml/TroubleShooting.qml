import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Diagnostics": saves diagnostic information to the chosen USB drive through
// the diagnostics script (what is saved is the script's business).
Widget_MenuPage {
    id: page
    backControl: cancelButton

    pageTitle: qenTranslations.lookUp("Diagnostics") + qenTranslations.languageBinder

    // The save is running work of the program while its script runs: one at
    // a time, and one still running after scriptLimitSeconds is stopped.
    readonly property string saveWork: "diagnostics save"
    readonly property bool saving: workRunning(saveWork)
    property int scriptLimitSeconds: 3600
    property bool driveChosen: false

    onShowMenuChanged: if (showMenu) driveChosen = false

    function updateSave() {
        driveChosen = devices.mediaDevicesFound && devices.selectedMediaDevice !== "";
    }

    function save() {
        if (saving)
            return;
        var outcome = page.runAsWork(saveWork, "console-launch-fullscreen",
                                     ["./Scripts/diagnosticsSave.sh", devices.selectedMediaDevice], scriptLimitSeconds);
        if (outcome.ending === "timedOut" && outcome.here)
            msgPopUp.showMessage(qenTranslations.lookUp("Saving diagnostics did not finish"), 0, true);
    }

    Text {
        id: label
        x: 2 * Style.margin
        y: Style.margin
        text: "Media Device"
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeLarge
    }

    Widget_MediaDevices {
        id: devices
        objectName: "mediaDevices"
        x: 2 * Style.margin
        anchors.top: label.bottom
        anchors.topMargin: Style.spacing
        width: 300
        height: 260
        onDeviceListChanged: page.updateSave()
        onSelectedMediaDeviceChanged: page.updateSave()
    }

    Column {
        anchors.left: devices.right
        anchors.leftMargin: 2 * Style.margin
        y: 2 * Style.margin
        spacing: 2 * Style.spacing

        Text {
            text: "Save diagnostic information to USB drive?"
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        // Shown again while a save of an earlier showing runs.
        Text {
            objectName: "workStatus"
            visible: page.saving
            text: qenTranslations.lookUp("Saving diagnostics...") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
        Row {
            spacing: Style.spacing
            Widget_Quenco_Button2 {
                id: cancelButton
                objectName: "cancelButton"
                text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
                onClicked: page.exitMenu()
            }
            Widget_Quenco_Button2 {
                objectName: "saveButton"
                enabled: page.driveChosen && !page.saving
                text: qenTranslations.lookUp("Save") + qenTranslations.languageBinder
                onClicked: page.save()
            }
        }
    }
}
