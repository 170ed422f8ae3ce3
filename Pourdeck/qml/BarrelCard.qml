import QtQuick 2.2

// One barrel's brand card: the brand image, dimmed while the barrel cannot
// pour normally, with the status icons and text of the barrel over it.
Rectangle {
    id: card

    property int barrel: 1
    property real hScale: 1.0
    property string picturesDir: ""
    property string imageSource: ""
    property string merchBarrelStatus: ""
    property bool isError: true
    property bool isNoDispense: true
    property bool isProductOut: true
    property color statusColor: "#FF0000"
    property real transformAngle: 0
    property bool showBarrelLabel: false

    readonly property bool anyFlag: isError || isNoDispense || isProductOut

    color: "black"
    visible: imageSource !== ""

    // Turns about its vertical axis, on its left edge for positive angles
    // and its right edge for negative ones.
    transform: Rotation {
        origin.x: card.transformAngle >= 0 ? 0 : card.width
        origin.y: card.height / 2
        axis { x: 0; y: 1; z: 0 }
        angle: card.transformAngle
    }

    // Decoded at the card's size and beside the page: a picture of any
    // pixel size costs no more memory than the card and holds no event.
    Image {
        objectName: "brandImage"
        anchors.fill: parent
        source: card.imageSource
        sourceSize.width: width
        sourceSize.height: height
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        opacity: card.anyFlag ? 0.25 : 1.0
        onStatusChanged: {
            if (status === Image.Ready)
                console.log("barrel " + card.barrel + " picture: ready")
            else if (status === Image.Error)
                console.log("barrel " + card.barrel + " picture: not shown, it cannot be read: " + source)
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 6 * card.hScale

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10 * card.hScale
            TintedIcon {
                objectName: "serviceIcon"
                height: 120 * card.hScale
                source: card.picturesDir + "Service_Needed.png"
                color: card.statusColor
                visible: card.isError
            }
            TintedIcon {
                objectName: "noDispenseIcon"
                height: 120 * card.hScale
                source: card.picturesDir + "Do_Not_Dispense.png"
                color: card.statusColor
                visible: card.isNoDispense
            }
            TintedIcon {
                objectName: "productOutIcon"
                height: 120 * card.hScale
                source: card.picturesDir + "Out_of_Supplies.png"
                color: card.statusColor
                visible: card.isProductOut
            }
        }

        Rectangle {
            objectName: "statusBox"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: card.merchBarrelStatus !== ""
            color: "black"
            radius: 10
            width: statusText.implicitWidth + 20
            height: statusText.implicitHeight + 10
            Text {
                id: statusText
                objectName: "statusText"
                anchors.centerIn: parent
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.RichText
                color: "white"
                font.pixelSize: 24 * card.hScale
                text: card.merchBarrelStatus
            }
        }
    }

    Text {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        visible: card.showBarrelLabel
        color: "white"
        font.pixelSize: 18 * card.hScale
        text: "Barrel " + card.barrel
    }
}
