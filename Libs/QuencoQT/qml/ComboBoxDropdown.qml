import QtQuick 2.15
import "../js/style.js" as Style

// A pop-up list over a model, created at run time over a page (its parent
// should be the root page, which it covers). The entries of `model` are shown
// by textRole; a touch on one emits comboItemSelected(index, data), data being
// the entry's valueRole (its textRole when valueRole is empty), and destroys
// the list. A touch beside the list destroys it without a choice.
//
// model: a ListModel, an item model or a JS array (of objects, or of texts
// when textRole is empty).
Item {
    id: dropdown

    property var model: []
    property string textRole: "name"
    property string valueRole: ""
    property int selectedIndex: -1
    property string selectedText: ""
    // Where the list opens, in the parent's coordinates; -1 centres it.
    property real listX: -1
    property real listY: -1
    property int listWidth: 250
    property int itemHeight: Style.comboItemHeight
    property int maxListHeight: Math.max(itemHeight, height - 20)
    property int fontSize: Style.fontSizeNormal

    signal comboItemSelected(int index, var data)

    anchors.fill: parent
    z: 2000

    function roleOf(entry, role) {
        if (entry === undefined || entry === null)
            return "";
        if (typeof entry !== "object" || role === "")
            return entry;
        return entry[role];
    }

    function close() {
        dropdown.visible = false;
        dropdown.destroy();
    }

    MouseArea {
        anchors.fill: parent
        onClicked: dropdown.close()
    }

    Rectangle {
        id: box
        objectName: "dropdownBox"
        width: dropdown.listWidth
        height: Math.min(dropdown.maxListHeight, list.count * dropdown.itemHeight) + 4
        x: dropdown.listX >= 0 ? Math.min(dropdown.listX, dropdown.width - width) : (dropdown.width - width) / 2
        y: dropdown.listY >= 0 ? Math.min(dropdown.listY, Math.max(0, dropdown.height - height)) : (dropdown.height - height) / 2
        color: "white"
        border.width: 2
        border.color: Style.selectionColor

        MouseArea {
            anchors.fill: parent
        }

        ListView {
            id: list
            anchors.fill: parent
            anchors.margins: 2
            clip: true
            model: dropdown.model
            boundsBehavior: Flickable.StopAtBounds
            Component.onCompleted: if (dropdown.selectedIndex >= 0) positionViewAtIndex(dropdown.selectedIndex, ListView.Contain)

            delegate: Rectangle {
                id: entry
                // Array models give modelData, item models give their roles.
                readonly property var entryText: model.modelData !== undefined
                                                 ? dropdown.roleOf(model.modelData, dropdown.textRole)
                                                 : model[dropdown.textRole]
                readonly property var entryValue: model.modelData !== undefined
                                                  ? dropdown.roleOf(model.modelData, dropdown.valueRole !== "" ? dropdown.valueRole : dropdown.textRole)
                                                  : model[dropdown.valueRole !== "" ? dropdown.valueRole : dropdown.textRole]
                objectName: "dropdownItem_" + index
                width: list.width
                height: dropdown.itemHeight
                color: area.pressed ? Style.listPressedColor
                     : index === dropdown.selectedIndex ? Style.listSelectedColor
                     : (index % 2 ? Style.listAlternateColor : Style.listColor)

                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    verticalAlignment: Text.AlignVCenter
                    text: entry.entryText === undefined ? "" : entry.entryText
                    color: Style.listTextColor
                    font.family: Style.fontFamily
                    font.pixelSize: dropdown.fontSize
                    elide: Text.ElideRight
                }

                MouseArea {
                    id: area
                    anchors.fill: parent
                    onClicked: {
                        var i = index;
                        var value = entry.entryValue;
                        dropdown.selectedIndex = i;
                        dropdown.selectedText = entry.entryText === undefined ? "" : String(entry.entryText);
                        dropdown.comboItemSelected(i, value);
                        dropdown.close();
                    }
                }
            }
        }
    }
}
