import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Shutdown": reboot, shut down or restart the dispenser through the scripts
// of the installed version.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Shutdown") + qenTranslations.languageBinder

    Row {
        anchors.centerIn: parent
        spacing: 4 * Style.spacing

        Widget_Quenco_Button2 {
            objectName: "rebootButton"
            text: qenTranslations.lookUp("Reboot") + qenTranslations.languageBinder
            onClicked: qenScriptLauncher.launchScript("reboot", ["OK"])
        }
        Widget_Quenco_Button2 {
            objectName: "shutdownButton"
            text: qenTranslations.lookUp("Shutdown") + qenTranslations.languageBinder
            onClicked: qenScriptLauncher.launchScript("shutdown", ["OK"])
        }
        Widget_Quenco_Button2 {
            objectName: "restartButton"
            text: qenTranslations.lookUp("Restart") + qenTranslations.languageBinder
            onClicked: qenScriptLauncher.launchScript("restart", ["OK"])
        }
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }
}
