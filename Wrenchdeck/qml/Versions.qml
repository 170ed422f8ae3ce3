import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/constants.js" as Constants

// "Versions": the program's version and, from the controller, the versions
// of its boards. Refreshed when shown and whenever the controller reports
// new versions.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Versions") + qenTranslations.languageBinder

    readonly property bool hasController: typeof zemloCon !== "undefined" && zemloCon !== null

    onShowMenuChanged: if (showMenu) load()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function load() {
        var boards = ["", "", "", ""];
        if (hasController) {
            var versions = zemloCon.getVersions();
            if (versions && versions.length === 4) {
                boards = [String(versions[0]), String(versions[1]), String(versions[2]), String(versions[3])];
                // The Zemlo has no status board.
                if (systemConfig.systemType === Constants.SYSTEM_ZEMLO)
                    boards[3] = tr("Not Installed");
            }
        }
        table.tableData = [
            [tr("User Interface Version"), qenVersions.getUIVersion()],
            [tr("Zemlo Control (UI) Board"), boards[0]],
            [tr("Zemlo I/O Board"), boards[1]],
            [tr("Zemlo Motor Board"), boards[2]],
            [tr("Zemlo Status Board"), boards[3]]
        ];
    }

    Connections {
        target: page.hasController ? zemloCon : null
        ignoreUnknownSignals: true
        function onVersionsChanged() {
            if (page.showMenu)
                page.load();
        }
    }

    Widget_Table {
        id: table
        objectName: "versionsTable"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4 * Style.margin
        height: headRowHeight + 5 * rowHeight + 2
        rowHeight: 40
        fontSize: Style.fontSizeNormal
        tableColumns: [[qenTranslations.lookUp("Module") + qenTranslations.languageBinder, 250, "left"],
                       [qenTranslations.lookUp("Version") + qenTranslations.languageBinder, 180, "left"]]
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
