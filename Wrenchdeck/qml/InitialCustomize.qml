import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// Stand-in until the page is built: the initial customisation's interface.
// showCustomize() shows a notice that the function is not built yet;
// "Close" hides it and emits finishSetting(). It changes no setting.
Rectangle {
    id: page

    property var sender: null

    signal finishSetting()

    visible: false
    color: Style.pageColor
    z: 800

    function showCustomize(s) {
        sender = s === undefined ? null : s;
        visible = true;
    }

    // Touches stay on this page.
    MouseArea {
        anchors.fill: parent
    }

    Text {
        objectName: "notBuiltNotice"
        anchors.centerIn: parent
        width: parent.width - 4 * Style.margin
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qenTranslations.lookUp("Initial Setup") + qenTranslations.languageBinder + "\n\n"
              + qenTranslations.lookUp("This function is not built yet.") + qenTranslations.languageBinder
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeLarge
    }

    Widget_Quenco_Button2 {
        objectName: "closeButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: qenTranslations.lookUp("Close") + qenTranslations.languageBinder
        onClicked: {
            page.visible = false;
            page.finishSetting();
        }
    }
}
