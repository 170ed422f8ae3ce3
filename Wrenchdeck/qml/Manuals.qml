import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Manuals": the service manuals of the manuals folder, read page by page,
// and one copied to the first USB drive. While shown the page widens its
// frame to 1000 x 1000 and gives the old size back when it goes.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Manuals") + qenTranslations.languageBinder

    property string manualsFolder: typeof TIDEWELL_LOCATION_MANUALS !== "undefined" ? TIDEWELL_LOCATION_MANUALS : ""
    property var manuals: []

    onShowMenuChanged: {
        if (showMenu) {
            resizeFrame(1000, 1000);
            fill();
        }
    }

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function fill() {
        manuals = qenFileHelper.getAllManuals(manualsFolder);
        list.currentListIndex = -1;
    }

    function exportToUsb() {
        var drives = qenFileHelper.findMediaDevices();
        if (drives.length === 0) {
            backupRestore.showMissingUSB(page);
            return;
        }
        var target = MEDIA_DIRECTORY + "/" + drives[0];
        var name = list.getCurrentText();
        if (name.length === 0) {
            msgPopUp.showMessage(tr("No file selected"));
            return;
        }
        // One copy at a time; a tap meanwhile says that it still runs.
        if (copying !== 0) {
            msgPopUp.showMessage(tr("Copying file"), 0);
            return;
        }
        // Success only when cp ended by itself with status 0 within its
        // bound; the screen goes on meanwhile.
        copying = qenScriptLauncher.startCommand("/bin/cp", [manualsFolder + name, target]);
        msgPopUp.showMessage(tr("Copying file"), 0);
    }

    // The running copy's number (startCommand), 0 when none runs.
    property int copying: 0
    Connections {
        target: qenScriptLauncher
        function onCommandEnded(id, outcome) {
            if (id !== page.copying)
                return;
            page.copying = 0;
            if (outcome.succeeded)
                msgPopUp.showMessage(page.tr("File copied successfully"));
            else
                msgPopUp.showMessage(page.tr("Error copying file"));
        }
    }

    Component.onCompleted: {
        var top = page.rootPage();
        if (top && top.loadManulaFiles !== undefined)
            reload.target = top;
    }

    Connections {
        id: reload
        target: null
        ignoreUnknownSignals: true
        function onLoadManulaFiles() {
            page.fill();
        }
    }

    Widget_ScrollList {
        id: list
        objectName: "manualsList"
        x: Style.margin
        y: Style.margin
        width: 150
        height: 370
        listTitle: qenTranslations.lookUp("Manuals") + qenTranslations.languageBinder
        listText: page.manuals
        onCurrentIndexChanged: {
            if (currentListIndex >= 0)
                fileView.load(getCurrentText());
        }
    }

    Column {
        x: Style.margin
        y: list.y + list.height + Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "exportButton"
            width: 150
            text: qenTranslations.lookUp("Export PDF\r\nTo USB") + qenTranslations.languageBinder
            onClicked: page.exportToUsb()
        }

        Widget_Quenco_Button2 {
            objectName: "backButton"
            width: 150
            shortButton: true
            text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
    }

    Widget_FileView {
        id: fileView
        objectName: "fileView"
        x: list.x + list.width + Style.margin
        y: Style.margin
        width: page.width - x - Style.margin
        height: page.height - 2 * Style.margin
        sourceDirectory: page.manualsFolder
    }
}
