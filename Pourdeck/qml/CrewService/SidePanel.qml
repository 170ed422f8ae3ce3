import QtQuick 2.2
import "../js/FileUrl.js" as FileUrl

// One side of the dispenser on the crew-service page: its brands, waters,
// flavours and cups, the hold-to-pour button, and the pour state.
//
// The controller's items emit nothing when written, so the panel keeps the
// selection itself (indexes into the lists) and reads the lists again on
// every list signal of the controller.
Rectangle {
    id: panel

    property int side: 0                 // 0 left (valve board 0), 1 right
    property var controller: null
    property var elapsedTimer: null
    property string title: side === 0 ? "Left" : "Right"

    // The lists as last read, and the selection in them.
    property var brandItems: []
    property var waterItems: []
    property var flavorItems: []
    property var cupItems: []
    property int brandIndex: -1
    property int waterIndex: -1
    property var flavorSelected: []
    property bool pouring: false
    property bool cupPour: false
    property int pourMask: 0             // the valves the running pour opened
    property string status: ""

    color: "#12161b"
    border.color: "#2c333b"

    function listOf(name) {
        var list = controller[(side === 0 ? "left" : "right") + name]
        var items = []
        for (var i = 0; i < list.length; i++)
            items.push(list[i])
        return items
    }

    // A reload builds new items: the crew's choice carries over to the new
    // items of the same id, except what is sold out now.
    function idAt(items, i) { return i >= 0 && i < items.length ? items[i].id : null }
    function indexOfId(items, id) {
        for (var i = 0; i < items.length; i++)
            if (items[i].id === id && !items[i].soldOut)
                return i
        return -1
    }

    function readBrands() {
        var id = idAt(brandItems, brandIndex)
        brandItems = listOf("Brands")
        brandIndex = indexOfId(brandItems, id)
        applySelection()
    }
    function readWaters() {
        var id = idAt(waterItems, waterIndex)
        waterItems = listOf("Waters")
        waterIndex = indexOfId(waterItems, id)
        applySelection()
    }
    function readFlavors() {
        var ids = flavorSelected.map(function (i) { return idAt(flavorItems, i) })
        flavorItems = listOf("Flavors")
        var kept = []
        for (var k = 0; k < ids.length; k++) {
            var i = indexOfId(flavorItems, ids[k])
            if (i >= 0)
                kept.push(i)
        }
        flavorSelected = kept
        applySelection()
    }
    function readCups() { cupItems = listOf("Cups") }

    // Writes the panel's selection into the items, which the controller
    // reads when a pour starts or stops.
    function applySelection() {
        var i
        for (i = 0; i < brandItems.length; i++)
            brandItems[i].selected = (i === brandIndex)
        for (i = 0; i < waterItems.length; i++)
            waterItems[i].selected = (i === waterIndex)
        for (i = 0; i < flavorItems.length; i++)
            flavorItems[i].selected = flavorSelected.indexOf(i) >= 0
    }

    function selectionMask() {
        var mask = 0
        var all = [brandItems, waterItems, flavorItems]
        for (var l = 0; l < all.length; l++)
            for (var i = 0; i < all[l].length; i++)
                if (all[l][i].selected)
                    mask = (mask | all[l][i].pourValve) >>> 0
        return mask
    }

    function pictureOf(path) {
        // Pictures are stored with their installed (absolute) path.
        if (!path || path.charAt(0) !== "/")
            return ""
        var shared = "/opt/Tidewell/Pictures/Shared/"
        if (path.indexOf(shared) === 0)
            path = TIDEWELL_LOCATION_PICTURES_SHARED + path.substring(shared.length)
        return FileUrl.fileUrl(path)
    }

    function toggleFlavor(i) {
        var s = flavorSelected.slice()
        var at = s.indexOf(i)
        if (at >= 0)
            s.splice(at, 1)
        else
            s.push(i)
        flavorSelected = s
        applySelection()
    }

    function beginPour(cup) {
        if (pouring)
            return
        applySelection()
        pourMask = selectionMask()
        if (pourMask === 0) {
            status = "Choose a drink first"
            return
        }
        elapsedTimer.restart()
        pouring = true
        cupPour = cup !== null
        if (cup !== null)
            controller.startPour(side, cup)
        else
            controller.startPour(side)
        // A pour the controller could not start is over at once.
        pouring = controller.isPouring(side)
        if (!pouring)
            cupPour = false
    }

    function endHeldPour() {
        if (pouring && !cupPour)
            controller.stopPour(side, elapsedTimer.elapsed())
    }

    Connections {
        target: panel.controller
        function onBrandsChanged() { panel.readBrands() }
        function onWatersChanged() { panel.readWaters() }
        function onFlavorsChanged() { panel.readFlavors() }
        function onCupsChanged() { panel.readCups() }
        function onPourStarted(addr) {
            if (addr === panel.side)
                panel.status = "Pouring..."
        }
        function onPourStopped(addr) {
            if (addr !== panel.side)
                return
            panel.pouring = panel.controller.isPouring(panel.side)
            panel.cupPour = false
            // Counted once the dispenser has confirmed the start.
            if (panel.status === "Pouring...")
                panel.status = "Stopped"
        }
        // A pour's outcome can come after the side has started its next
        // pour (a late answer to a tap): while that one runs, the line
        // stays on it. A pour of its own that fails stops first.
        function onPourCounted(addr, msec) {
            if (addr === panel.side && !panel.controller.isPouring(panel.side))
                panel.status = "Last pour " + (msec / 1000).toFixed(1) + " s"
        }
        function onPourFailed(addr, message) {
            if (addr === panel.side && !panel.controller.isPouring(panel.side))
                panel.status = message
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Text {
            text: panel.title + (panel.pouring ? "  -  pouring" : "")
            color: "white"
            font.pixelSize: 30
            font.bold: true
        }

        Text { text: "Brands"; color: "#b0b8c0"; font.pixelSize: 20 }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: panel.brandItems.length
                SideTile {
                    objectName: (panel.side === 0 ? "left" : "right") + "Brand" + index
                    label: panel.brandItems[index].name
                    imageSource: panel.pictureOf(panel.brandItems[index].image)
                    soldOut: panel.brandItems[index].soldOut
                    selected: panel.brandIndex === index
                    active: !panel.pouring
                    onClicked: {
                        panel.brandIndex = panel.brandIndex === index ? -1 : index
                        panel.applySelection()
                    }
                }
            }
        }

        Text { text: "Water"; color: "#b0b8c0"; font.pixelSize: 20; visible: panel.waterItems.length > 0 }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: panel.waterItems.length
                SideTile {
                    objectName: (panel.side === 0 ? "left" : "right") + "Water" + index
                    height: 70
                    label: panel.waterItems[index].name
                    soldOut: panel.waterItems[index].soldOut
                    selected: panel.waterIndex === index
                    active: !panel.pouring
                    onClicked: {
                        panel.waterIndex = panel.waterIndex === index ? -1 : index
                        panel.applySelection()
                    }
                }
            }
        }

        Text { text: "Flavors"; color: "#b0b8c0"; font.pixelSize: 20; visible: panel.flavorItems.length > 0 }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: panel.flavorItems.length
                SideTile {
                    objectName: (panel.side === 0 ? "left" : "right") + "Flavor" + index
                    width: 120
                    height: 70
                    label: panel.flavorItems[index].name
                    soldOut: panel.flavorItems[index].soldOut
                    selected: panel.flavorSelected.indexOf(index) >= 0
                    active: !panel.pouring
                    onClicked: panel.toggleFlavor(index)
                }
            }
        }

        Text { text: "Cups"; color: "#b0b8c0"; font.pixelSize: 20; visible: panel.cupItems.length > 0 }
        Row {
            spacing: 8
            Repeater {
                model: panel.cupItems.length
                SideTile {
                    objectName: (panel.side === 0 ? "left" : "right") + "Cup" + index
                    width: 150
                    height: 80
                    label: panel.cupItems[index].name + "  " + panel.cupItems[index].pourTime.toFixed(1) + " s"
                    active: panel.cupItems[index].enabled && !panel.pouring
                    onClicked: panel.beginPour(panel.cupItems[index])
                }
            }
        }

        Rectangle {
            id: pourButton
            objectName: (panel.side === 0 ? "left" : "right") + "PourButton"
            width: parent.width
            height: 110
            radius: 12
            color: panel.pouring ? "#2e8b57" : (holdArea.pressed ? "#3d5a80" : "#24405e")
            border.color: "#9fd3ff"

            Text {
                anchors.centerIn: parent
                color: "white"
                font.pixelSize: 32
                text: panel.pouring ? (panel.cupPour ? "Pouring cup..." : "Pouring - release to stop")
                                    : "Hold to pour"
            }

            MouseArea {
                id: holdArea
                anchors.fill: parent
                onPressed: panel.beginPour(null)
                onReleased: panel.endHeldPour()
                onCanceled: panel.endHeldPour()
            }
        }

        Text {
            objectName: (panel.side === 0 ? "left" : "right") + "Status"
            text: panel.status
            color: "#c8d0d8"
            font.pixelSize: 22
        }
    }
}
