import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/constants.js" as Constants
import "javascript/licence.js" as Licence

// "About": the unit's identity (versions, serial numbers, access key, MAC
// addresses) as a table and as a QR code of the same rows. Rows marked with
// a pencil are the manufacturer values that can be edited here.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("About") + qenTranslations.languageBinder

    readonly property string editMark: "\u270E"
    readonly property string editRestText: "<no edit>"
    // Rows: { label, value, key } (key: the manufacturer value, "" when the
    // row cannot be edited).
    property var rows: []
    property string qrFile: ""
    // The manufacturer values that can be edited here: [label, key].
    readonly property var editable: [["Screen Serial Number", "doorSerialNumber"],
                                     ["E-Box Serial Number", "eBoxSerialNumber"],
                                     ["Modem Serial Number", "modemSerialNumber"],
                                     ["Modem MAC Address", "modemMACAddress"]]
    property var netInfo: null
    // How long the access-key script may run before it is stopped, in seconds.
    property int scriptLimitSeconds: 30

    // The table and the QR code share the width left of the buttons.
    readonly property int contentWidth: width - Style.buttonWidth - 4 * Style.margin
    readonly property int qrSize: Math.min(240, Math.round(contentWidth * 0.3))

    readonly property bool hasController: typeof zemloCon !== "undefined" && zemloCon !== null
    readonly property bool isGateway: systemConfig.systemType === Constants.SYSTEM_ZEMLOGATEWAY

    // Read once the page has begun to show: the access-key script lets
    // events flow, and the page slides in and takes touches meanwhile.
    onShowMenuChanged: {
        if (showMenu)
            Qt.callLater(page.loadShown);
        else
            licence.visible = false;
    }

    function loadShown() {
        if (showMenu)
            load();
    }

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    // The network-information text, when the program has the network tools.
    function networkInfo() {
        if (netInfo === null) {
            try {
                netInfo = Qt.createQmlObject("import MyLibrary 2.0; QMLNetInfoController {}", page, "netInfo");
            } catch (e) {
                netInfo = false;
            }
        }
        return netInfo ? String(netInfo.getNetInfo()) : "";
    }

    // One row per interface line after the header, up to the first empty
    // line: a word-character name and a MAC address; "lo" is left out.
    function macRows(text) {
        var result = [];
        var lines = String(text).split("\n");
        for (var i = 1; i < lines.length; ++i) {
            if (lines[i].trim().length === 0)
                break;
            var m = /^\s*(\w+)\s.*?\b([0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5})\b/.exec(lines[i]);
            if (!m || m[1] === "lo")
                continue;
            result.push({ label: tr("Network MAC Address") + " (" + m[1] + ")", value: m[2], key: "" });
        }
        return result;
    }

    function load() {
        var list = [{ label: tr("Software Version"), value: qenVersions.getUIVersion(), key: "" }];
        var type = systemConfig.systemType;
        // The valve boards' versions come when the hardware manager answers
        // (mfvVersion below); the page does not wait for them.
        if (type === Constants.SYSTEM_OSKAN) {
            list.push({ label: tr("MFV IO Board Firmware (Left)"), value: "", key: "", board: 1 });
            list.push({ label: tr("MFV IO Board Firmware (Right)"), value: "", key: "", board: 2 });
        }
        if ((type === Constants.SYSTEM_ZEMLO || type === Constants.SYSTEM_ZEMLOGATEWAY) && hasController) {
            var versions = zemloCon.getVersions();
            if (versions && versions.length === 4) {
                list.push({ label: tr("Zemlo Control (UI) Board"), value: String(versions[0]), key: "" });
                list.push({ label: tr("Zemlo I/O Board"), value: String(versions[1]), key: "" });
                list.push({ label: tr("Zemlo Motor Board"), value: String(versions[2]), key: "" });
                list.push({ label: tr("Zemlo Status Board"),
                            value: type === Constants.SYSTEM_ZEMLO ? tr("Not Installed") : String(versions[3]),
                            key: "" });
            }
        }
        // Events flow while the script runs: a page left meanwhile keeps
        // what its next showing reads.
        var showing = page.showing;
        var accessKey = qenScriptLauncher.launchScript("queryIoTID.sh", [], scriptLimitSeconds * 1000);
        if (showing !== page.showing)
            return;
        list.push({ label: tr("DMS Access Key"), value: accessKey, key: "" });
        list.push({ label: tr("Unit Serial Number"), value: qenTableManufacturerSetup.getValue("serialNumber"), key: "" });
        for (var i = 0; i < editable.length; ++i)
            list.push({ label: tr(editable[i][0]), value: qenTableManufacturerSetup.getValue(editable[i][1]),
                        key: editable[i][1] });
        list = list.concat(macRows(networkInfo()));
        showRows(list);
        if (type === Constants.SYSTEM_OSKAN) {
            event.requestMFVVersion(1);
            event.requestMFVVersion(2);
        }
    }

    // The rows in the table and the QR code. The encoder's run lets other
    // events in, such as a version's answer that shows rows again: the run
    // under way then makes the code once more, of the rows as they are.
    property bool qrRunning: false
    property bool qrStale: false

    function showRows(list) {
        rows = list;
        var data = [];
        for (var r = 0; r < list.length; ++r)
            data.push([list[r].key !== "" ? list[r].label + " " + editMark : list[r].label, list[r].value]);
        table.tableData = data;
        if (qrRunning) {
            qrStale = true;
            return;
        }
        qrRunning = true;
        do {
            qrStale = false;
            makeQrCode();
        } while (qrStale);
        qrRunning = false;
    }

    // A valve board's version into its row, when it changed.
    Connections {
        target: event
        function onMfvVersion(boardNumber, version) {
            var list = page.rows.slice();
            for (var i = 0; i < list.length; ++i) {
                if (list[i].board !== boardNumber || list[i].value === version)
                    continue;
                list[i] = { label: list[i].label, value: version, key: "", board: boardNumber };
                page.showRows(list);
                return;
            }
        }
    }

    // The model and every row as "label: value" lines, encoded by qrencode
    // into a file of a new name (so that the image is read again); the file
    // of the last opening goes.
    function makeQrCode() {
        var lines = [systemConfig.systemModel];
        for (var i = 0; i < rows.length; ++i)
            lines.push(rows[i].label + ": " + rows[i].value);
        var file = qenPaths.path("/tmp/qrcode" + Math.floor(Date.now() / 1000) + ".png");
        qenScriptLauncher.launchProgram("/usr/bin/qrencode", ["-o", file, lines.join("\n")]);
        var previous = qrFile;
        qrFile = "";
        qrFile = file;
        if (previous !== "" && previous !== file)
            qenFileHelper.deleteFile(previous);
    }

    function editRow(row) {
        if (row < 0 || row >= rows.length || rows[row].key === "")
            return;
        for (var i = 0; i < rowEntries.count; ++i) {
            var owner = rowEntries.itemAt(i);
            if (owner.key === rows[row].key)
                kb2.showKeyboard(editField, rows[row].value, "ALPHA_NUMERIC", "", owner);
        }
    }

    // The owner of an edited row's keyboard entry, one per editable value,
    // so that the rows are told apart though they share the carrier.
    Repeater {
        id: rowEntries
        model: page.editable
        Item {
            readonly property string key: modelData[1]
        }
    }

    // Carries the keyboard's result for the row whose entry it is (the
    // entry's owner, also when the next row takes the entry).
    Item {
        id: editField
        property string text: page.editRestText
        onTextChanged: {
            if (text === page.editRestText)
                return;
            var value = text;
            text = page.editRestText;
            var owner = kb2.owner;
            if (owner && owner.parent === page && owner.key !== undefined) {
                // A refused write is said; the rebuilt list shows what is stored.
                page.stored(qenTableManufacturerSetup.setValue(owner.key, value));
                page.load();
            }
        }
    }

    Widget_Table {
        id: table
        objectName: "aboutTable"
        x: Style.margin
        y: Style.margin
        height: parent.height - 2 * Style.margin
        rowHeight: 30
        headerVisible: false
        tableColumns: [["", Math.round((page.contentWidth - page.qrSize) * 0.55), "left"],
                       ["", Math.round((page.contentWidth - page.qrSize) * 0.45), "left"]]
        onCellClicked: page.editRow(row)
    }

    Rectangle {
        id: qrFrame
        anchors.left: table.right
        anchors.leftMargin: 2 * Style.margin
        y: Style.margin
        width: page.qrSize
        height: page.qrSize
        color: "white"

        Image {
            id: qrImage
            objectName: "qrImage"
            anchors.fill: parent
            anchors.margins: 8
            source: page.qrFile !== "" ? "file://" + page.qrFile : ""
            cache: false
            smooth: false
            fillMode: Image.PreserveAspectFit
        }
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "licensingButton"
            shortButton: true
            text: qenTranslations.lookUp("Licensing") + qenTranslations.languageBinder
            onClicked: licence.show()
        }
        Widget_Quenco_Button2 {
            objectName: "keyboardButton"
            shortButton: true
            hidden: page.isGateway
            text: qenTranslations.lookUp("Keyboard") + qenTranslations.languageBinder
            onClicked: qenScriptLauncher.launchDetachedProcess("Scripts/keyboard.sh", [])
        }
        Widget_Quenco_Button2 {
            objectName: "backButton"
            shortButton: true
            text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
    }

    // The factory's way in: a double tap in the top right corner opens the
    // registration while the unit is not registered.
    MouseArea {
        objectName: "registrationCorner"
        anchors.top: parent.top
        anchors.right: parent.right
        width: page.isGateway ? 200 : 100
        height: width
        onDoubleClicked: {
            if (qenTableManufacturerSetup.getValue("setupComplete") === "false") {
                manufactureRegistration.serialNumber = qenTableManufacturerSetup.getValue("serialNumber");
                manufactureRegistration.showAsChild(page);
            }
        }
    }

    // The licence notice over the page.
    Rectangle {
        id: licence
        objectName: "licenceNotice"
        anchors.fill: parent
        visible: false
        z: 100
        color: Style.pageColor
        border.color: Style.menuBorderColor
        border.width: 2

        function show() {
            licenceText.text = Licence.noticeText(systemConfig.systemModel,
                systemConfig.systemType === Constants.SYSTEM_ZEMLO ? systemConfig.wifiFccId : "");
            visible = true;
        }

        MouseArea {
            anchors.fill: parent
        }

        Flickable {
            anchors.fill: parent
            anchors.margins: Style.margin
            anchors.rightMargin: Style.buttonWidth + 2 * Style.margin
            contentHeight: licenceText.height
            clip: true

            Text {
                id: licenceText
                objectName: "licenceText"
                width: parent.width
                wrapMode: Text.Wrap
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
        }

        Widget_Quenco_Button2 {
            objectName: "licenceClose"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: Style.margin
            shortButton: true
            text: qenTranslations.lookUp("Close") + qenTranslations.languageBinder
            onClicked: licence.visible = false
        }
    }
}
