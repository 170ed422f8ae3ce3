import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// One button of the service menu's grid. `available` says whether it belongs
// on this system at all; below `level` it is either taken out of the grid
// (keepPlace false) or keeps its place, empty and inactive (keepPlace true).
Item {
    id: entry

    property string text: ""
    property bool available: true
    property int level: 0
    property int privilege: 0
    property bool keepPlace: false
    property color textColor: Style.textColor
    // In the grid (its place taken, shown or blank), and shown and active.
    readonly property bool inGrid: available && (privilege >= level || keepPlace)
    readonly property bool active: available && privilege >= level

    signal clicked()

    width: Style.buttonWidth
    height: Style.buttonHeight
    visible: inGrid

    Widget_Quenco_Button2 {
        anchors.fill: parent
        hidden: !entry.active
        text: entry.text
        textColor: entry.textColor
        onClicked: entry.clicked()
    }
}
