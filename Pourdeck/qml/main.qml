import QtQuick 2.2
import QtQuick.Dialogs 1.1
import QtMultimedia 5.0
import MyLibrary 1.0
import MyLibrary 2.0
import QtGraphicalEffects 1.0
import "js/FileUrl.js" as FileUrl

// The customer page of the pour program: a brand card per barrel with the
// merchandiser state the service program sends, the overheating warning,
// the idle blank-out, the screen saver, and the hidden button that hands the
// screen to the service program.
Rectangle {
    id: page
    objectName: "pourPage"

    width: systemConfig.mainWidth
    height: systemConfig.mainHeight
    color: "black"
    focus: true

    property int numBarrels: systemConfig.numBarrels
    property int isTempCritical: 0
    property bool blink: false
    property string service_label: "New System Messages"
    property string merchStatus: "Initializing..."
    property bool demoMode: false
    property bool displayOn: true
    property bool mainVisible: true
    property int idleTimeout: 600 * 1000 // dictionary mainIdleTimeout (s), read with the page
    property int secretButtonSize: 70

    readonly property bool isGateway: systemConfig.systemType === SystemType.ZEMLOGATEWAY
    readonly property string pourPictures: "file://" + TIDEWELL_LOCATION_PICTURES_POURDECK
    readonly property string servicePictures: "file://" + TIDEWELL_LOCATION_PICTURES_WRENCHDECK

    // Cards in a grid: at most two columns on the gateway.
    readonly property int columns: isGateway ? Math.min(2, numBarrels) : numBarrels
    readonly property real hScale: numBarrels > columns ? 0.75
                                 : (columns * systemConfig.brandWidth > width ? 0.88 : 1.0)

    // ------------------------------------------------------------------
    // Display blank-out

    function setDisplayPower(on) {
        if (isGateway)
            qenScriptLauncher.systemCommand("vcgencmd", [on ? "display_power 1" : "display_power 0"])
    }

    function enableDisplay() {
        displayOn = true
        if (mainVisible && idleTimeout > 0)
            idleTimer.restart()
        setDisplayPower(true)
    }

    Timer {
        id: idleTimer
        objectName: "idleTimer"
        interval: page.idleTimeout > 0 ? page.idleTimeout : 1000
        repeat: true
        running: page.mainVisible && page.displayOn && page.idleTimeout > 0
        onTriggered: {
            page.displayOn = false
            page.setDisplayPower(false)
        }
    }

    // ------------------------------------------------------------------
    // Start and reload

    function loadMainMenuResources() {
        enableDisplay()
        event.mainIsRunning()
        readStore()
    }

    // The settings are read once, with the first complete read.
    property bool settingsRead: false

    // What the page shows from the store, read without waiting for it: while
    // another program holds the store the page stays as it is (its state
    // comes over the bus) and the read is tried again until it goes through.
    function readStore() {
        var settings = null
        var images = []
        var zemlo = systemConfig.systemType === SystemType.ZEMLO || systemConfig.systemType === SystemType.ZEMLOGATEWAY
        var read = qenDatabaseBase.runWithoutWaiting(function () {
            if (!page.settingsRead) {
                settings = {
                    idleTimeout: qenTableDictionary.getDictionaryValue("mainIdleTimeout", 600) * 1000,
                    limit: qenTableDictionary.getDictionaryValue("screenSaverRotLimit", 50),
                    velocity: qenTableDictionary.getDictionaryValue("screenSaverRotVelocity", 50),
                    timeout: qenTableDictionary.getDictionaryValue("screenSaverTimeout", 2 * 60000)
                }
            }
            systemConfig.readFromDb()
            if (zemlo) {
                for (var i = 1; i <= systemConfig.numBarrels && i <= barrels.count; i++) {
                    var answer = qenDatabaseBase.genericGetColumn(
                                "SELECT imageName FROM brands WHERE position LIKE '%" + i + "%'")
                    images.push((answer === undefined || answer === null) ? "" : String(answer))
                }
            }
        })
        if (!read) {
            if (!storeRetry.running)
                console.log("pour page: the store is locked; the cards stay as they are until it can be read")
            storeRetry.start()
            return
        }
        storeRetry.stop()
        if (settings !== null) {
            idleTimeout = settings.idleTimeout
            screenSaver.limit = settings.limit
            screenSaver.configuredVelocity = settings.velocity
            screenSaver.timeout = settings.timeout
            settingsRead = true
        }
        if (zemlo) {
            numBarrels = systemConfig.numBarrels
            for (var n = 0; n < images.length; n++) {
                var source = images[n] !== "" ? FileUrl.fileUrl(images[n]) : ""
                barrels.setProperty(n, "imageSource", source)
                console.log("barrel " + (n + 1) + " = " + source)
            }
        }
    }

    Timer {
        id: storeRetry
        objectName: "storeRetry"
        interval: 500
        repeat: true
        onTriggered: page.readStore()
    }

    Component.onCompleted: {
        page.forceActiveFocus()
        loadMainMenuResources()
    }

    // ------------------------------------------------------------------
    // Merchandiser state

    // The last state applied to the cards, with the card count it was
    // applied to ("" before the first).
    property string shownState: ""

    function showZemloState(status, b1, b2, b3, b4) {
        var text = ""
        var color = ""
        var error = false
        var off = false
        var productOut = false

        switch (status) {
        case ZemloEnums.MSS_STOP_MODE:
            merchStatus = "Stopped"; text = "System Stopped"; off = true; break
        case ZemloEnums.MSS_ERROR_MODE:
            merchStatus = "Call Service"; text = "Call Service"; color = "#FF0000"; error = true; break
        case ZemloEnums.MSS_OFF_MODE:
            merchStatus = "Off"; text = "System Off"; off = true; break
        case ZemloEnums.MSS_SLEEP_MODE:
            merchStatus = "Sleeping"; text = "Sleeping"; off = true; break
        case ZemloEnums.MSS_PRE_SLEEP_MODE:
            merchStatus = "Preparing For Sleep"; text = "Preparing For Sleep"; off = true; break
        case ZemloEnums.MSS_WAKEUP_MODE:
            merchStatus = "Waking Up"; text = "Waking Up"; off = true; break
        case ZemloEnums.MSS_AUTO_DEFROST_MODE:
        case ZemloEnums.MSS_RUN_MODE:
            merchStatus = isGateway ? "Running" : ""; break
        case ZemloEnums.MSS_DEBUG_MODE:
            merchStatus = "Debug Mode"; error = true; break
        case ZemloEnums.MSS_CALIBRATING:
            merchStatus = "Calibration Mode"; break
        case ZemloEnums.MSS_COMM_ERROR:
            merchStatus = "Comm Error, Call Service"; text = "Call Service"; color = "#FF0000"; error = true; break
        case ZemloEnums.MSS_H2O_OUT:
            merchStatus = "Check Water"; text = "Check Water"; color = "#FF0000"; productOut = true; break
        case ZemloEnums.MSS_CO2_OUT:
            merchStatus = "Check CO<sub>2</sub>"; text = "Check CO<sub>2</sub>"; color = "#FF0000"
            productOut = true; break
        default:
            merchStatus = "Call Service"; text = "Call Service"; color = "#FF0000"; error = true; break
        }

        var states = [b1, b2, b3, b4]
        for (var n = 0; n < numBarrels && n < barrels.count; n++) {
            var service = error
            var noDispense = error || off || productOut
            var outOfSupplies = productOut
            var cardText = text
            var cardColor = color !== "" ? color : "#7F7FFF"

            switch (states[n]) {
            case ZemloEnums.MBS_BRL_OFF:
                cardText = "Barrel Off"; noDispense = true; break
            case ZemloEnums.MBS_BRL_COOL:
            case ZemloEnums.MBS_BRL_RUN:
                break
            case ZemloEnums.MBS_BRL_SPIN:
                cardText = "Spinning"; service = true; break
            case ZemloEnums.MBS_BRL_DEFROST:
                cardText = "Defrosting<BR>Be Right Back!"; noDispense = true; break
            case ZemloEnums.MBS_BRL_ERROR:
                cardText = "Call Service"; cardColor = "#FF0000"; noDispense = true; service = true; break
            case ZemloEnums.MBS_BRL_SUPPLY_ERR:
                cardText = text !== "" ? text : "Check Supply"; cardColor = "#FF0000"
                noDispense = true; outOfSupplies = true; break
            case ZemloEnums.MBS_SYRUP_OUT:
                cardText = text !== "" ? text : "Check Syrup"; cardColor = "#FF0000"
                noDispense = true; outOfSupplies = true; break
            case ZemloEnums.MBS_BRL_PURGE:
                cardText = "Purging"; service = true; break
            case ZemloEnums.MBS_BRL_FILL:
                cardText = "Filling"; service = true; break
            case ZemloEnums.MBS_BRL_STARTUP:
                cardText = "Freezing<BR>Be Right Back!"; noDispense = true; break
            case ZemloEnums.MBS_BRL_BRIX:
                cardText = "Brixing"; service = true; break
            case ZemloEnums.MBS_CALIBRATING:
                cardText = "Calibrating"; service = true; noDispense = true; break
            default:
                cardText = "Call Service"; cardColor = "#FF0000"; noDispense = true; service = true; break
            }

            var isNoDispense = error || noDispense
            if (isNoDispense)
                cardText = "DO NOT DISPENSE" + (cardText !== "" ? "<BR>" + cardText : "")
            barrels.setProperty(n, "isError", error || service)
            barrels.setProperty(n, "isNoDispense", isNoDispense)
            barrels.setProperty(n, "isProductOut", outOfSupplies)
            barrels.setProperty(n, "merchBarrelStatus", cardText)
            barrels.setProperty(n, "statusColor", cardColor)
        }
    }

    Connections {
        target: event
        function onRefreshPourdeck() {
            page.mainVisible = true
            page.loadMainMenuResources()
        }
        function onClearMenuResources() {
            page.mainVisible = false
            page.enableDisplay()
        }
        function onDemoMode(bEnabled) {
            page.enableDisplay()
            page.demoMode = bEnabled
        }
        function onQmlZemloState(status, b1, b2, b3, b4) {
            // The service program sends the state again whenever one of the
            // board's readings changes. The state the cards already show, on
            // as many cards as now, is no news: no log line, no wake-up.
            var state = [status, b1, b2, b3, b4, page.numBarrels].join(" ")
            if (state === page.shownState)
                return
            page.shownState = state
            page.enableDisplay()
            console.log("EVENT onQmlZemloState: " + status + " " + b1 + " " + b2 + " " + b3 + " " + b4)
            page.showZemloState(status, b1, b2, b3, b4)
        }
    }

    // ------------------------------------------------------------------
    // Background

    Image {
        anchors.fill: parent
        visible: systemConfig.systemType === SystemType.OSKAN
        source: visible ? page.pourPictures + "coverflowBackground.png" : ""
        fillMode: Image.PreserveAspectCrop
    }

    Rectangle {
        id: gradientBackground
        anchors.fill: parent
        visible: systemConfig.mainGradient
        gradient: Gradient {
            GradientStop {
                position: 0.0
                color: "black"
                SequentialAnimation on color {
                    running: gradientBackground.visible
                    loops: Animation.Infinite
                    ColorAnimation { from: Qt.rgba(0, 0, 0, 1); to: Qt.rgba(110 / 255, 110 / 255, 110 / 255, 1); duration: 5000 }
                    PauseAnimation { duration: 1000 }
                    ColorAnimation { from: Qt.rgba(110 / 255, 110 / 255, 110 / 255, 1); to: Qt.rgba(0, 0, 0, 1); duration: 5000 }
                    PauseAnimation { duration: 1000 }
                }
            }
            GradientStop {
                position: 0.5
                color: "black"
                SequentialAnimation on color {
                    running: gradientBackground.visible
                    loops: Animation.Infinite
                    ColorAnimation { to: Qt.rgba(40 / 255, 40 / 255, 40 / 255, 1); duration: 7000 }
                    PauseAnimation { duration: 1000 }
                    ColorAnimation { to: Qt.rgba(0, 0, 0, 1); duration: 7000 }
                    PauseAnimation { duration: 1000 }
                    ColorAnimation { to: Qt.rgba(110 / 255, 110 / 255, 110 / 255, 1); duration: 7000 }
                    PauseAnimation { duration: 1000 }
                }
            }
            GradientStop {
                position: 1.0
                color: Qt.rgba(110 / 255, 110 / 255, 110 / 255, 1)
                SequentialAnimation on color {
                    running: gradientBackground.visible
                    loops: Animation.Infinite
                    ColorAnimation { from: Qt.rgba(110 / 255, 110 / 255, 110 / 255, 1); to: Qt.rgba(0, 0, 0, 1); duration: 6000 }
                    PauseAnimation { duration: 1000 }
                    ColorAnimation { from: Qt.rgba(0, 0, 0, 1); to: Qt.rgba(110 / 255, 110 / 255, 110 / 255, 1); duration: 6000 }
                    PauseAnimation { duration: 1000 }
                }
            }
        }
    }

    // Presses that land on nothing else: the screen saver waits while the
    // screen is held.
    MouseArea {
        id: backgroundArea
        anchors.fill: parent
    }

    // ------------------------------------------------------------------
    // Brand cards

    ListModel {
        id: barrels
        ListElement { imageSource: ""; merchBarrelStatus: ""; isError: true; isNoDispense: true; isProductOut: true; statusColor: "#FF0000" }
        ListElement { imageSource: ""; merchBarrelStatus: ""; isError: true; isNoDispense: true; isProductOut: true; statusColor: "#FF0000" }
        ListElement { imageSource: ""; merchBarrelStatus: ""; isError: true; isNoDispense: true; isProductOut: true; statusColor: "#FF0000" }
        ListElement { imageSource: ""; merchBarrelStatus: ""; isError: true; isNoDispense: true; isProductOut: true; statusColor: "#FF0000" }
    }

    Grid {
        id: cardGrid
        anchors.centerIn: parent
        spacing: systemConfig.brandSpacing
        columns: Math.max(1, page.columns)

        Repeater {
            id: cardRepeater
            model: barrels
            delegate: BarrelCard {
                objectName: "card" + (index + 1)
                barrel: index + 1
                hScale: page.hScale
                width: systemConfig.brandWidth * page.hScale
                height: systemConfig.brandHeight * page.hScale
                picturesDir: page.pourPictures
                imageSource: model.imageSource
                merchBarrelStatus: model.merchBarrelStatus
                isError: model.isError
                isNoDispense: model.isNoDispense
                isProductOut: model.isProductOut
                statusColor: model.statusColor
                transformAngle: index === screenSaver.followIndex ? screenSaver.actualAngle : 0
                showBarrelLabel: page.isGateway && page.numBarrels > 2
                visible: index < page.numBarrels && model.imageSource !== ""
            }
        }
    }

    Image {
        anchors.fill: parent
        visible: page.isGateway
        source: visible ? page.servicePictures + "logo.png" : ""
        fillMode: Image.PreserveAspectFit
        opacity: 0.1
    }

    // ------------------------------------------------------------------
    // Status line and mode line

    Rectangle {
        objectName: "statusLine"
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        visible: page.merchStatus !== ""
        color: "black"
        radius: 10
        width: statusLineText.implicitWidth + 30
        height: statusLineText.implicitHeight + 10
        Text {
            id: statusLineText
            objectName: "statusLineText"
            anchors.centerIn: parent
            textFormat: Text.RichText
            color: "white"
            font.pixelSize: 24
            text: "Zemlo System: " + page.merchStatus
        }
    }

    Text {
        id: modeLine
        objectName: "modeLine"
        property bool shown: true
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        anchors.horizontalCenter: parent.horizontalCenter
        visible: developmentMode || page.demoMode
        color: shown ? "white" : "transparent"
        font.pixelSize: 16
        text: (page.demoMode ? "DEMO MODE" : "") + (developmentMode ? "(DEVELOPMENT_MODE)" : "")
        MouseArea {
            id: modeArea
            anchors.fill: parent
            onPressed: {
                modeLine.shown = !modeLine.shown
                mouse.accepted = false
            }
        }
    }

    // ------------------------------------------------------------------
    // Temperature

    TempController {
        id: tempController
    }

    Timer {
        interval: 10000
        repeat: true
        running: true
        onTriggered: page.isTempCritical = tempController.getCurrentTemp()
    }

    Timer {
        id: blinkTimer
        interval: 500
        repeat: true
        running: page.isTempCritical === 2
        onTriggered: page.blink = !page.blink
        onRunningChanged: if (!running) page.blink = false
    }

    Image {
        id: overheatIcon
        objectName: "overheatIcon"
        width: 64
        height: 64
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        source: page.pourPictures + "overheating.png"
        visible: page.isTempCritical > 0 && !page.blink && !serviceLabelTimer.running
        MouseArea {
            id: tempArea
            anchors.fill: parent
            onPressed: serviceLabelTimer.restart()
        }
    }

    Text {
        objectName: "serviceLabel"
        width: 200
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        visible: serviceLabelTimer.running
        color: "white"
        font.pixelSize: 16
        text: page.service_label
    }

    Timer {
        id: serviceLabelTimer
        interval: 3000
    }

    // ------------------------------------------------------------------
    // Screen saver: after a quiet time each card in turn swings to +limit,
    // back, to -limit and back.

    Item {
        id: screenSaver
        objectName: "screenSaver"

        // Dictionary screenSaverRotLimit, screenSaverRotVelocity and
        // screenSaverTimeout, read with the page (readStore).
        property real limit: 50
        property real configuredVelocity: 50
        property int timeout: 2 * 60000

        property real velocity: configuredVelocity // degrees per second
        property real targetAngle: 0
        property real actualAngle: 0
        property int cardIndex: 0    // the card in turn
        property int followIndex: -1 // the card that follows actualAngle
        property int step: 0

        readonly property bool screenPressed: backgroundArea.pressed || secretArea.pressed
                                              || modeArea.pressed || tempArea.pressed

        property bool moving: false

        // actualAngle follows the target at the current velocity; atRest
        // runs once it is there.
        function moveTo(angle) {
            targetAngle = angle
            moving = false
            swing.stop()
            if (actualAngle === angle) {
                Qt.callLater(atRest)
                return
            }
            swing.from = actualAngle
            swing.to = angle
            swing.duration = Math.max(1, Math.abs(angle - actualAngle) / Math.max(velocity, 1) * 1000)
            moving = true
            swing.start()
        }

        function atRest() {
            switch (step) {
            case 0:
                var roundEnded = cardIndex >= page.numBarrels
                if (roundEnded) {
                    cardIndex = 0
                    saverTimer.restart()
                }
                followIndex = cardIndex
                if (!roundEnded)
                    moveTo(limit)
                break
            case 1:
                moveTo(0)
                break
            case 2:
                moveTo(-limit)
                break
            case 3:
                cardIndex = cardIndex + 1
                moveTo(0)
                break
            }
            step = (step + 1) % 4
        }

        function start() {
            velocity = configuredVelocity
            step = 1
            cardIndex = 0
            followIndex = 0
            moveTo(limit)
        }

        // A press anywhere: the swinging card returns at once and the round
        // ends; the quiet time starts again.
        function reset() {
            cardIndex = page.numBarrels
            step = 0
            velocity = 2000
            moveTo(0)
            saverTimer.restart()
        }

        NumberAnimation {
            id: swing
            target: screenSaver
            property: "actualAngle"
            onStopped: {
                if (screenSaver.moving) {
                    screenSaver.moving = false
                    screenSaver.atRest()
                }
            }
        }

        Timer {
            id: saverTimer
            objectName: "saverTimer"
            interval: screenSaver.timeout
            running: true
            onTriggered: {
                if (screenSaver.screenPressed)
                    restart()
                else
                    screenSaver.start()
            }
        }
    }

    // ------------------------------------------------------------------
    // Hidden menu button: held for five seconds, it hands the screen to the
    // service program.

    Rectangle {
        id: secretButton
        objectName: "secretButton"
        width: page.secretButtonSize
        height: page.secretButtonSize
        anchors.centerIn: parent
        color: "blue"
        border.color: "white"
        border.width: 1
        radius: 5
        opacity: 0.0
        MouseArea {
            id: secretArea
            anchors.fill: parent
            onPressed: if (!secretTimer.running) secretTimer.start()
            onReleased: secretTimer.stop()
            onCanceled: secretTimer.stop()
        }
        Timer {
            id: secretTimer
            objectName: "secretTimer"
            interval: 5000
            onTriggered: event.menuClicked()
        }
    }

    // ------------------------------------------------------------------
    // The display's blank-out: black over everything while it is off.

    Rectangle {
        objectName: "blankOut"
        anchors.fill: parent
        color: "black"
        visible: !page.displayOn
    }

    // Every press comes here first and is passed on to what lies below.
    MouseArea {
        id: touchArea
        objectName: "touchArea"
        anchors.fill: parent
        onPressed: {
            event.userActive()
            screenSaver.reset()
            if (page.isGateway && page.displayOn)
                event.menuClicked()
            else
                page.enableDisplay()
            mouse.accepted = false
        }
    }
}
