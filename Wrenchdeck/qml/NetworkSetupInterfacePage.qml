import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// The board's Ethernet and Wi-Fi interfaces, each with its state and a
// "Configure" button; a new list each time the page shows.
Item {
    id: page

    property var controller: null

    signal configureEthernet(string interfaceName)
    signal configureWifi(string interfaceName)
    signal back()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function reload() {
        if (controller)
            list.model = controller.networkInterfaces();
    }

    onVisibleChanged: if (visible) reload()

    Widget_Container2 {
        id: frame
        x: Style.margin
        y: Style.margin
        width: parent.width - Style.buttonWidth - 3 * Style.margin
        height: 4 * 100 + 40
        title: page.tr("Network Interfaces") + qenTranslations.languageBinder

        ListView {
            id: list
            objectName: "interfaceList"
            anchors.fill: parent
            clip: true

            delegate: Rectangle {
                objectName: "interfaceRow_" + model.interfaceName
                width: list.width
                height: 100
                color: index % 2 === 0 ? "#555555" : "#444444"

                Column {
                    x: Style.margin
                    anchors.verticalCenter: parent.verticalCenter
                    width: 100

                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 64
                        height: 64
                        source: "file://" + TIDEWELL_LOCATION_PICTURES_UI
                                + (model.type === "ethernet" ? "network-wired-64x64.png" : "network-wireless-64x64.png")
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: model.type
                        color: Style.textColor
                        font.family: Style.fontFamily
                        font.pixelSize: Style.fontSizeSmall
                    }
                }

                Column {
                    x: 130
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    Text {
                        objectName: "interfaceName"
                        text: model.interfaceName
                        textFormat: Text.PlainText
                        color: Style.textColor
                        font.family: Style.fontFamily
                        font.pixelSize: Style.fontSizeLarge
                        font.bold: true
                    }
                    Text {
                        objectName: "interfaceState"
                        text: model.connected ? page.tr("Connected")
                                              : model.connecting ? page.tr("Connecting...") : page.tr("Disconnected")
                        color: Style.textDimColor
                        font.family: Style.fontFamily
                        font.pixelSize: Style.fontSizeNormal
                    }
                }

                Widget_Quenco_Button2 {
                    objectName: "configureButton"
                    anchors.right: parent.right
                    anchors.rightMargin: Style.margin
                    anchors.verticalCenter: parent.verticalCenter
                    shortButton: true
                    text: page.tr("Configure") + qenTranslations.languageBinder
                    onClicked: {
                        if (model.type === "ethernet")
                            page.configureEthernet(model.interfaceName);
                        else
                            page.configureWifi(model.interfaceName);
                    }
                }
            }
        }
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: page.tr("Back") + qenTranslations.languageBinder
        onClicked: page.back()
    }
}
