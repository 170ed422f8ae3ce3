import QtQuick 2.15
import MyLibrary 2.0
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Configuration": the controller's configuration and options, read from the
// controller when the page opens (and on "Read Again") and shown read-only
// with the time of the last reading. The reading ends with the controller
// API's requestFinished of its own number. The page writes nothing to the
// controller.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Configuration") + qenTranslations.languageBinder

    readonly property bool hasController: typeof zemloCon !== "undefined" && zemloCon !== null
    readonly property bool connected: hasController && zemloCon.isConnected

    property bool reading: false
    property int readNumber: 0
    property bool haveConfig: false
    property bool lastFailed: false
    property string lastRead: ""
    property int requestLimitMs: 90000

    onShowMenuChanged: {
        if (showMenu) {
            copyConfig(false);
            read();
        }
    }

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function read() {
        if (reading || !connected)
            return false;
        reading = true;
        lastFailed = false;
        readTimer.restart();
        readNumber = zemloCon.requestConfig();
        return true;
    }

    // Copies the cached configuration into `config`; stamps the reading time
    // when asked.
    function copyConfig(stamp) {
        if (!hasController)
            return;
        haveConfig = zemloCon.getConfig(config);
        if (haveConfig && stamp)
            lastRead = Qt.formatDateTime(new Date(), "yyyy-MM-dd hh:mm:ss");
    }

    function finish(ok) {
        readTimer.stop();
        reading = false;
        readNumber = 0;
        lastFailed = !ok;
        copyConfig(ok);
    }

    ZemloConfig {
        id: config
    }

    Timer {
        id: readTimer
        interval: page.requestLimitMs
        onTriggered: if (page.reading) page.finish(false)
    }

    Connections {
        target: page.hasController ? zemloCon : null
        ignoreUnknownSignals: true
        function onRequestFinished(nRequest, bSuccess) {
            if (page.reading && nRequest === page.readNumber)
                page.finish(bSuccess);
        }
        function onConfigChanged() {
            if (page.showMenu && !page.reading)
                page.copyConfig(true);
        }
        function onIsConnectedChanged() {
            if (!zemloCon.isConnected && page.reading)
                page.finish(false);
        }
    }

    function listText(list, names) {
        if (!list || list.length === 0)
            return tr("n/a");
        var parts = [];
        for (var i = 0; i < list.length; ++i) {
            var v = list[i];
            if (names) {
                var n = names[Number(v)];
                parts.push(n === undefined ? String(v) : tr(n));
            } else if (typeof v === "boolean") {
                parts.push(v ? tr("On") : tr("Off"));
            } else {
                parts.push(String(v));
            }
        }
        return parts.join(", ");
    }

    function named(value, names) {
        var n = names[Number(value)];
        return n === undefined ? String(value) : tr(n);
    }

    readonly property var rows: {
        qenTranslations.languageBinder;
        config.numBarrels; config.numCompressors; config.compLowSensEn; config.compHighSensEn;
        config.viscositySetPoint; config.motorType; config.tempFormat; config.dateFormat;
        config.timeFormat; config.merchLight; config.syrupType;
        if (!haveConfig)
            return [];
        return [
            [tr("Barrels"), String(config.numBarrels)],
            [tr("Compressors"), String(config.numCompressors)],
            [tr("Compressor Low Sensors"), listText(config.compLowSensEn)],
            [tr("Compressor High Sensors"), listText(config.compHighSensEn)],
            [tr("Viscosity Set Points"), listText(config.viscositySetPoint)],
            [tr("Motor Types"), listText(config.motorType, { 1: "60 Hz", 2: "50 Hz" })],
            [tr("Temperature Format"), named(config.tempFormat, { 0: "Fahrenheit", 1: "Celsius" })],
            [tr("Date Format"), named(config.dateFormat, { 0: "USA", 1: "Europe" })],
            [tr("Time Format"), named(config.timeFormat, { 0: "12 Hour", 1: "24 Hour" })],
            [tr("Merchandiser Light"), named(config.merchLight, { 0: "Off", 1: "On", 2: "Sleep" })],
            [tr("Syrup Types"), listText(config.syrupType,
                                         { 0: "FCB Syrup", 1: "FCB Diet", 2: "FUB Syrup", 3: "FUB Diet" })]
        ];
    }

    Widget_Table {
        id: table
        objectName: "configTable"
        x: Style.margin
        y: Style.margin
        rowHeight: 30
        headRowHeight: 32
        fontSize: Style.fontSizeSmall + 2
        height: headRowHeight + 11 * rowHeight + 2
        tableColumns: [[page.tr("Setting") + qenTranslations.languageBinder, 250, "left"],
                       [page.tr("Value") + qenTranslations.languageBinder,
                        Math.min(500, page.width - 250 - 3 * Style.margin - 108), "left"]]
        tableData: page.rows

        Text {
            objectName: "noConfigText"
            anchors.centerIn: parent
            visible: !page.haveConfig
            text: page.tr("No configuration read yet") + qenTranslations.languageBinder
            color: Style.popUpTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
    }

    Text {
        id: stateText
        objectName: "readStateText"
        x: Style.margin
        y: table.y + table.height + Style.margin
        width: page.width - 3 * Style.margin - 108
        text: (!page.connected ? page.tr("No controller connected")
              : page.reading ? page.tr("Reading the configuration...")
              : page.lastFailed ? page.tr("Reading the configuration failed")
              : "") + qenTranslations.languageBinder
        color: (!page.connected || page.lastFailed) ? Style.alertTextColor : Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        wrapMode: Text.Wrap
    }

    Text {
        objectName: "lastReadText"
        x: Style.margin
        y: stateText.y + stateText.height + 4
        width: stateText.width
        visible: page.lastRead !== ""
        text: page.tr("Last reading") + ": " + page.lastRead + qenTranslations.languageBinder
        color: Style.textDimColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "readButton"
            textButton: true
            shortButton: true
            enabled: page.connected && !page.reading
            text: qenTranslations.lookUp("Read Again") + qenTranslations.languageBinder
            onClicked: page.read()
        }
        Widget_Quenco_Button2 {
            objectName: "backButton"
            shortButton: true
            text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
    }
}
