import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// Holds the place of a page whose function is not part of the program yet:
// it offers the page contract of Widget_MenuPage, says that the function is
// not built and goes back with "Back".
Widget_MenuPage {
    id: page

    property string notice: qenTranslations.lookUp("This function is not built yet.") + qenTranslations.languageBinder

    Text {
        objectName: "notBuiltNotice"
        anchors.centerIn: parent
        width: parent.width - 4 * Style.margin
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: page.pageTitle + "\n\n" + page.notice
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeLarge
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }
}
