import QtQuick 2.15
import "../js/style.js" as Style

// A field that opens a pop-up list (ComboBoxDropdown) over a model: entries
// are shown by textRole; a choice sets selectedIndex and emits
// comboItemSelected(index, data) with the entry's valueRole (or textRole).
// popupParent is the item the list covers (by default the topmost item).
Item {
    id: combo

    property var model: []
    property string textRole: "name"
    property string valueRole: ""
    property int selectedIndex: -1
    // Item models cannot be read outside a delegate: their text comes from
    // the list when the user chooses.
    property string chosenText: ""
    readonly property string selectedText: entryAt(selectedIndex) !== undefined ? textAt(selectedIndex) : chosenText
    property var popupParent: null
    property int fontSize: Style.fontSizeNormal
    property int itemHeight: Style.comboItemHeight
    property int maxDropDownHeight: Style.comboDropDownMaxHeight
    property var dropdown: null

    signal comboItemSelected(int index, var data)

    width: 200
    height: 40
    opacity: enabled ? 1 : Style.disabledOpacity

    // The entry at i of a JS array or a ListModel (undefined for other models).
    function entryAt(i) {
        if (!model || i < 0)
            return undefined;
        if (typeof model.get === "function")
            return i < model.count ? model.get(i) : undefined;
        if (model.length !== undefined)
            return i < model.length ? model[i] : undefined;
        return undefined;
    }

    function textAt(i) {
        var entry = entryAt(i);
        if (entry === undefined || entry === null)
            return "";
        if (typeof entry !== "object" || textRole === "")
            return String(entry);
        var t = entry[textRole];
        return t === undefined ? "" : String(t);
    }

    function topItem() {
        var item = combo;
        while (item.parent)
            item = item.parent;
        return item;
    }

    function openDropDown() {
        if (dropdown)
            return;
        var host = popupParent ? popupParent : topItem();
        var pos = combo.mapToItem(host, 0, combo.height);
        var component = Qt.createComponent("ComboBoxDropdown.qml");
        dropdown = component.createObject(host, {
            model: combo.model,
            textRole: combo.textRole,
            valueRole: combo.valueRole,
            selectedIndex: combo.selectedIndex,
            listX: pos.x,
            listY: pos.y,
            listWidth: combo.width,
            itemHeight: combo.itemHeight,
            maxListHeight: combo.maxDropDownHeight,
            fontSize: combo.fontSize
        });
        if (!dropdown) {
            console.warn("Widget_ComboBox2: cannot create the list:", component.errorString());
            return;
        }
        var list = dropdown;
        dropdown.comboItemSelected.connect(function(index, data) {
            combo.chosenText = list.selectedText;
            combo.selectedIndex = index;
            combo.comboItemSelected(index, data);
        });
    }

    Component.onDestruction: if (dropdown) dropdown.destroy()

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "white"
        border.width: combo.dropdown ? 2 : 1
        border.color: combo.dropdown ? Style.selectionColor : Style.buttonBorderColor

        Text {
            anchors.left: parent.left
            anchors.right: arrow.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: combo.selectedText
            color: Style.listTextColor
            font.family: Style.fontFamily
            font.pixelSize: combo.fontSize
            elide: Text.ElideRight
        }

        Widget_Triangle {
            id: arrow
            width: 16
            height: 12
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            arrowType: 2
            color: Style.listTextColor
        }

        MouseArea {
            anchors.fill: parent
            onClicked: combo.openDropDown()
        }
    }
}
