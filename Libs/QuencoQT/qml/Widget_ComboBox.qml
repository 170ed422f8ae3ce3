import QtQuick 2.15
import "../js/style.js" as Style

// A drop-down list of texts (textList) with the values they stand for
// (valueList; a missing value is the text itself). A choice by the user emits
// indexChanged(index, text, value); moveToText and moveToValue select an entry
// without the signal (for showing stored values). The drop-down is at most
// 205 pixels high, its items 35 pixels. An open drop-down closes with the
// page that holds it (closesWithPage, close()).
Item {
    id: combo

    property var textList: []
    property var valueList: []
    property int currentListIndex: textList.length > 0 ? 0 : -1
    property bool dropDownOpen: false
    readonly property bool closesWithPage: true
    property int itemHeight: Style.comboItemHeight
    property int maxDropDownHeight: Style.comboDropDownMaxHeight
    property int fontSize: Style.fontSizeNormal
    readonly property int count: textList ? textList.length : 0

    signal indexChanged(int index, string text, var value)
    signal dropDownClicked()

    width: 200
    height: 40
    z: dropDownOpen ? 100 : 0
    opacity: enabled ? 1 : Style.disabledOpacity

    function getIndexValue(i) {
        if (i < 0 || i >= count)
            return undefined;
        if (valueList && i < valueList.length)
            return valueList[i];
        return textList[i];
    }

    function getCurrentValue() {
        return getIndexValue(currentListIndex);
    }

    function getCurrentText() {
        return currentListIndex >= 0 && currentListIndex < count ? String(textList[currentListIndex]) : "";
    }

    function moveToText(t) {
        for (var i = 0; i < count; ++i) {
            if (String(textList[i]) === String(t)) {
                currentListIndex = i;
                return true;
            }
        }
        return false;
    }

    function moveToValue(v) {
        for (var i = 0; i < count; ++i) {
            if (String(getIndexValue(i)) === String(v)) {
                currentListIndex = i;
                return true;
            }
        }
        return false;
    }

    function close() {
        dropDownOpen = false;
    }

    function clear() {
        dropDownOpen = false;
        textList = [];
        valueList = [];
        currentListIndex = -1;
    }

    function choose(i) {
        dropDownOpen = false;
        if (i < 0 || i >= count)
            return;
        currentListIndex = i;
        indexChanged(i, getCurrentText(), getCurrentValue());
    }

    onTextListChanged: {
        var n = textList ? textList.length : 0;
        if (currentListIndex >= n || currentListIndex < 0)
            currentListIndex = n > 0 ? 0 : -1;
    }
    onEnabledChanged: if (!enabled) dropDownOpen = false

    Rectangle {
        id: header
        objectName: "comboHeader"
        anchors.fill: parent
        radius: 4
        color: "white"
        border.width: combo.dropDownOpen ? 2 : 1
        border.color: combo.dropDownOpen ? Style.selectionColor : Style.buttonBorderColor

        Text {
            anchors.left: parent.left
            anchors.right: arrow.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: combo.getCurrentText()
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
            arrowType: combo.dropDownOpen ? 1 : 2
            color: Style.listTextColor
        }

        MouseArea {
            anchors.fill: parent
            onClicked: {
                combo.dropDownOpen = !combo.dropDownOpen;
                combo.dropDownClicked();
            }
        }
    }

    Rectangle {
        id: dropDown
        objectName: "comboDropDown"
        visible: combo.dropDownOpen
        y: combo.height
        width: combo.width
        height: Math.min(combo.maxDropDownHeight, combo.count * combo.itemHeight) + 2
        color: "white"
        border.color: Style.selectionColor

        ListView {
            id: list
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: combo.textList
            boundsBehavior: Flickable.StopAtBounds

            delegate: Rectangle {
                objectName: "comboItem_" + index
                width: list.width
                height: combo.itemHeight
                color: itemArea.pressed ? Style.listPressedColor
                     : index === combo.currentListIndex ? Style.listSelectedColor
                     : (index % 2 ? Style.listAlternateColor : Style.listColor)

                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    color: Style.listTextColor
                    font.family: Style.fontFamily
                    font.pixelSize: combo.fontSize
                    elide: Text.ElideRight
                }

                MouseArea {
                    id: itemArea
                    anchors.fill: parent
                    onClicked: combo.choose(index)
                }
            }
        }
    }
}
