import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/networksetup.js" as Net

// The IPv4 addressing, DNS servers and Wi-Fi key of one connection (wired or
// Wi-Fi). Save stores them in NetworkManager; they apply the next time the
// connection comes up. The page shows that it works until NetworkManager
// has answered, without holding the screen.
//
// The stored Wi-Fi key is never read into the page: the key field starts
// empty and masked, and a key is sent only when one was typed, so that
// changing the addressing leaves the stored key as it is.
Item {
    id: page

    property var connectionSettings: undefined
    property bool staticIp: false
    property bool wireless: false
    property bool passwordTyped: false
    property bool loading: false
    // Sent to NetworkManager, not answered yet.
    property bool saving: false
    // The page that holds this one: its field keyboard entries go through it.
    property var frame: null

    signal back()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function load() {
        loading = true;
        ipField.text = "";
        netmaskField.text = "";
        gatewayField.text = "";
        dns1Field.text = "";
        dns2Field.text = "";
        passwordField.text = "";
        passwordTyped = false;
        staticIp = false;
        wireless = false;
        if (connectionSettings) {
            if (connectionSettings.method() === "manual") {
                staticIp = true;
                ipField.text = connectionSettings.addressIPv4();
                netmaskField.text = connectionSettings.netmaskIPv4();
                gatewayField.text = connectionSettings.gatewayIPv4();
            }
            dns1Field.text = connectionSettings.dns1IPv4();
            dns2Field.text = connectionSettings.dns2IPv4();
            wireless = connectionSettings.isWireless();
        }
        loading = false;
    }

    function save() {
        saveButton.enabled = false;
        var settings = connectionSettings;
        if (!settings) {
            page.back();
            return;
        }
        if (staticIp) {
            settings.setMethod("manual");
            settings.setAddressIPv4(Net.typedAddress(ipField.text));
            settings.setNetmaskIPv4(Net.typedAddress(netmaskField.text));
            settings.setGatewayIPv4(Net.typedAddress(gatewayField.text));
        } else {
            settings.setMethod("automatic");
        }
        settings.setDNS1IPv4(Net.typedAddress(dns1Field.text));
        settings.setDNS2IPv4(Net.typedAddress(dns2Field.text));
        if (passwordTyped && passwordField.text !== "")
            settings.setWifiPassword(passwordField.text);
        if (settings.save()) {
            saving = true;
            return;
        }
        refused(settings.invalidField());
    }

    // A field that holds no address, or NetworkManager refused: nothing
    // was stored; the page stays so that the values can be corrected.
    function refused(field) {
        msgPopUp.showMessage(tr("The network settings were not saved.")
                             + (field === "" ? "" : " " + field + " " + tr("is not a valid address.")), 5000, false);
        saveButton.enabled = true;
    }

    Connections {
        target: page.connectionSettings ? page.connectionSettings : null
        function onSaveFinished(ok) {
            page.saving = false;
            if (ok)
                page.back();
            else
                page.refused("");
        }
    }

    onVisibleChanged: {
        saveButton.enabled = true;
        saving = false;
        if (visible)
            load();
        else
            connectionSettings = undefined;
    }

    // The entry still open on one of these fields, taken as by the enter key
    // through the page that holds this one (`frame`), before Save stores the
    // fields.
    function takeEntry() {
        return !frame || frame.takeEntry(page);
    }

    function editAddress(field) {
        kb2.showKeyboard(field, field.text, "NUMERIC", "");
    }

    Text {
        objectName: "propertiesTitle"
        x: Style.margin
        y: Style.margin
        text: "Properties for " + (page.connectionSettings ? page.connectionSettings.name() : "")
        textFormat: Text.PlainText
        color: Style.titleColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeLarge
        font.bold: true
    }

    Widget_Container2 {
        id: ipv4Panel
        x: Style.margin
        y: 45
        width: 470
        height: parent.height - y - Style.margin
        title: page.tr("IPv4 Settings") + qenTranslations.languageBinder

        Column {
            x: Style.margin
            y: Style.smallMargin
            spacing: 6

            Row {
                spacing: Style.spacing
                Widget_Quenco_RadioButton {
                    objectName: "dhcpChoice"
                    width: 200
                    radioButtonText: page.tr("Automatic (DHCP)") + qenTranslations.languageBinder
                    checked: !page.staticIp
                    onClicked: page.staticIp = false
                }
                Widget_Quenco_RadioButton {
                    objectName: "staticChoice"
                    width: 200
                    radioButtonText: page.tr("Static IP") + qenTranslations.languageBinder
                    checked: page.staticIp
                    onClicked: page.staticIp = true
                }
            }

            Widget_InputField {
                id: ipField
                objectName: "ipField"
                label: "IP"
                visible: page.staticIp
                onTapped: page.editAddress(ipField)
                onTextChanged: {
                    if (page.loading)
                        return;
                    var guess = Net.guessFromIp(text);
                    if (guess) {
                        netmaskField.text = guess.netmask;
                        gatewayField.text = guess.gateway;
                    }
                }
            }
            Widget_InputField {
                id: netmaskField
                objectName: "netmaskField"
                label: "Netmask"
                visible: page.staticIp
                onTapped: page.editAddress(netmaskField)
            }
            Widget_InputField {
                id: gatewayField
                objectName: "gatewayField"
                label: "Gateway"
                visible: page.staticIp
                onTapped: page.editAddress(gatewayField)
            }
            Widget_InputField {
                id: dns1Field
                objectName: "dns1Field"
                label: "DNS 1"
                onTapped: page.editAddress(dns1Field)
            }
            Widget_InputField {
                id: dns2Field
                objectName: "dns2Field"
                label: "DNS 2"
                onTapped: page.editAddress(dns2Field)
            }
        }
    }

    Widget_Container2 {
        objectName: "wifiSecurityPanel"
        anchors.left: ipv4Panel.right
        anchors.leftMargin: Style.margin
        y: 45
        width: parent.width - ipv4Panel.width - Style.buttonWidth - 4 * Style.margin
        height: 100
        visible: page.wireless
        title: page.tr("WiFi Security") + qenTranslations.languageBinder

        Widget_InputField {
            id: passwordField
            objectName: "passwordField"
            x: Style.margin
            y: Style.smallMargin
            labelWidth: 110
            boxWidth: Math.max(120, parent.width - 130)
            label: page.tr("Password") + qenTranslations.languageBinder
            displayText: "*".repeat(text.length)
            // A new key only: the keyboard opens empty and masked.
            onTapped: kb2.showKeyboard(passwordField, "", "PASSWORD", "")
            onTextChanged: if (!page.loading) page.passwordTyped = true
        }
    }

    ProgressBar {
        objectName: "propertiesBusy"
        anchors.right: parent.right
        anchors.rightMargin: Style.buttonWidth + 2 * Style.margin
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2 * Style.margin
        width: 200
        indeterminate: true
        visible: page.saving
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            id: saveButton
            objectName: "saveButton"
            shortButton: true
            text: page.tr("Save") + qenTranslations.languageBinder
            onClicked: if (page.takeEntry()) page.save()
        }
        Widget_Quenco_Button2 {
            objectName: "cancelButton"
            shortButton: true
            text: page.tr("Cancel") + qenTranslations.languageBinder
            onClicked: page.back()
        }
    }
}
