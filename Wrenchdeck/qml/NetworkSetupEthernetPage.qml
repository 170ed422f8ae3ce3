import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// One wired interface: cable and connection state, its addresses, connect,
// disconnect and the connection's properties. Connect, Disconnect and
// Properties wait for NetworkManager's answer without holding the screen:
// the page shows that it works meanwhile.
Item {
    id: page

    property var controller: null
    property string interfaceName: ""
    property var device: null
    property bool connected: false
    property bool cablePluggedIn: false
    property string statusText: ""
    // A request of Connect, Disconnect or Properties not answered yet.
    readonly property bool waiting: device ? device.waiting : false

    signal showProperties(var settings)
    signal back()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function updateAddresses() {
        if (!device)
            return;
        addressText.text = "IP: " + device.addressIPv4();
        netmaskText.text = "Netmask: " + device.netmaskIPv4();
        gatewayText.text = "Gateway:" + device.gatewayIPv4();
    }

    onInterfaceNameChanged: {
        if (!controller)
            return;
        device = controller.wiredDevice(interfaceName);
        showDevice();
    }

    // The state as NetworkManager has it now (none while the device is
    // looked up: the page shows that it works).
    function showDevice() {
        if (device.waiting) {
            cablePluggedIn = false;
            connected = false;
            statusText = "";
            updateAddresses();
            return;
        }
        cablePluggedIn = device.isCablePluggedIn();
        connected = device.isConnected() && cablePluggedIn;
        if (!cablePluggedIn)
            statusText = "<b>No Cable Found</b>";
        else if (connected)
            statusText = "<b>Connected</b>";
        else
            statusText = device.isConnecting() ? "<b>Connecting...</b>" : "<b>Not Connected</b>";
        updateAddresses();
    }

    Connections {
        target: page.device
        function onConnectionConnecting() {
            page.statusText = "<b>Connecting...</b>";
            page.connected = false;
        }
        function onConnectionActivated() {
            page.connected = true;
            page.updateAddresses();
            page.statusText = "<b>Connected</b>";
        }
        function onConnectionDisconnected() {
            page.connected = false;
            page.statusText = "<b>Not Connected</b>";
        }
        function onConnectionCablePlugged() {
            page.cablePluggedIn = true;
        }
        function onConnectionCableUnplugged() {
            page.cablePluggedIn = false;
            page.connected = false;
            page.statusText = "<b>No Cable Found</b>";
        }
        function onAddressesChanged() {
            page.updateAddresses();
        }
        function onDeviceFound() {
            page.showDevice();
        }
        // The stored connection read for Properties; dropped once the
        // page was left.
        function onConnectionSettingsRead(settings) {
            if (page.visible)
                page.showProperties(settings);
        }
        function onConnectionFailed(explanation) {
            msgPopUp.showMessage("Failed to connection to network: " + explanation, 8000, false);
        }
    }

    Widget_Container2 {
        x: Style.margin
        y: Style.margin
        width: parent.width - Style.buttonWidth - 3 * Style.margin
        height: parent.height - 2 * Style.margin
        title: "Connection Status for " + page.interfaceName

        Image {
            id: picture
            x: Style.margin
            y: Style.margin
            width: 128
            height: 128
            source: "file://" + TIDEWELL_LOCATION_PICTURES_UI + "network-wired-128x128.png"
        }

        Column {
            anchors.left: picture.right
            anchors.leftMargin: 2 * Style.margin
            y: Style.margin
            spacing: 6

            Text {
                objectName: "ethernetStatus"
                text: page.statusText
                textFormat: Text.StyledText
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeLarge
            }
            Text {
                id: addressText
                objectName: "ethernetAddress"
                visible: page.connected
                textFormat: Text.PlainText
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            Text {
                id: netmaskText
                objectName: "ethernetNetmask"
                visible: page.connected
                textFormat: Text.PlainText
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            Text {
                id: gatewayText
                objectName: "ethernetGateway"
                visible: page.connected
                textFormat: Text.PlainText
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
        }
    }

    ProgressBar {
        objectName: "ethernetBusy"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2 * Style.margin
        width: 400
        indeterminate: true
        visible: page.waiting
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "connectButton"
            shortButton: true
            hidden: page.connected || !page.cablePluggedIn
            enabled: !page.waiting
            text: page.tr("Connect") + qenTranslations.languageBinder
            onClicked: page.device.connect()
        }
        Widget_Quenco_Button2 {
            objectName: "disconnectButton"
            shortButton: true
            hidden: !page.connected || !page.cablePluggedIn
            enabled: !page.waiting
            text: page.tr("Disconnect") + qenTranslations.languageBinder
            onClicked: page.device.disconnect()
        }
        Widget_Quenco_Button2 {
            objectName: "propertiesButton"
            shortButton: true
            hidden: !page.cablePluggedIn
            enabled: !page.waiting
            text: page.tr("Properties") + qenTranslations.languageBinder
            onClicked: page.device.readConnectionSettings()
        }
        Widget_Quenco_Button2 {
            objectName: "backButton"
            shortButton: true
            text: page.tr("Back") + qenTranslations.languageBinder
            onClicked: page.back()
        }
    }
}
