import QtQuick 2.2

// Shown by the pour program's start-up while another program holds the
// store and the settings that choose the real page cannot be read yet.
Rectangle {
    objectName: "loadingPage"
    width: 800
    height: 480
    color: "black"

    Text {
        anchors.centerIn: parent
        text: "Loading..."
        color: "white"
        font.pixelSize: 32
    }
}
