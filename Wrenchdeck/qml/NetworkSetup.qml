import QtQuick 2.15
import QtQuick.Controls 2.15
import MyLibrary 2.0
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Network Setup" (gateway model): the board's interfaces, and from them the
// Ethernet and Wi-Fi pages and the properties of a connection. Every read
// and change goes to NetworkManager through the one controller of the pages.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Network Setup") + qenTranslations.languageBinder

    property alias controller: controller
    property alias stack: stack

    onShowMenuChanged: if (showMenu) interfacePage.reload()

    function showEthernet(interfaceName) {
        ethernetPage.interfaceName = interfaceName;
        stack.push(ethernetPage);
    }

    function showWifi(interfaceName) {
        wifiPage.interfaceName = interfaceName;
        stack.push(wifiPage);
    }

    function showProperties(settings) {
        propertiesPage.connectionSettings = settings;
        stack.push(propertiesPage);
    }

    QMLNetworkSetupController {
        id: controller
    }

    StackView {
        id: stack
        objectName: "networkStack"
        anchors.fill: parent
        initialItem: interfacePage
        // The sub-pages change at once, like the service pages.
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
    }

    NetworkSetupInterfacePage {
        id: interfacePage
        objectName: "interfacePage"
        controller: controller
        onConfigureEthernet: page.showEthernet(interfaceName)
        onConfigureWifi: page.showWifi(interfaceName)
        onBack: page.exitMenu()
    }

    NetworkSetupEthernetPage {
        id: ethernetPage
        objectName: "ethernetPage"
        visible: false
        controller: controller
        onShowProperties: page.showProperties(settings)
        onBack: stack.pop()
    }

    NetworkSetupWirelessAccessPointPage {
        id: wifiPage
        objectName: "wifiPage"
        visible: false
        controller: controller
        onShowProperties: page.showProperties(settings)
        onBack: stack.pop()
    }

    NetworkSetupPropertiesPage {
        id: propertiesPage
        objectName: "propertiesPage"
        visible: false
        onBack: stack.pop()
    }
}
