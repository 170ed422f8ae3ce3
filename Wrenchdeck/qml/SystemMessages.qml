import QtQuick 2.15
import MyLibrary 2.0
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "System Messages": the short system-message log, newest first, a page of
// 100 rows at a time, filtered by level and by program; a header touch sorts
// by that column, a cell touch shows its whole text.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("System Messages") + qenTranslations.languageBinder

    // Header names as the controller sorts by them, in column order.
    readonly property var headerNames: ["Name", "Type", "Date", "Message"]

    // The controller's rows are [type, name, date, msg]; the table shows
    // [name, type, date, msg].
    function tableRows(list) {
        var rows = [];
        if (!list)
            return rows;
        for (var i = 0; i < list.length; ++i) {
            var r = list[i];
            rows.push([r[1], r[0], r[2], r[3]]);
        }
        return rows;
    }

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    QMLSystemMessagesController {
        id: controller
        objectName: "messagesController"
        visible: page.showMenu
    }

    Widget_Table {
        id: table
        objectName: "messagesTable"
        x: Style.margin
        y: Style.margin
        width: page.width - 2 * Style.margin
        height: headRowHeight + 325
        highlightRowOnPress: true
        tableColumns: [[qenTranslations.lookUp("Name") + qenTranslations.languageBinder, 100, "left"],
                       [qenTranslations.lookUp("Type") + qenTranslations.languageBinder, 100, "left"],
                       [qenTranslations.lookUp("Date") + qenTranslations.languageBinder, 150, "left"],
                       [qenTranslations.lookUp("Message") + qenTranslations.languageBinder, width - 353, "left"]]
        tableData: page.tableRows(controller.list)
        onHeaderClicked: controller.listSort(page.headerNames[column])
        onCellClicked: msgPopUp.showMessage(cellText(row, column), 5000)
    }

    Row {
        x: Style.margin
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Style.margin
        spacing: 2 * Style.spacing

        Column {
            spacing: 4
            Text {
                text: qenTranslations.lookUp("Level") + qenTranslations.languageBinder
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            Widget_ComboBox {
                id: levelFilter
                objectName: "levelFilter"
                width: 170
                // The values are what the controller filters by.
                valueList: ["All", "Message", "Warning", "Critical", "Error"]
                textList: [page.tr("All"), page.tr("Message"), page.tr("Warning"), page.tr("Critical"), page.tr("Error")]
                onIndexChanged: controller.setMessageType(String(value))
            }
        }

        Column {
            spacing: 4
            Text {
                text: qenTranslations.lookUp("Component") + qenTranslations.languageBinder
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            Widget_ComboBox {
                id: componentFilter
                objectName: "componentFilter"
                width: 170
                valueList: ["All", "Pourdeck", "Wrenchdeck", "Reelcast", "Valvekeep", "Patchwell", "Telemetra"]
                textList: [page.tr("All"), "Pourdeck", "Wrenchdeck", "Reelcast", "Valvekeep", "Patchwell", "Telemetra"]
                onIndexChanged: controller.setMessageSubsystem(String(value))
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "reloadButton"
            shortButton: true
            text: qenTranslations.lookUp("Reload") + qenTranslations.languageBinder
            onClicked: controller.refresh()
        }
        Widget_Quenco_Button2 {
            objectName: "fetchMoreButton"
            shortButton: true
            text: qenTranslations.lookUp("Fetch More") + qenTranslations.languageBinder
            onClicked: controller.fetchMore()
        }
        Widget_Quenco_Button2 {
            objectName: "clearButton"
            shortButton: true
            text: qenTranslations.lookUp("Clear History") + qenTranslations.languageBinder
            // A refused delete is said; the rows still stored stay listed.
            onClicked: page.stored(controller.clearHistory(), page.tr("Error saving to database"))
        }
        Widget_Quenco_Button2 {
            objectName: "backButton"
            shortButton: true
            text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
    }
}
