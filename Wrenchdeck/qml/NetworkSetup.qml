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

    // A sub-page over the one shown, which ends the keyboard entry it
    // opened (the Wi-Fi connection dialogue with it).
    function pushSubPage(item) {
        endKeyboardsOf(stack.currentItem);
        stack.push(item);
    }

    // Back from the sub-page shown: what it opened ends with it, as when the
    // whole page closes.
    function leaveSubPage() {
        endOpenedBy(stack.currentItem);
        stack.pop();
    }

    // Every sub-page left as by its Back, down to the interface page.
    function leaveSubPages() {
        while (stack.depth > 1)
            leaveSubPage();
    }

    // Closed in any way (the interface page's Back, a return to the login
    // with the page open): it opens again on the interface page. A sub-page
    // left in the stack would come back without what it was handed; the
    // properties page lets go of its connection when hidden.
    onClosing: leaveSubPages()

    function showEthernet(interfaceName) {
        ethernetPage.interfaceName = interfaceName;
        pushSubPage(ethernetPage);
    }

    function showWifi(interfaceName) {
        wifiPage.interfaceName = interfaceName;
        pushSubPage(wifiPage);
    }

    function showProperties(settings) {
        propertiesPage.connectionSettings = settings;
        pushSubPage(propertiesPage);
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
        onBack: page.leaveSubPage()
    }

    NetworkSetupWirelessAccessPointPage {
        id: wifiPage
        objectName: "wifiPage"
        visible: false
        controller: controller
        onShowProperties: page.showProperties(settings)
        onBack: page.leaveSubPage()
    }

    NetworkSetupPropertiesPage {
        id: propertiesPage
        objectName: "propertiesPage"
        visible: false
        frame: page
        onBack: page.leaveSubPage()
    }
}
