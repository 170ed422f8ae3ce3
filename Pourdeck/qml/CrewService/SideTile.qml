import QtQuick 2.2

// One selectable tile of the crew-service page: a brand, water, flavour or
// cup, with its picture (when it has one), its name and its state.
Rectangle {
    id: tile

    property string label: ""
    property string imageSource: ""
    property bool selected: false
    property bool soldOut: false
    property bool active: true

    signal clicked()

    width: 150
    height: 110
    radius: 8
    color: soldOut ? "#3a3a3a" : (selected ? "#1f6fb2" : "#20262e")
    border.color: selected ? "#9fd3ff" : "#4a525c"
    border.width: selected ? 3 : 1
    opacity: active ? 1.0 : 0.5

    Image {
        id: picture
        anchors.top: parent.top
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 20
        height: parent.height - 40
        fillMode: Image.PreserveAspectFit
        source: tile.imageSource
        sourceSize.width: width
        sourceSize.height: height
        asynchronous: true
        visible: status === Image.Ready
    }

    Text {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        color: tile.soldOut ? "#9a9a9a" : "white"
        font.pixelSize: 18
        text: tile.soldOut ? tile.label + " (sold out)" : tile.label
    }

    MouseArea {
        anchors.fill: parent
        enabled: tile.active && !tile.soldOut
        onClicked: tile.clicked()
    }
}
