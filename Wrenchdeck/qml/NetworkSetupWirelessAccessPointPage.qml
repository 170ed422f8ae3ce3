import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/networksetup.js" as Net

// The Wi-Fi networks one wireless interface hears: connect (asking for the
// key, and for the name of a hidden network), disconnect, forget, and the
// properties of a network. The list is built anew after every finished scan
// and after each connection change. Nothing waits for NetworkManager: while
// the list is read, or a request (connect, disconnect, forget) is not
// answered, the list shows that it works.
//
// Network names come from any radio nearby: rows show them as plain text,
// and where they go into rich text (status line, forget question) they are
// escaped.
Item {
    id: page

    property var controller: null
    property string interfaceName: ""
    property var wifiModel: null
    property string statusText: "Not Connected"
    property bool busy: false
    // The list being read, or a request not answered yet.
    readonly property bool waiting: wifiModel !== null && (wifiModel.loading || wifiModel.waiting)
    // The request not answered yet: "connect", "forget" or "".
    property string pendingCall: ""
    // A new list asked for while a request was not answered.
    property bool reloadDue: false

    // The connection dialogue.
    property bool dialogueRunning: false
    property string dialogueUni: ""
    property string dialogueSsid: ""
    property bool dialoguePasswordRequired: false
    property string dialoguePassword: ""
    property string forgetUni: ""

    signal showProperties(var settings)
    signal back()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function reload() {
        if (!controller)
            return;
        // The list that sent a request stays until the answer.
        if (wifiModel && wifiModel.waiting) {
            reloadDue = true;
            return;
        }
        reloadDue = false;
        var model = controller.wifiNetworks(interfaceName);
        model.scanComplete.connect(page.reload);
        wifiModel = model;
        list.model = model;
    }

    function rescan() {
        if (wifiModel)
            wifiModel.requestScan();
        scanTimer.restart();
    }

    onInterfaceNameChanged: {
        reload();
        if (wifiModel)
            wifiModel.requestScan();
        scanTimer.restart();
        statusText = "";
    }

    onBusyChanged: if (!busy) reload()

    function onConnecting() {
        statusText = "<b>Connecting...</b>";
        busy = true;
    }
    function onActivated() {
        statusText = "<b>Connected</b><br>SSID: " + Net.escapeHtml(wifiModel ? wifiModel.activeAccessPointSSID() : "")
                     + "<br>IP: " + Net.escapeHtml(wifiModel ? wifiModel.activeAccessPointAddressIPv4() : "");
        busy = false;
    }
    function onDeactivating() {
        busy = true;
    }
    function onDisconnected() {
        statusText = "<b>Not Connected</b>";
        busy = false;
    }
    function onFailed(explanation) {
        failedDialog.label = "Failed to connect to network: " + Net.escapeHtml(explanation);
        failedDialog.show();
    }

    // The state as NetworkManager has it now.
    function showState() {
        if (!page.wifiModel)
            return;
        // Connected only once NetworkManager says so: an access point
        // is chosen well before (authentication, address).
        if (page.wifiModel.isConnected())
            page.onActivated();
        else if (page.wifiModel.isConnecting())
            page.onConnecting();
        else
            page.onDisconnected();
    }

    Connections {
        target: page.wifiModel
        function onCallFinished(ok) {
            var call = page.pendingCall;
            page.pendingCall = "";
            if (call === "connect" && !ok)
                msgPopUp.showMessage("Could not connect to network", 3000, true);
            // NetworkManager has updated its list of connections.
            if (call === "forget" || page.reloadDue)
                page.reload();
        }
        function onActiveChanged() {
            if (!page.busy && page.visible)
                page.showState();
        }
        function onConnectionConnecting() { page.onConnecting(); }
        function onConnectionActivated() { page.onActivated(); }
        function onConnectionDeactivating() { page.onDeactivating(); }
        function onConnectionDisconnected() { page.onDisconnected(); }
        function onConnectionFailed(explanation) { page.onFailed(explanation); }
    }

    Timer {
        id: scanTimer
        objectName: "scanTimer"
        interval: 15000
        repeat: true
        running: page.visible
        onTriggered: if (page.wifiModel) page.wifiModel.requestScan()
    }

    Timer {
        id: statusTimer
        interval: 2000
        repeat: true
        running: !page.busy && page.visible
        onTriggered: page.showState()
    }

    // The connection dialogue: name (hidden network), key, then connect.
    function startDialogue(uni, ssid, passwordRequired) {
        dialogueRunning = true;
        dialogueUni = uni;
        dialogueSsid = ssid;
        dialoguePasswordRequired = passwordRequired;
        dialoguePassword = "";
        dialogueStep();
    }

    // The keyboard with its caption in the message bar above it; the
    // caption goes with the keyboard. The entry is this page's.
    function askFor(mode, caption) {
        kb2.showKeyboard(null, "", mode, "", page);
        kb2.showEntryMessage(caption, 0, false);
    }

    function dialogueStep() {
        if (dialogueSsid === "") {
            askFor("ALPHA_NUMERIC_URL", "Hidden Network SSID");
            return;
        }
        if (dialoguePasswordRequired && dialoguePassword === "") {
            askFor("PASSWORD", "WiFi Password");
            return;
        }
        var ok = wifiModel ? wifiModel.connect(dialogueUni, dialogueSsid, dialoguePassword) : false;
        dialoguePassword = "";
        dialogueRunning = false;
        if (ok)
            pendingCall = "connect";
        else
            msgPopUp.showMessage("Could not connect to network", 3000, true);
    }

    // Only the entry the dialogue asked for.
    Connections {
        target: page.dialogueRunning ? kb2 : null
        function onSubmit(text) {
            if (kb2.owner !== page)
                return;
            if (page.dialogueSsid === "") {
                if (text === "") {
                    page.dialogueRunning = false;
                    msgPopUp.showMessage("SSID required to connect to a hidden network", 3000, false);
                    return;
                }
                page.dialogueSsid = text;
            } else {
                if (text === "") {
                    page.dialogueRunning = false;
                    msgPopUp.showMessage("Password required to connect to this network", 3000, false);
                    return;
                }
                page.dialoguePassword = text;
            }
            page.dialogueStep();
        }
        function onCancel() {
            if (kb2.owner !== page)
                return;
            page.dialoguePassword = "";
            page.dialogueRunning = false;
        }
    }

    Widget_Container2 {
        id: frame
        x: Style.margin
        y: Style.margin
        width: parent.width - 2 * Style.margin
        height: 5 * 55 + 40
        title: "Wifi Networks for " + page.interfaceName

        ListView {
            id: list
            objectName: "wifiList"
            anchors.fill: parent
            clip: true
            enabled: !page.busy && !page.waiting

            delegate: Rectangle {
                id: row
                objectName: "wifiRow_" + index
                width: list.width
                height: 55
                color: index % 2 === 0 ? "#555555" : "#444444"

                readonly property int score: Net.signalScore(model.signalStrength)

                Item {
                    id: securityColumn
                    width: 80
                    height: parent.height

                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 2
                        width: 32
                        height: 32
                        source: "file://" + TIDEWELL_LOCATION_PICTURES_UI
                                + Net.securityIcon(model.encryptionSupported, model.passwordRequired)
                    }
                    Text {
                        objectName: "securityText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 2
                        text: Net.securityText(model.encryptionSupported, model.passwordRequired)
                        color: Style.textColor
                        font.family: Style.fontFamily
                        font.pixelSize: Style.fontSizeSmall
                    }
                }

                Row {
                    id: bars
                    anchors.left: securityColumn.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Repeater {
                        model: 5
                        Rectangle {
                            objectName: "signalBar"
                            anchors.bottom: parent.bottom
                            width: 6
                            height: Net.barHeight(index)
                            color: Net.barColor(index, row.score)
                        }
                    }
                }

                Column {
                    anchors.left: bars.right
                    anchors.leftMargin: Style.margin
                    anchors.verticalCenter: parent.verticalCenter
                    width: 300

                    Text {
                        objectName: "ssidText"
                        width: parent.width
                        text: model.ssid === "" ? "<Hidden>" : model.ssid
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: model.encryptionSupported ? "#efefef" : "#9f9f9f"
                        font.family: Style.fontFamily
                        font.pixelSize: Style.fontSizeLarge
                    }
                    Text {
                        text: model.bssid
                        textFormat: Text.PlainText
                        color: Style.textDimColor
                        font.family: Style.fontFamily
                        font.pixelSize: Style.fontSizeSmall
                    }
                }

                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: Style.smallMargin
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Style.smallMargin

                    Widget_Quenco_Button2 {
                        objectName: "connectButton"
                        height: 45
                        textButton: true
                        hidden: model.connected || !model.encryptionSupported
                        enabled: !page.dialogueRunning
                        text: page.tr("Connect") + qenTranslations.languageBinder
                        onClicked: page.startDialogue(model.uni, model.ssid, model.passwordRequired && !model.saved)
                    }
                    Widget_Quenco_Button2 {
                        objectName: "disconnectButton"
                        height: 45
                        textButton: true
                        hidden: !model.connected || !model.encryptionSupported
                        text: page.tr("Disconnect") + qenTranslations.languageBinder
                        onClicked: page.wifiModel.disconnect()
                    }
                    Widget_Quenco_Button2 {
                        objectName: "propertiesButton"
                        height: 45
                        textButton: true
                        hidden: !model.encryptionSupported
                        text: page.tr("Properties") + qenTranslations.languageBinder
                        onClicked: page.showProperties(model.connectionSettings)
                    }
                    Widget_Quenco_Button2 {
                        objectName: "forgetButton"
                        height: 45
                        textButton: true
                        opacity: model.saved ? 1 : 0
                        enabled: model.saved
                        text: page.tr("Forget") + qenTranslations.languageBinder
                        onClicked: {
                            page.forgetUni = model.uni;
                            forgetDialog.label = "Are you sure you want to forget the \"" + Net.escapeHtml(model.ssid)
                                                 + "\" network?<br>This network will no longer be connected to automatically.";
                            forgetDialog.show();
                        }
                    }
                }
            }
        }

        // While a connection changes: the list waits under a dark layer.
        Rectangle {
            objectName: "busyLayer"
            anchors.fill: parent
            visible: page.busy || page.waiting
            color: "#80000000"

            MouseArea {
                anchors.fill: parent
            }

            ProgressBar {
                anchors.centerIn: parent
                width: 400
                indeterminate: true
            }
        }
    }

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "rescanButton"
            shortButton: true
            source: "file://" + TIDEWELL_LOCATION_PICTURES_UI + "view-refresh-32x32.png"
            onClicked: page.rescan()
        }

        Text {
            objectName: "wifiStatus"
            width: parent.width - 2 * Style.buttonWidth - 2 * Style.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: page.statusText
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }

        Widget_Quenco_Button2 {
            objectName: "backButton"
            shortButton: true
            text: page.tr("Back") + qenTranslations.languageBinder
            onClicked: page.back()
        }
    }

    Widget_ConfirmationDialog {
        id: forgetDialog
        objectName: "forgetDialog"
        yesButtonText: page.tr("Forget") + qenTranslations.languageBinder
        noButtonText: page.tr("Cancel") + qenTranslations.languageBinder
        // The list is read anew once NetworkManager has answered.
        onYes: {
            if (page.wifiModel && page.wifiModel.forget(page.forgetUni))
                page.pendingCall = "forget";
        }
    }

    Widget_ConfirmationDialog {
        id: failedDialog
        objectName: "failedDialog"
        yesButtonText: "Ok"
        noButtonVisible: false
    }
}
