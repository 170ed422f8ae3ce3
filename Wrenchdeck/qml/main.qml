import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/constants.js" as Constants

// Root page of the service program: an almost transparent full-screen item
// that stays out of the way while the pour program or the video player is
// in front. Called up (event's qmlLoadUI, or a tap), it asks for a password
// and shows the service menu at the level the password gives.
//
// It holds one instance of every page, in the menu frame. The pages reach
// the shared parts below by their ids: msgPopUp (messages), kb2 and keypad
// (keyboards for fields), serviceMenu, and the pages they open (dateTime,
// sleepMode, manufactureRegistration, newSoftware, videoWall, ...).
Rectangle {
    id: root

    // The title above the menu frame; each page sets its own when it opens.
    property string title: ""
    // True until the initial customisation has finished.
    property bool onLoad: true
    // Whether the screen-capture button shows (settings key screenshotEnabled).
    property bool screenshotEnabled: false

    readonly property bool developmentMode: qenVersions.ifDevelopmentMode()
    readonly property bool isZemlo: systemConfig.systemType === Constants.SYSTEM_ZEMLO
    // The engineering challenge's corner: a square at the top left.
    readonly property int challengeCornerSize: isZemlo ? 300 : 100
    // Kept free of keys at the bottom of the screen for the message bar.
    readonly property int messageBarRoom: 120

    signal loadManulaFiles()
    signal mfvBoradEnabled(var address, var available)

    implicitWidth: systemConfig.screenWidth
    implicitHeight: systemConfig.screenHeight
    color: "#01000000"
    focus: true

    Connections {
        target: event
        function onQmlLoadUI() {
            root.loadUI();
        }
        function onBoardMFVAvailable(address, available) {
            root.mfvBoradEnabled(address, available);
        }
    }

    Connections {
        target: autoUpdater
        function onStartUpdate() {
            root.runUpdateSequence();
        }
    }

    Component.onCompleted: start()

    function settingValue(key) {
        return qenTableDictionary.getDictionaryValue(key);
    }

    function start() {
        // A store that cannot be used: its message in place of the first
        // set-up page, which would load settings over it.
        if (qenDatabaseHelper.storeFault) {
            storeFaultMessage.visible = true;
            return;
        }
        screenshotEnabled = settingValue("screenshotEnabled") === "true";
        var customized = settingValue("setupCustomized");
        if (customized !== "true" && customized !== "TRUE") {
            initialCustomize.showCustomize(root);
            return;
        }
        onLoad = false;
        removeServiceLock();
        if (developmentMode && !onLoad)
            loadUI();
    }

    // The service lock goes once the unit is set up. The path is an argument
    // of its own: no shell splits it. The screen goes on meanwhile; the end
    // is logged.
    property int lockRemoval: 0
    function removeServiceLock() {
        lockRemoval = qenScriptLauncher.startCommand("sudo", ["rm", "-rf", qenPaths.path("/tmp/service.lock")]);
    }

    Connections {
        target: qenScriptLauncher
        function onCommandEnded(id, outcome) {
            if (id !== root.lockRemoval)
                return;
            root.lockRemoval = 0;
            console.log(outcome.succeeded ? "Delete /tmp/service.lock" : "Could not delete /tmp/service.lock");
        }
    }

    // Every page closed the way its own way back closes it (the frame's
    // size, the pages it opened), the frame's background back on. The field
    // keyboards end first, as their Cancel key ends them: what a page began
    // with one (an edit, the Wi-Fi connection dialogue) ends with it, and
    // nothing typed at the login reaches a closed page.
    function closePages() {
        kb2.cancelKeyboard();
        keypad.cancelKeyboard();
        var pages = mainMenuBackgound.children;
        for (var i = 0; i < pages.length; ++i) {
            if (pages[i] !== serviceMenu && typeof pages[i].closePage === "function")
                pages[i].closePage();
        }
        mainMenuBackgound.backgroundShown = true;
    }

    // The service program comes to the front: the password first. What an
    // earlier session showed ends (endSessionMessage). The radio-module
    // notice shows with the password keyboard and goes with it; the
    // installation's full-screen message stays while it runs: the notice
    // shows once it is closed.
    function loadUI() {
        serviceMenu.privilege = Constants.NO_ACCESS;
        closePages();
        endSessionMessage();
        serviceMenu.showMenu = false;
        mainMenuBackgound.showMe = false;
        var fccId = systemConfig.wifiFccId;
        if (fccId !== "")
            keyboard.showEntryMessage("This system contains modular transceiver FCC ID " + fccId, 0, false);
        autoUpdater.disable();
        rebooter.disable();
        screenshotEnabled = settingValue("screenshotEnabled") === "true";
        keyboard.showKeyboard(null, "", Constants.KEYBOARD_PASSWORD, "");
    }

    // The level of a password: engineering, then technician, manager and
    // operator; 0 for none. An empty attempt matches no level password.
    function accessLevel(attempt) {
        if (engineeringPassword.checkPassword(attempt))
            return Constants.ENGINEERING_ACCESS;
        if (attempt === "")
            return Constants.NO_ACCESS;
        if (attempt === settingValue("passwordLevel3"))
            return Constants.TECHNICIAN_ACCESS;
        if (attempt === settingValue("passwordLevel2"))
            return Constants.MANAGER_ACCESS;
        if (attempt === settingValue("passwordLevel1"))
            return Constants.OPERATOR_ACCESS;
        return Constants.NO_ACCESS;
    }

    function login(attempt) {
        var level = accessLevel(attempt);
        if (level === Constants.NO_ACCESS) {
            // The attempt itself is never logged: it may be a password of
            // another level or of another system.
            console.log("incorrect password attempt");
            exitUI();
            return;
        }
        serviceMenu.privilege = level;
        mainMenuBackgound.showMe = true;
        title = serviceMenu.pageTitle;
        serviceMenu.showMenu = true;
    }

    // The shared message ends with the session that showed it (a page shown
    // again says what of its work still runs); the installation's message
    // holds the screen until the installation ends, and the message of the
    // showing `kept` (a token of msgPopUp, if given) keeps its own time.
    function endSessionMessage(kept) {
        if (newSoftware.installing || (kept > 0 && kept === msgPopUp.showing))
            return;
        msgPopUp.hideMessage();
    }

    // Back to the front programs. What the session showed ends with it: the
    // pages, the keyboards and the shared message (but the one of the
    // showing `kept`, when given: see endSessionMessage).
    function exitUI(kept) {
        serviceMenu.privilege = Constants.NO_ACCESS;
        closePages();
        endSessionMessage(kept);
        serviceMenu.showMenu = false;
        mainMenuBackgound.showMe = false;
        event.menuInvisible();
        if (settingValue("wallMode") === videoWall._WALL_MODE_MASTER && settingValue("wallModeEnabled") === "true")
            videoWall.broadcastInitializeReelcast();
        else
            event.initializeReelcast();
        autoUpdater.enable();
        rebooter.enable();
    }

    // The automatic update, started by the updater while the system is idle.
    // It is running work of the program: the updater offers no other update
    // while it runs (also after a return to the login enabled it again), and
    // it never starts inside itself or beside an installation.
    function runUpdateSequence() {
        if (runningWork.isRunning("automatic update") || newSoftware.installing) {
            console.log("Automatic update not started: an update is running");
            return;
        }
        var ticket = runningWork.begin("automatic update");
        try {
            rebooter.disable();
            autoUpdater.disable();
            newSoftware.checkForNewSoftware();
            if (newSoftware.newSoftwareAvail) {
                event.showSelf();
                var failed = newSoftware.failureMessage;
                newSoftware.runUpdate(rebooter.isRebootValid());
                // Why the update did not install stays its time over this
                // return to the front programs.
                exitUI(newSoftware.failureMessage !== failed ? newSoftware.failureMessage : 0);
            }
            rebooter.enable();
            autoUpdater.enable();
        } finally {
            runningWork.end(ticket);
        }
    }

    // The place of a keyboard and the size of its keys, from the screen:
    // on it, above the message bar at the bottom (a message shown with a
    // keyboard, as the radio-module notice at the login, covers no key), and
    // clear of the challenge corner. With keys of the full size it stands
    // centred; where that does not fit, it stands right of the corner, its
    // keys as wide and as high as the room there allows (the same rows and
    // keys, smaller).
    function keyboardPlace(kb) {
        var full = Style.keySize;
        var bottom = height - messageBarRoom;
        var w = kb.formWidth(full);
        var h = kb.formHeight(full);
        var x = (width - w) / 2;
        var y = bottom - h;
        if (x >= 0 && y >= 0 && (x >= challengeCornerSize || y >= challengeCornerSize))
            return { keyWidth: full, keyHeight: full, x: x, y: y };
        var room = width - challengeCornerSize;
        var keyWidth = full;
        while (keyWidth > 1 && kb.formWidth(keyWidth) > room)
            --keyWidth;
        var keyHeight = full;
        while (keyHeight > 1 && kb.formHeight(keyHeight) > bottom)
            --keyHeight;
        return {
            keyWidth: keyWidth,
            keyHeight: keyHeight,
            x: challengeCornerSize + Math.max(0, (room - kb.formWidth(keyWidth)) / 2),
            y: Math.max(0, bottom - kb.formHeight(keyHeight))
        };
    }

    // The corners of the screen the capture button may stand in, in order:
    // bottom right, top right, bottom left, top left.
    function captureCorners() {
        var w = Style.smallButtonWidth;
        var h = Style.smallButtonHeight;
        var right = width - Style.margin - w;
        var bottom = height - Style.margin - h;
        return [Qt.point(right, bottom), Qt.point(right, Style.margin), Qt.point(Style.margin, bottom),
                Qt.point(Style.margin, Style.margin)];
    }

    // Further places along the screen's edges, for when every corner holds a
    // control: along the bottom and the top from the right, then down the
    // right and the left side, a half button apart.
    function captureEdgeSpots() {
        var w = Style.smallButtonWidth;
        var h = Style.smallButtonHeight;
        var right = width - Style.margin - w;
        var bottom = height - Style.margin - h;
        var spots = [];
        var x, y;
        for (x = right - w / 2; x > Style.margin; x -= w / 2) {
            spots.push(Qt.point(x, bottom));
            spots.push(Qt.point(x, Style.margin));
        }
        for (y = bottom - h / 2; y > Style.margin; y -= h / 2) {
            spots.push(Qt.point(right, y));
            spots.push(Qt.point(Style.margin, y));
        }
        return spots;
    }

    // Where the capture button stands: in the first of its corners where no
    // control of the pages shown lies (the menu frame fills a small screen,
    // and the pages have their Back at the bottom right), else in the first
    // such place along the edges, else in the first corner.
    function captureSpot() {
        var corners = captureCorners();
        if (!mainMenuBackgound.showMe)
            return corners[0];
        // The controls of the pages shown, where they stand once slid in, in
        // the frame's coordinates.
        var rects = [];
        var pages = mainMenuBackgound.children;
        for (var i = 0; i < pages.length; ++i) {
            var page = pages[i];
            if (page.showMenu !== true)
                continue;
            var dx = page.activeMenuXPos !== undefined ? page.activeMenuXPos : page.x;
            controlsIn(page, page, dx - page.x, rects);
        }
        var spots = corners.concat(captureEdgeSpots());
        for (var c = 0; c < spots.length; ++c) {
            var at = mainMenuBackgound.mapFromItem(root, spots[c].x, spots[c].y);
            var end = mainMenuBackgound.mapFromItem(root, spots[c].x + captureButton.width,
                                                    spots[c].y + captureButton.height);
            var free = true;
            for (var r = 0; r < rects.length && free; ++r) {
                var q = rects[r];
                free = !(q.x < end.x && at.x < q.x + q.width && q.y < end.y && at.y < q.y + q.height);
            }
            if (free)
                return spots[c];
        }
        return corners[0];
    }

    // The controls shown inside item (mouse areas and flickables that are
    // on), added to found as rectangles in the frame's coordinates, moved by
    // dx. A page's own unseen areas (its corners for gestures, its shield)
    // are no controls, nor is the shield of a notice or chooser that covers
    // the whole page: its buttons are.
    function controlsIn(page, item, dx, found) {
        if (!item.visible || !item.enabled)
            return;
        var takes = item.acceptedButtons !== undefined || item.flickableDirection !== undefined;
        var shield = item.width >= page.width && item.height >= page.height;
        if (takes && item.parent !== page && !shield) {
            var p = item.mapToItem(mainMenuBackgound, 0, 0);
            var q = item.mapToItem(mainMenuBackgound, item.width, item.height);
            found.push(Qt.rect(p.x + dx, p.y, q.x - p.x, q.y - p.y));
        }
        var kids = item.children;
        for (var i = 0; i < kids.length; ++i)
            controlsIn(page, kids[i], dx, found);
    }

    function showChallenge() {
        challengeText.text = engineeringPassword.getPublicKey();
        challengeBox.visible = true;
        challengeTimer.restart();
        keyboard.showKeyboard(null, "", Constants.KEYBOARD_PASSWORD, "");
    }

    Keys.onPressed: {
        if (root.developmentMode && event.key === Qt.Key_K) {
            console.log("Program Terminated.");
            Qt.quit();
        }
    }

    // A tap anywhere calls the menu up, also when the front program failed
    // to hand over.
    MouseArea {
        objectName: "tapArea"
        anchors.fill: parent
        enabled: !mainMenuBackgound.showMe && !initialCustomize.visible
        onClicked: root.loadUI()
    }

    Text {
        id: titleText
        objectName: "titleText"
        anchors.horizontalCenter: mainMenuBackgound.horizontalCenter
        anchors.bottom: mainMenuBackgound.top
        anchors.bottomMargin: Style.margin * mainMenuBackgound.scale
        visible: mainMenuBackgound.showMe
        text: root.title
        color: Style.titleColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeTitle
        font.bold: true
    }

    Text {
        objectName: "developmentLabel"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        visible: root.developmentMode
        text: "(DEVELOPMENT_MODE)"
        color: Style.alertTextColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
    }

    // The menu frame; every page lives in it.
    Rectangle {
        id: mainMenuBackgound
        objectName: "mainMenuBackgound"

        property bool showMe: false
        // Off while the screen-cleaning lockout runs.
        property bool backgroundShown: true

        width: Math.min(1020, systemConfig.serviceWidth > 0 ? systemConfig.serviceWidth : 1020)
        height: Math.min(500, systemConfig.serviceHeight > 0 ? systemConfig.serviceHeight : 500)
        scale: windowScale
        anchors.centerIn: parent
        visible: showMe
        color: showMe && backgroundShown ? Style.menuFillColor : "transparent"
        border.width: backgroundShown ? 4 : 0
        border.color: Style.menuBorderColor

        ServiceMenu {
            id: serviceMenu
            objectName: "serviceMenu"
            width: parent.width
            height: parent.height
            onExitClick: root.exitUI()
        }

        // System pages
        About { id: about; objectName: "about"; width: parent.width; height: parent.height }
        CleaningLockout { id: cleaningLockout; objectName: "cleaningLockout"; width: parent.width; height: parent.height }
        Versions { id: versionsPage; objectName: "versionsPage"; width: parent.width; height: parent.height }
        PasswordChange { id: passwordChange; objectName: "passwordChange"; width: parent.width; height: parent.height }
        SystemOptions { id: systemOptions; objectName: "systemOptions"; width: parent.width; height: parent.height }
        Shutdown { id: shutdownPage; objectName: "shutdownPage"; width: parent.width; height: parent.height }
        SystemAdmin { id: systemAdmin; objectName: "systemAdmin"; width: parent.width; height: parent.height }
        SystemMessages { id: systemMessages; objectName: "systemMessages"; width: parent.width; height: parent.height }
        SleepMode { id: sleepMode; objectName: "sleepMode"; width: parent.width; height: parent.height }

        // Pages of the service tools
        Manuals { id: manualViewer; objectName: "manualViewer"; width: parent.width; height: parent.height }
        MarketingData { id: salesData; objectName: "salesData"; width: parent.width; height: parent.height }
        UpdateSoftware { id: softwareUpdate; objectName: "softwareUpdate"; width: parent.width; height: parent.height }
        WallsPage { id: videoWall; objectName: "videoWall"; width: parent.width; height: parent.height }
        PlayList { id: playlist; objectName: "playlist"; width: parent.width; height: parent.height }
        PlayListEdit {
            id: playlistEdit
            objectName: "playlistEdit"
            width: parent.width
            height: parent.height
            onEditComplete: playlist.editComplete(place, name, files)
        }
        IoTAdmin { id: iotConfig; objectName: "iotConfig"; width: parent.width; height: parent.height }
        BackupAndRestore { id: backupRestore; objectName: "backupRestore"; width: parent.width; height: parent.height }
        TroubleShooting { id: troubleShooting; objectName: "troubleShooting"; width: parent.width; height: parent.height }
        NewSoftwareUpdate { id: newSoftware; objectName: "newSoftware"; width: parent.width; height: parent.height }
        DateTime { id: dateTime; objectName: "dateTime"; width: parent.width; height: parent.height }
        ManufactureRegistration { id: manufactureRegistration; objectName: "manufactureRegistration"; width: parent.width; height: parent.height }

        // Product pages of the valve-board model
        SoldOut { id: soldOut; objectName: "soldOut"; width: parent.width; height: parent.height }
        CoverflowOrder { id: coverflowOrder; objectName: "coverflowOrder"; width: parent.width; height: parent.height }
        SyrupShutoff { id: syrupShutoff; objectName: "syrupShutoff"; width: parent.width; height: parent.height }
        FlavorCombos { id: flavorCombos; objectName: "flavorCombos"; width: parent.width; height: parent.height }
        ValveFlush { id: valveFlush; objectName: "valveFlush"; width: parent.width; height: parent.height }
        DrawCapacityTest { id: drawCapacityTest; objectName: "drawCapacityTest"; width: parent.width; height: parent.height }
    }

    InitialCustomize {
        id: initialCustomize
        objectName: "initialCustomize"
        anchors.fill: parent
        onFinishSetting: root.onLoad = false
    }

    // What the program found at its start when the database cannot be used.
    Rectangle {
        id: storeFaultMessage
        objectName: "storeFaultMessage"
        anchors.fill: parent
        visible: false
        color: Style.displayColor

        MouseArea {
            anchors.fill: parent
        }

        Text {
            objectName: "storeFaultText"
            anchors.centerIn: parent
            width: parent.width - 4 * Style.margin
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Style.displayTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
            text: qenTranslations.lookUp("The database cannot be read. Settings and statistics are not available; "
                                         + "the file is left as it is. Call service.")
                  + "\n\n" + qenDatabaseHelper.storeFault + qenTranslations.languageBinder
        }
    }

    Widget_Quenco_Button2 {
        id: captureButton
        objectName: "captureButton"

        property bool capturing: false

        // Where it stands (captureSpot).
        property point spot: root.captureCorners()[0]

        x: spot.x
        y: spot.y
        z: 700
        smallButton: true
        hidden: !root.screenshotEnabled || capturing
        text: qenTranslations.lookUp("Capture Screen") + qenTranslations.languageBinder
        // Out of the picture first.
        onPressed: {
            capturing = true;
            captureTimer.restart();
        }
    }

    // The capture button follows what the frame shows: pages open, slide
    // in and change.
    Timer {
        objectName: "captureSpotTimer"
        interval: Style.slideDuration
        repeat: true
        triggeredOnStart: true
        running: !captureButton.hidden
        onTriggered: {
            var spot = root.captureSpot();
            if (spot.x !== captureButton.spot.x || spot.y !== captureButton.spot.y)
                captureButton.spot = spot;
        }
    }

    Timer {
        id: captureTimer
        interval: 1500
        onTriggered: {
            if (typeof qenScreenshot !== "undefined")
                qenScreenshot.newScreenshot(root.title);
            captureButton.capturing = false;
        }
    }

    // The engineering challenge: a press and hold in the top left corner
    // while the password keyboard shows. It lies under the keyboards: a key
    // there takes its own press.
    MouseArea {
        objectName: "challengeCorner"
        x: 0
        y: 0
        z: 850
        width: root.challengeCornerSize
        height: width
        enabled: keyboard.visible
        onPressAndHold: root.showChallenge()
    }

    Rectangle {
        id: challengeBox
        objectName: "challengeBox"
        x: Style.margin
        // At the top left; below the keyboard where that stands there (the
        // small screen), so that what is typed in answer shows.
        y: keyboard.x < x + width && keyboard.y < Style.margin + height
           ? keyboard.y + keyboard.height + Style.margin : Style.margin
        z: 950
        width: 220
        height: 50
        radius: 4
        visible: false
        color: Style.displayColor

        Text {
            id: challengeText
            objectName: "challengeText"
            anchors.centerIn: parent
            color: Style.displayTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }

        Timer {
            id: challengeTimer
            interval: 30000
            onTriggered: challengeBox.visible = false
        }
    }

    Widget_Keyboard {
        id: keyboard
        objectName: "keyboard"
        place: root.keyboardPlace(keyboard)
        onSubmit: root.login(text)
        onCancel: root.exitUI()
        onIdle: {
            hideKeyboard();
            root.exitUI();
        }
        messages: msgPopUp
    }

    Widget_Keyboard {
        id: kb2
        objectName: "kb2"
        place: root.keyboardPlace(kb2)
        messages: msgPopUp
    }

    Widget_Keyboard {
        id: keypad
        objectName: "keypad"
        place: root.keyboardPlace(keypad)
        messages: msgPopUp
    }

    Widget_PopUp {
        id: msgPopUp
        objectName: "msgPopUp"
        fullScreenWidth: root.isZemlo ? root.width / 2 : root.width - 10
        fullScreenHeight: root.isZemlo ? root.height / 2 : root.height - 10
    }
}
