import QtQuick 2.15
import MyLibrary 2.0
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Sales Data" of the valve-board model: the pour statistics as a table by
// syrup or by flavour (a header touch sorts by that column, ascending and
// descending in turn), a chart page, the CSV export to a USB drive and the
// clearing of the statistics.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Sales Data") + qenTranslations.languageBinder

    // "syrups", "flavors" or "" (nothing loaded)
    property string view: ""
    property var sortOrders: ({})
    property var chartPage: null
    property var exportPage: null

    // True while the chart or the drive page is open over this page.
    property bool childOpen: chartPage !== null || exportPage !== null

    // Shown again on the way back from the chart or the drive page, the
    // table stays as it was.
    onShowMenuChanged: {
        if (!showMenu)
            return;
        growFrame(0, 200);
        if (childOpen)
            return;
        bySyrups.checked = true;
        load("syrups");
    }

    // Closed, also by a return to the login with the chart or the drive page
    // open: those go with it. A load or chart asked for just before is not
    // made any more, and its message goes unless another one took its place.
    onClosing: {
        closeChart();
        closeExport();
        if (loadTimer.running) {
            loadTimer.stop();
            msgPopUp.hideMessageIf(tr("Loading statistics..."));
        }
    }

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function columns() {
        var first = view === "flavors" ? tr("Flavor Name") : tr("Syrup Name");
        var second = view === "flavors" ? tr("Syrup Oz") : tr("Drink Oz");
        return [[first, table.width - 201, "left"], [second, 100, "center"], [tr("Count"), 100, "center"]];
    }

    function load(which) {
        view = which;
        sortOrders = ({});
        model.setData(which === "flavors" ? qenTableStats.getStatsByFlavors() : qenTableStats.getStatsByDrinks());
    }

    // A radio button: the pop-up first, the work a second later.
    function choose(which) {
        msgPopUp.showMessage(tr("Loading statistics..."), 0, true, true);
        loadTimer.which = which;
        loadTimer.restart();
    }

    function sortBy(column) {
        var orders = sortOrders;
        var order = orders[column] === "asc" ? "desc" : "asc";
        orders[column] = order;
        sortOrders = orders;
        model.sortData(column, order);
    }

    function openChart() {
        var component = Qt.createComponent("MarketingDataChart.qml");
        if (component.status !== Component.Ready) {
            console.warn(component.errorString());
            return;
        }
        chartPage = component.createObject(page.parent, { width: 1650, height: 820 });
        chartPage.closed.connect(page.closeChart);
        chartPage.showAsChild(page);
        chartPage.resizeFrame(1650, 820);
    }

    // A child page closed (a no-op when it closed itself) and freed.
    function closeChild(child) {
        if (child) {
            child.closePage();
            child.destroy();
        }
        return null;
    }

    // Back from the chart: the table shown keeps its button marked.
    function closeChart() {
        chartPage = closeChild(chartPage);
        markView();
    }

    function markView() {
        bySyrups.checked = view !== "flavors";
        byFlavors.checked = view === "flavors";
        byChart.checked = false;
    }

    function openExport() {
        var component = Qt.createComponent("MarketingDataExport.qml");
        if (component.status !== Component.Ready) {
            console.warn(component.errorString());
            return;
        }
        exportPage = component.createObject(page.parent, { width: page.width, height: page.height });
        exportPage.closed.connect(page.closeExport);
        exportPage.showAsChild(page);
    }

    function closeExport() {
        exportPage = closeChild(exportPage);
    }

    // The table empties only once the statistics are.
    function clear() {
        if (!page.stored(qenMarketingDataExport.clearMarketingData(), tr("Error saving to database")))
            return;
        model.setData([]);
    }

    function back() {
        model.setData([]);
        page.exitMenu();
    }

    TableModel {
        id: model
    }

    Timer {
        id: loadTimer
        objectName: "loadTimer"
        property string which: ""
        interval: 1000
        onTriggered: {
            if (which === "chart")
                page.openChart();
            else
                page.load(which);
            msgPopUp.hideMessage();
        }
    }

    Row {
        id: radios
        x: Style.margin
        y: Style.margin
        spacing: Style.spacing

        Widget_Quenco_RadioButton {
            id: bySyrups
            objectName: "bySyrups"
            radioButtonText: qenTranslations.lookUp("By Syrups") + qenTranslations.languageBinder
            onClicked: page.choose("syrups")
        }
        Widget_Quenco_RadioButton {
            id: byFlavors
            objectName: "byFlavors"
            radioButtonText: qenTranslations.lookUp("By Flavors") + qenTranslations.languageBinder
            onClicked: page.choose("flavors")
        }
        Widget_Quenco_RadioButton {
            id: byChart
            objectName: "byChart"
            radioButtonText: qenTranslations.lookUp("Chart") + qenTranslations.languageBinder
            onClicked: page.choose("chart")
        }
    }

    Widget_Table {
        id: table
        objectName: "salesTable"
        x: Style.margin
        anchors.top: radios.bottom
        anchors.topMargin: Style.margin
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Style.margin
        width: parent.width - buttons.width - 3 * Style.margin
        tableColumns: page.columns()
        tableData: model.data === undefined ? [] : model.data
        onHeaderClicked: page.sortBy(column)
    }

    Column {
        id: buttons
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "exportButton"
            shortButton: true
            text: qenTranslations.lookUp("Export\nData") + qenTranslations.languageBinder
            onClicked: page.openExport()
        }
        Widget_Quenco_Button2 {
            objectName: "clearButton"
            shortButton: true
            text: qenTranslations.lookUp("Clear\nData") + qenTranslations.languageBinder
            onClicked: confirm.show()
        }
        Widget_Quenco_Button2 {
            objectName: "backButton"
            shortButton: true
            text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
            onClicked: page.back()
        }
    }

    Widget_ConfirmationDialog {
        id: confirm
        objectName: "clearDialog"
        onYes: page.clear()
    }
}
