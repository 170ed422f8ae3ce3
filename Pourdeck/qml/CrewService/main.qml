import QtQuick 2.9

// The crew-service (portion-control) page of the pour program: per side
// the brand, water and flavour lists and the cups, a pour while the button
// is held or by cup, and the pour state. The back end is the context
// property CrewServiceController, which also counts the pours and their
// valve times.
Rectangle {
    id: page
    objectName: "crewServicePage"

    width: systemConfig.screenWidth > 0 ? systemConfig.screenWidth : 1920
    height: systemConfig.screenHeight > 0 ? systemConfig.screenHeight : 1080
    color: "black"

    Row {
        anchors.fill: parent
        SidePanel {
            id: leftPanel
            objectName: "leftPanel"
            width: page.width / 2
            height: page.height
            side: 0
            controller: CrewServiceController
            elapsedTimer: qenElapsedTimerLeft
        }
        SidePanel {
            id: rightPanel
            objectName: "rightPanel"
            width: page.width / 2
            height: page.height
            side: 1
            controller: CrewServiceController
            elapsedTimer: qenElapsedTimerRight
        }
    }

    // The hidden corner that hands the screen to the service program.
    MouseArea {
        objectName: "serviceCorner"
        width: 70
        height: 70
        anchors.right: parent.right
        anchors.top: parent.top
        pressAndHoldInterval: 3000
        onPressAndHold: event.menuClicked()
    }

    // A window hidden while it is not the active one (the service menu or
    // the video player taking the screen) sees neither release nor cancel of
    // a held pour button: the held pours end when the window hides. A cup
    // pour runs its time.
    Connections {
        target: viewer
        function onVisibleChanged(visible) {
            if (!visible) {
                leftPanel.endHeldPour()
                rightPanel.endHeldPour()
            }
        }
    }

    // A reload builds new items and drops from the selection what is sold
    // out now, but a pour's drink is the selection it started with and is
    // counted when it stops: while a side pours, a reload waits and runs
    // once no side pours any more.
    property bool reloadPending: false

    function reloadWhenIdle() {
        if (CrewServiceController.isPouring(0) || CrewServiceController.isPouring(1)) {
            reloadPending = true
            return
        }
        reloadPending = false
        CrewServiceController.reload()
    }

    // A reload that found the store locked (another program holds it) left
    // the lists as they were: it is tried again until it can read.
    Timer {
        objectName: "reloadRetry"
        interval: 500
        repeat: true
        running: CrewServiceController.loading
        onTriggered: page.reloadWhenIdle()
    }

    Text {
        objectName: "loadingNote"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        visible: CrewServiceController.loading
        text: "Loading..."
        color: "#c8d0d8"
        font.pixelSize: 22
    }

    Component.onCompleted: {
        console.log("crew-service page started")
        event.mainIsRunning()
        CrewServiceController.reload()
    }

    Connections {
        target: event
        function onRefreshPourdeck() { page.reloadWhenIdle() }
    }

    Connections {
        target: CrewServiceController
        // After the side panels have taken the stop.
        function onPourStopped(addr) {
            if (page.reloadPending)
                Qt.callLater(page.reloadWhenIdle)
        }
    }
}
