import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Diagnostics": saves diagnostic information to the chosen USB drive through
// the diagnostics script (what is saved is the script's business).
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Diagnostics") + qenTranslations.languageBinder

    onShowMenuChanged: if (showMenu) saveButton.enabled = false

    function updateSave() {
        saveButton.enabled = devices.mediaDevicesFound && devices.selectedMediaDevice !== "";
    }

    function save() {
        qenScriptLauncher.launchDetachedProcess("./Scripts/console-launch-fullscreen",
                                                ["./Scripts/diagnosticsSave.sh", devices.selectedMediaDevice]);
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
        Row {
            spacing: Style.spacing
            Widget_Quenco_Button2 {
                objectName: "cancelButton"
                text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
                onClicked: page.exitMenu()
            }
            Widget_Quenco_Button2 {
                id: saveButton
                objectName: "saveButton"
                enabled: false
                text: qenTranslations.lookUp("Save") + qenTranslations.languageBinder
                onClicked: page.save()
            }
        }
    }
}
