import QtQuick 2.12
import QtQuick.Window 2.12

// Root page of the service program.
Rectangle {
    id: root
    color: "#1d2731"

    Text {
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 32
        text: "Wrenchdeck"
    }
}
