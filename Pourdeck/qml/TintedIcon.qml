import QtQuick 2.2
import QtGraphicalEffects 1.0

// A status icon drawn in one colour, whatever the picture's own colours.
Item {
    id: root
    property url source
    property color color: "#FF0000"

    width: height

    Image {
        id: picture
        anchors.fill: parent
        source: root.source
        fillMode: Image.PreserveAspectFit
        smooth: true
        visible: false
    }
    ColorOverlay {
        anchors.fill: picture
        source: picture
        color: root.color
    }
}
