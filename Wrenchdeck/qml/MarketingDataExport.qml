import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Media Devices": the sales-data export to the chosen USB drive. Made by
// the Sales Data page when opened and destroyed when closed (closed()).
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Media Devices") + qenTranslations.languageBinder

    signal closed()

    // Closed with an export asked for: it is not made, and its message goes
    // unless another one took its place.
    onClosing: {
        if (exportTimer.running) {
            exportTimer.stop();
            msgPopUp.hideMessageIf("Exporting data...");
        }
    }

    function startExport() {
        msgPopUp.showMessage("Exporting data...", 0, true, true);
        exportTimer.device = devices.selectedMediaDevice;
        exportTimer.restart();
    }

    function finishExport(device) {
        var ok = qenMarketingDataExport.exportData(device);
        msgPopUp.showMessage(ok ? "Marketing Data exported successfully!" : "Marketing Data exporting error!", 2000);
        return ok;
    }

    Timer {
        id: exportTimer
        objectName: "exportTimer"
        property string device: ""
        interval: 2000
        onTriggered: page.finishExport(device)
    }

    Widget_MediaDevices {
        id: devices
        objectName: "mediaDevices"
        x: 2 * Style.margin
        y: 2 * Style.margin
        width: 300
        height: 260
    }

    Column {
        anchors.left: devices.right
        anchors.leftMargin: 2 * Style.margin
        y: 2 * Style.margin
        spacing: 2 * Style.spacing

        Text {
            text: qenTranslations.lookUp("Please select Media Device") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        Widget_Quenco_Button2 {
            objectName: "exportDataButton"
            enabled: devices.mediaDevicesFound && devices.selectedMediaDevice !== ""
            text: qenTranslations.lookUp("Export Data") + qenTranslations.languageBinder
            onClicked: page.startExport()
        }
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: {
            page.exitMenu();
            page.closed();
        }
    }
}
