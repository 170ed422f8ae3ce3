import QtQuick 2.15

// Stand-in until the page is built: the new-software page's interface with no
// check behind it. checkForNewSoftware() finds nothing by itself (it leaves
// newSoftwareAvail and updateFilename as they are) and runUpdate() installs
// nothing; both are counted.
Widget_NotBuiltPage {
    id: page

    pageTitle: qenTranslations.lookUp("Software Update Available") + qenTranslations.languageBinder

    property bool newSoftwareAvail: false
    property string updateFilename: ""
    property int checkCount: 0
    property int updateCount: 0
    property var lastRebootFlag: undefined

    function checkForNewSoftware() {
        checkCount += 1;
    }

    function runUpdate(reboot) {
        updateCount += 1;
        lastRebootFlag = reboot;
        console.log("Software update of " + updateFilename + " (not built yet)");
    }
}
