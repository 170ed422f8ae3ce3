import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/constants.js" as Constants

// The service menu ("Service UI"): a grid of buttons whose visibility
// follows the system type and the access level of the login (privilege).
// It opens the pages that the root page holds, by their ids there, and
// creates the model pages of the Zemlo types from their files at start (a
// missing file leaves its page null and its button out).
Widget_MenuPage {
    id: menu

    pageTitle: qenTranslations.lookUp("Service UI") + qenTranslations.languageBinder

    readonly property int _OPERATOR_ACCESS: Constants.OPERATOR_ACCESS
    readonly property int _MANAGER_ACCESS: Constants.MANAGER_ACCESS
    readonly property int _TECHNICIAN_ACCESS: Constants.TECHNICIAN_ACCESS
    readonly property int _ENGINEERING_ACCESS: Constants.ENGINEERING_ACCESS

    // The level of the login; 0 while the menu is closed.
    property int privilege: Constants.NO_ACCESS

    // Model pages, created at start; null when absent.
    property var networkSetup: null
    property var zemloBrandMapping: null
    property var zemloSystem: null
    property var zemloSystemStatus: null
    property var zemloConfig: null
    property var zemloCableTest: null

    // Read each time the menu shows.
    property bool updateAvailable: false
    property bool wallEnabled: false
    property bool setupCustomized: false

    readonly property int systemType: systemConfig.systemType
    readonly property bool isOskan: systemType === Constants.SYSTEM_OSKAN
    readonly property bool isZemlo: systemType === Constants.SYSTEM_ZEMLO
    readonly property bool isGateway: systemType === Constants.SYSTEM_ZEMLOGATEWAY

    signal exitClick()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function open(page) {
        page.showAsChild(menu);
    }

    // A page of the page folder, created in the menu's frame; null when its
    // file is missing or does not load.
    function createModelPage(file) {
        var component = Qt.createComponent(file);
        if (component.status !== Component.Ready) {
            console.log("Service menu: no page " + file);
            return null;
        }
        var page = component.createObject(menu.parent);
        if (page === null)
            return null;
        page.width = Qt.binding(function () { return page.parent ? page.parent.width : 0; });
        page.height = Qt.binding(function () { return page.parent ? page.parent.height : 0; });
        return page;
    }

    Component.onCompleted: {
        if (isGateway) {
            networkSetup = createModelPage("NetworkSetup.qml");
            zemloBrandMapping = createModelPage("ZemloBrandMapping.qml");
        } else if (isZemlo) {
            zemloBrandMapping = createModelPage("ZemloBrandMapping.qml");
            zemloSystem = createModelPage("ZemloSystem.qml");
            zemloSystemStatus = createModelPage("ZemloSystemStatus.qml");
            zemloConfig = createModelPage("ZemloConfig.qml");
            zemloCableTest = createModelPage("ZemloCableTest.qml");
        }
    }

    onShowMenuChanged: if (showMenu) refresh()

    function refresh() {
        updateAvailable = false;
        wallEnabled = qenTableDictionary.getDictionaryValue("wallModeEnabled") === "true";
        setupCustomized = qenTableDictionary.getDictionaryValue("setupCustomized").toLowerCase() === "true";
        newSoftware.checkForNewSoftware();
        updateAvailable = newSoftware.newSoftwareAvail && privilege >= _MANAGER_ACCESS;
    }

    // The calibration takes the technician's touches for a while: it is
    // running work of the program, one at a time, each script stopped when
    // it still runs after calibrationLimitSeconds.
    readonly property string calibrationWork: "touchscreen calibration"
    property int calibrationLimitSeconds: 900

    function calibrateTouchscreen() {
        if (workRunning(calibrationWork))
            return;
        var job = menu.beginWork(calibrationWork, false);
        var limitMs = calibrationLimitSeconds * 1000;
        try {
            if (isOskan) {
                qenScriptLauncher.launchScript("start_zyconfig", ["OK"], limitMs);
            } else {
                qenScriptLauncher.launchScript("tapcalquenwick", ["-topcal"], limitMs);
                qenScriptLauncher.launchScript("tapcalquenwick", ["-bottomcal"], limitMs);
            }
        } finally {
            menu.endWork(job);
        }
    }

    Grid {
        id: grid
        objectName: "menuGrid"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Style.margin
        spacing: 12
        columns: Math.max(1, Math.floor((menu.width - 2 * Style.margin + spacing) / (Style.buttonWidth + spacing)))

        Widget_MenuButton {
            objectName: "menu_about"
            text: about.pageTitle
            privilege: menu.privilege
            onClicked: menu.open(about)
        }
        Widget_MenuButton {
            objectName: "menu_manuals"
            text: menu.tr("Manuals")
            available: menu.isZemlo || menu.isOskan
            privilege: menu.privilege
            onClicked: {
                msgPopUp.hideMessage();
                menu.open(manualViewer);
            }
        }
        Widget_MenuButton {
            objectName: "menu_soldOut"
            text: menu.tr("SoldOut")
            available: menu.isOskan
            privilege: menu.privilege
            onClicked: menu.open(soldOut)
        }
        Widget_MenuButton {
            objectName: "menu_cleaningLockout"
            text: cleaningLockout.pageTitle
            privilege: menu.privilege
            onClicked: menu.open(cleaningLockout)
        }
        Widget_MenuButton {
            objectName: "menu_systemMessages"
            text: menu.tr("System Messages")
            available: !menu.isGateway
            level: menu._OPERATOR_ACCESS
            privilege: menu.privilege
            onClicked: menu.open(systemMessages)
        }
        Widget_MenuButton {
            objectName: "menu_versions"
            text: menu.tr("Versions")
            privilege: menu.privilege
            onClicked: menu.open(versionsPage)
        }
        Widget_MenuButton {
            objectName: "menu_passwordChange"
            text: passwordChange.pageTitle
            level: menu._OPERATOR_ACCESS
            privilege: menu.privilege
            onClicked: {
                passwordChange.setAccessLevel(menu.privilege);
                menu.open(passwordChange);
            }
        }
        Widget_MenuButton {
            objectName: "menu_ejectThumbDrive"
            text: menu.tr("Eject Thumb Drive")
            level: menu._OPERATOR_ACCESS
            privilege: menu.privilege
            onClicked: menu.ejectThumbDrive()
        }
        Widget_MenuButton {
            objectName: "menu_wifiSetup"
            text: menu.tr("WiFi Setup")
            available: !menu.isGateway && menu.showMenu
            level: menu._TECHNICIAN_ACCESS
            privilege: menu.privilege
            onClicked: {
                qenScriptLauncher.launchDetachedProcess("/usr/bin/onboard", []);
                qenScriptLauncher.launchDetachedProcess("./Scripts/console-launch", ["./Scripts/wifi-setup"]);
            }
        }
        Widget_MenuButton {
            objectName: "menu_networkSetup"
            text: menu.tr("Network Setup")
            available: menu.networkSetup !== null
            level: menu._TECHNICIAN_ACCESS
            privilege: menu.privilege
            onClicked: menu.open(menu.networkSetup)
        }
        Widget_MenuButton {
            objectName: "menu_systemSettings"
            text: menu.tr("System Settings")
            level: menu._MANAGER_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(systemOptions)
        }
        Widget_MenuButton {
            objectName: "menu_salesData"
            text: salesData.pageTitle
            available: menu.isOskan
            level: menu._MANAGER_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(salesData)
        }
        Widget_MenuButton {
            objectName: "menu_softwareUpdate"
            text: softwareUpdate.pageTitle
            level: menu._MANAGER_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(softwareUpdate)
        }
        Widget_MenuButton {
            objectName: "menu_videoWall"
            text: videoWall.pageTitle
            available: menu.isOskan && menu.wallEnabled
            level: menu._ENGINEERING_ACCESS
            privilege: menu.privilege
            onClicked: menu.open(videoWall)
        }
        Widget_MenuButton {
            objectName: "menu_playlist"
            text: playlist.pageTitle
            available: menu.isZemlo || menu.isOskan
            level: menu._MANAGER_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(playlist)
        }
        Widget_MenuButton {
            objectName: "menu_coverflowOrder"
            text: menu.tr("Coverflow Order")
            available: menu.isOskan
            level: menu._MANAGER_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(coverflowOrder)
        }
        Widget_MenuButton {
            objectName: "menu_syrupShutoff"
            text: menu.tr("Syrup Shutoff")
            available: menu.isOskan
            level: menu._MANAGER_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(syrupShutoff)
        }
        Widget_MenuButton {
            objectName: "menu_flavorCombos"
            text: menu.tr("Flavor Combos")
            available: menu.isOskan
            level: menu._MANAGER_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(flavorCombos)
        }
        Widget_MenuButton {
            objectName: "menu_iotConfig"
            text: iotConfig.pageTitle
            available: menu.showMenu
            level: menu._TECHNICIAN_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(iotConfig)
        }
        Widget_MenuButton {
            objectName: "menu_brandMapping"
            text: menu.zemloBrandMapping ? menu.zemloBrandMapping.pageTitle : ""
            available: menu.zemloBrandMapping !== null
            level: menu._OPERATOR_ACCESS
            privilege: menu.privilege
            onClicked: menu.open(menu.zemloBrandMapping)
        }
        Widget_MenuButton {
            objectName: "menu_controllerSystem"
            text: menu.zemloSystem ? menu.zemloSystem.pageTitle : ""
            available: menu.zemloSystem !== null && (menu.isZemlo || menu.isGateway)
            level: menu._ENGINEERING_ACCESS
            privilege: menu.privilege
            onClicked: menu.open(menu.zemloSystem)
        }
        Widget_MenuButton {
            objectName: "menu_backupRestore"
            text: backupRestore.pageTitle
            level: menu._TECHNICIAN_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(backupRestore)
        }
        Widget_MenuButton {
            objectName: "menu_shutdown"
            text: menu.tr("Shutdown")
            level: menu._OPERATOR_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(shutdownPage)
        }
        Widget_MenuButton {
            objectName: "menu_valveFlush"
            text: menu.tr("Valve Flush")
            available: menu.isOskan
            level: menu._TECHNICIAN_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(valveFlush)
        }
        Widget_MenuButton {
            objectName: "menu_touchscreenCalibration"
            text: menu.tr("Touchscreen Calibration")
            available: menu.isZemlo || menu.isOskan
            level: menu._TECHNICIAN_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.calibrateTouchscreen()
        }
        Widget_MenuButton {
            objectName: "menu_softwareUpdateAvailable"
            text: menu.tr("Software Update Available")
            textColor: Style.alertTextColor
            available: menu.updateAvailable
            level: menu._MANAGER_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(newSoftware)
        }
        Widget_MenuButton {
            objectName: "menu_troubleShooting"
            text: troubleShooting.pageTitle
            level: menu._TECHNICIAN_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(troubleShooting)
        }
        Widget_MenuButton {
            objectName: "menu_systemAdmin"
            text: menu.tr("System Admin")
            level: menu._ENGINEERING_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(systemAdmin)
        }
        Widget_MenuButton {
            objectName: "menu_drawCapacity"
            text: menu.tr("Draw Capacity")
            available: menu.isOskan
            level: menu._ENGINEERING_ACCESS
            keepPlace: true
            privilege: menu.privilege
            onClicked: menu.open(drawCapacityTest)
        }
        Widget_MenuButton {
            objectName: "menu_cableTest"
            text: menu.tr("Cable Test")
            available: menu.zemloCableTest !== null
                       && (!menu.setupCustomized || menu.privilege < menu._ENGINEERING_ACCESS)
            privilege: menu.privilege
            onClicked: menu.open(menu.zemloCableTest)
        }
        Widget_MenuButton {
            objectName: "menu_logOut"
            text: menu.tr("Log out")
            available: menu.showMenu
            privilege: menu.privilege
            onClicked: menu.exitClick()
        }
    }

    // The unmount runs on while the screen goes on; the drive may be taken
    // out once it has ended well. One at a time.
    property int ejecting: 0
    function ejectThumbDrive() {
        if (ejecting !== 0)
            return;
        ejecting = qenScriptLauncher.startCommand("python", ["./Scripts/umount-thumbdrive.py"]);
        msgPopUp.showMessage(menu.tr("Ejecting thumb drive"), 0);
    }

    Connections {
        target: qenScriptLauncher
        function onCommandEnded(id, outcome) {
            if (id !== menu.ejecting)
                return;
            menu.ejecting = 0;
            msgPopUp.showMessage(outcome.succeeded ? menu.tr("OK to remove thumb drive")
                                                   : menu.tr("Thumb drive could not be ejected"));
        }
    }
}
