import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Screen Cleaning Lockout": a 20 s countdown started by a touch, during
// which the screen can be wiped: the menu frame's background and "Back" are
// hidden until it ends.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Screen Cleaning Lockout") + qenTranslations.languageBinder

    readonly property bool locked: countdown.running

    // The frame the page sits in draws the menu background.
    function showBackground(shown) {
        if (parent && parent.backgroundShown !== undefined)
            parent.backgroundShown = shown;
    }

    onShowMenuChanged: {
        if (!showMenu) {
            countdown.resetValues();
            showBackground(true);
        }
    }

    Widget_CircularProgress {
        id: countdown
        objectName: "countdown"
        anchors.centerIn: parent
        width: 300
        height: 300
        seconds: 20
        name: qenTranslations.lookUp("Touch here to start") + qenTranslations.languageBinder
        onBegun: page.showBackground(false)
        onFinished: page.showBackground(true)
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        hidden: page.locked
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }
}
