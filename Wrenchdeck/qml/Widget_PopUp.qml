import QtQuick 2.15
import QtQuick.Controls 2.15
import "javascript/style.js" as Style

// The message pop-up of the root page (one instance, msgPopUp).
//
// showMessage(msg, duration, fullscreen, loadingAnimation):
//  - duration in ms; left out it is 2000, 0 keeps the message until it is
//    closed (or replaced);
//  - fullscreen: a large box 10 pixels smaller than the parent with a blue
//    border and a close button, blocking touches below it; otherwise a bar
//    40 pixels above the bottom edge;
//  - loadingAnimation: a running progress bar and no close button.
// It returns a token of this showing: hideMessageOf(token) closes the message
// only while it is that showing (not when another one took its place).
// hideMessage() closes it; hideMessageIf(msg) only while msg is the message.
Item {
    id: popUp

    property string message: ""
    property bool fullScreen: false
    property bool loadingAnimation: false
    property bool shown: false
    property int defaultDuration: 2000
    // Counts the showings (the tokens of showMessage).
    property int showing: 0
    // Size of the full-screen box; the root page makes it smaller on models
    // whose screen is larger than the service area.
    property int fullScreenWidth: width - 10
    property int fullScreenHeight: height - 10

    anchors.fill: parent
    z: 1000
    visible: opacity > 0
    opacity: shown ? 1 : 0
    // A pop-up that is fading out takes no touches.
    enabled: shown

    Behavior on opacity {
        NumberAnimation { duration: 200 }
    }

    function showMessage(msg, duration, fullscreen, loadingAnimation) {
        message = msg === undefined || msg === null ? "" : String(msg);
        popUp.fullScreen = fullscreen === true;
        popUp.loadingAnimation = loadingAnimation === true;
        var ms = (duration === undefined || duration === null) ? defaultDuration : Number(duration);
        closeTimer.stop();
        if (ms > 0) {
            closeTimer.interval = ms;
            closeTimer.start();
        }
        shown = true;
        return ++showing;
    }

    function hideMessage() {
        closeTimer.stop();
        shown = false;
    }

    function hideMessageOf(token) {
        if (shown && token === showing)
            hideMessage();
    }

    function hideMessageIf(msg) {
        if (message === msg)
            hideMessage();
    }

    Timer {
        id: closeTimer
        repeat: false
        onTriggered: popUp.hideMessage()
    }

    // Full screen: nothing below the pop-up takes a touch.
    MouseArea {
        anchors.fill: parent
        enabled: popUp.fullScreen && popUp.shown
        visible: enabled
    }

    Rectangle {
        id: box
        objectName: "popUpBox"
        width: popUp.fullScreen ? popUp.fullScreenWidth : Math.max(Math.min(popUp.width - 20, 400), popUp.width * 0.6)
        height: popUp.fullScreen ? popUp.fullScreenHeight
                                 : Math.max(60, text.implicitHeight + (progress.visible ? progress.height + 30 : 24))
        x: (popUp.width - width) / 2
        y: popUp.fullScreen ? (popUp.height - height) / 2 : popUp.height - 40 - height
        radius: 8
        color: Style.popUpColor
        border.color: Style.popUpBorderColor
        border.width: popUp.fullScreen ? 4 : 1

        // A touch on the bar itself goes nowhere else.
        MouseArea {
            anchors.fill: parent
        }

        Text {
            id: text
            objectName: "popUpText"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: progress.visible ? -progress.height : 0
            width: box.width - 60
            text: popUp.message
            color: Style.popUpTextColor
            font.family: Style.fontFamily
            font.pixelSize: popUp.fullScreen ? Style.fontSizeLarge + 4 : Style.fontSizeLarge
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        ProgressBar {
            id: progress
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: text.bottom
            anchors.topMargin: 15
            width: Math.min(400, box.width - 60)
            indeterminate: true
            visible: popUp.loadingAnimation
        }

        Rectangle {
            id: closeButton
            objectName: "popUpClose"
            width: 56
            height: 56
            radius: 28
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            visible: popUp.fullScreen && !popUp.loadingAnimation
            color: closeArea.pressed ? Style.selectionColor : Style.popUpBorderColor

            Text {
                anchors.centerIn: parent
                text: "X"
                color: "white"
                font.family: Style.fontFamily
                font.pixelSize: 26
                font.bold: true
            }

            MouseArea {
                id: closeArea
                anchors.fill: parent
                onClicked: popUp.hideMessage()
            }
        }
    }
}
