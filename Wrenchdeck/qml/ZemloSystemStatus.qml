import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/zemlo.js" as Zemlo

// "System Status": what the controller reports, from the controller API's
// cache: the connection, the system state and status flags, mains
// frequency and voltage, the compressor sensors, the controller's clock,
// per barrel its state, viscosity, temperature and status flags, and the
// active errors by name with their barrel. Each part is read again when the
// controller API signals that it changed (the worker's own polling keeps the
// cache fresh); the page never asks the controller itself. What the board no
// longer gives (it is not connected) shows "n/a".
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("System Status") + qenTranslations.languageBinder

    readonly property bool hasController: typeof zemloCon !== "undefined" && zemloCon !== null
    readonly property bool connected: hasController && zemloCon.isConnected
    readonly property int numBarrels: Math.max(0, Math.min(4, systemConfig.numBarrels))
    readonly property bool narrow: width < 900

    // The shown data; read from the cache by the refresh functions.
    property var sysRows: []
    property var barrelRows: []
    property var errorRows: []

    onShowMenuChanged: if (showMenu) refreshAll()
    onNumBarrelsChanged: if (showMenu) refreshAll()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function flag(value) {
        if (value === undefined || value === null)
            return tr("n/a");
        return value ? tr("On") : tr("Off");
    }

    function yesNo(value) {
        if (value === undefined || value === null)
            return tr("n/a");
        return value ? tr("Yes") : tr("No");
    }

    function reading(value, unit) {
        if (value === undefined || value === null || value < 0)
            return tr("n/a");
        return String(value) + (unit ? " " + unit : "");
    }

    function clockText() {
        if (!hasController)
            return tr("n/a");
        var rtc = zemloCon.getRtc();
        if (rtc === undefined || rtc === null || !(rtc instanceof Date) || isNaN(rtc.getTime()))
            return tr("n/a");
        return Qt.formatDateTime(rtc, "yyyy-MM-dd hh:mm:ss");
    }

    function refreshSystem() {
        var state = hasController ? zemloCon.getState() : [];
        var status = hasController ? zemloCon.getSysStatus() : { "n/a": true };
        var fv = hasController ? zemloCon.getFreqVolt() : [-1, -1];
        var comp = hasController ? zemloCon.getCompSensors() : [-2, -2];
        var noStatus = status["n/a"] === true;
        function s(key) { return noStatus ? undefined : status[key]; }
        sysRows = [
            [tr("Controller"), connected ? tr("Connected") : tr("Not Connected")],
            [tr("System State"), state.length > 0 ? tr(Zemlo.sysStateName(state[0])) : tr("n/a")],
            [tr("Frequency"), reading(fv.length > 0 ? fv[0] : -1, "Hz")],
            [tr("Voltage"), reading(fv.length > 1 ? fv[1] : -1, "V")],
            [tr("Compressor Low Sensor"), reading(comp.length > 0 ? comp[0] : -1)],
            [tr("Compressor High Sensor"), reading(comp.length > 1 ? comp[1] : -1)],
            [tr("Compressor 1"), flag(s("compOn1"))],
            [tr("Compressor 2"), flag(s("compOn2"))],
            [tr("Defrost Suspended"), yesNo(s("defrostSuspend"))],
            [tr("Defrost Active"), yesNo(s("defrostActive"))],
            [tr("Refrigeration Active"), yesNo(s("refrigActive"))],
            [tr("Factory Test"), yesNo(s("factoryTest"))],
            [tr("Water Out"), yesNo(s("h2Out"))],
            [tr("CO2 Out"), yesNo(s("co2Out"))],
            [tr("Controller Clock"), clockText()]
        ];
    }

    function refreshBarrels() {
        var state = hasController ? zemloCon.getState() : [];
        var labels = ["State", "Viscosity", "Temperature", "Syrup Out", "Product Low", "Dispensing",
                      "Fill Enabled", "Stall Recovery", "Motor On", "CO2 Dispensing", "Refrigeration On",
                      "Pull-Down"];
        var keys = [null, null, null, "syrupOut", "prodLow", "dispensingProd", "fillEnabled", "stallRecover",
                    "motorOn", "dispensingCo2", "refrigOn", "refrigPulldown"];
        var rows = [];
        for (var r = 0; r < labels.length; ++r)
            rows.push([tr(labels[r])]);
        for (var b = 0; b < numBarrels; ++b) {
            var data = hasController ? zemloCon.getBarrelData(b) : [];
            var status = hasController ? zemloCon.getBarrelStatus(b) : { "n/a": true };
            var noStatus = status["n/a"] === true;
            rows[0].push(state.length > b + 1 ? tr(Zemlo.barrelStateName(state[b + 1])) : tr("n/a"));
            rows[1].push(data.length > 0 ? String(data[0]) : tr("n/a"));
            rows[2].push(data.length > 1 ? String(data[1]) : tr("n/a"));
            for (var k = 3; k < keys.length; ++k)
                rows[k].push(noStatus ? tr("n/a") : yesNo(status[keys[k]]));
        }
        barrelRows = rows;
    }

    function refreshErrors() {
        var errors = hasController ? zemloCon.getErrors() : [];
        var rows = [];
        for (var i = 0; i < errors.length; ++i) {
            var info = Zemlo.errorInfo(errors[i]);
            rows.push([tr(info.name), info.barrel > 0 ? String(info.barrel) : tr("System")]);
        }
        errorRows = rows;
    }

    function refreshAll() {
        refreshSystem();
        refreshBarrels();
        refreshErrors();
    }

    Connections {
        target: page.hasController ? zemloCon : null
        ignoreUnknownSignals: true
        function onIsConnectedChanged() { if (page.showMenu) page.refreshAll(); }
        function onStatusChanged() { if (page.showMenu) { page.refreshSystem(); page.refreshBarrels(); } }
        function onStateChanged() { if (page.showMenu) { page.refreshSystem(); page.refreshBarrels(); } }
        function onBarrelDataChanged() { if (page.showMenu) page.refreshBarrels(); }
        function onErrorsChanged() { if (page.showMenu) page.refreshErrors(); }
        function onFreqVoltChanged() { if (page.showMenu) page.refreshSystem(); }
        function onCompSensorsChanged() { if (page.showMenu) page.refreshSystem(); }
        function onRtcChanged() { if (page.showMenu) page.refreshSystem(); }
    }

    readonly property int rowHeight: 22
    readonly property int leftWidth: narrow ? 320 : 350
    readonly property int rightX: leftWidth + 2 * Style.margin
    readonly property int rightWidth: width - rightX - Style.margin

    Widget_Table {
        id: systemTable
        objectName: "systemTable"
        x: Style.margin
        y: Style.margin
        rowHeight: page.rowHeight
        headRowHeight: 26
        fontSize: Style.fontSizeSmall
        height: headRowHeight + page.sysRows.length * rowHeight + 2
        tableColumns: [[page.tr("System") + qenTranslations.languageBinder, page.leftWidth - 145, "left"],
                       ["", 145, "left"]]
        tableData: page.sysRows
    }

    Widget_Table {
        id: barrelTable
        objectName: "barrelTable"
        x: page.rightX
        y: Style.margin
        rowHeight: page.rowHeight
        headRowHeight: 26
        fontSize: Style.fontSizeSmall
        height: headRowHeight + page.barrelRows.length * rowHeight + 2
        tableColumns: {
            var cols = [[page.tr("Barrel") + qenTranslations.languageBinder, 130, "left"]];
            var w = page.numBarrels > 0 ? Math.floor((page.rightWidth - 130) / page.numBarrels) : 0;
            for (var b = 0; b < page.numBarrels; ++b)
                cols.push([String(b + 1), w, "center"]);
            return cols;
        }
        tableData: page.barrelRows
    }

    Widget_Table {
        id: errorTable
        objectName: "errorTable"
        x: page.rightX
        y: barrelTable.y + barrelTable.height + Style.margin
        rowHeight: page.rowHeight
        headRowHeight: 26
        fontSize: Style.fontSizeSmall
        height: page.height - y - Style.margin
        tableColumns: [[page.tr("Active Errors") + qenTranslations.languageBinder,
                        page.rightWidth - backButton.width - Style.margin - 90, "left"],
                       [page.tr("Barrel") + qenTranslations.languageBinder, 90, "center"]]
        tableData: page.errorRows

        Text {
            objectName: "noErrorsText"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: parent.headRowHeight / 2
            visible: page.errorRows.length === 0
            text: (page.connected ? page.tr("None") : page.tr("n/a")) + qenTranslations.languageBinder
            color: Style.popUpTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
    }

    Text {
        objectName: "notConnectedText"
        x: Style.margin
        y: systemTable.y + systemTable.height + Style.margin
        width: page.leftWidth
        visible: !page.connected
        text: page.tr("No controller connected") + qenTranslations.languageBinder
        color: Style.alertTextColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        wrapMode: Text.Wrap
    }

    Widget_Quenco_Button2 {
        id: backButton
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }
}
