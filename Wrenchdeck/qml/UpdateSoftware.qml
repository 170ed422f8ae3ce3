import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Update Software": hands over to the outside software-update utility.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Update Software") + qenTranslations.languageBinder

    // Once started, the utility is coming up: no second start, no way back.
    property bool launched: false

    onShowMenuChanged: if (showMenu) launched = false

    Text {
        anchors.centerIn: parent
        width: parent.width / 2
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qenTranslations.lookUp("Click the button below to exit Tidewell and launch the software update utility or click back to exit.") + qenTranslations.languageBinder
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeLarge
    }

    Widget_Quenco_Button2 {
        objectName: "launchButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        enabled: !page.launched
        text: qenTranslations.lookUp("Launch Software Updater") + qenTranslations.languageBinder
        onClicked: {
            // Off first: events flow while the script runs.
            page.launched = true;
            qenScriptLauncher.launchScript("startPatchwell", ["OK"]);
        }
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        enabled: !page.launched
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }
}
