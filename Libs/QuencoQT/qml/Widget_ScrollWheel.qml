import QtQuick 2.15
import "../js/style.js" as Style

// A flickable wheel of texts (textList, with values in valueList) whose
// middle entry is the current one. A flick that comes to rest, or
// setCurrentIndex, emits scrolled(index); moveToText and moveToValue select
// without the signal.
Rectangle {
    id: wheel

    property var textList: []
    property var valueList: []
    readonly property int currentListIndex: view.currentIndex
    property int itemHeight: 40
    property int visibleItems: 3
    property int fontSize: Style.fontSizeLarge
    readonly property int count: textList ? textList.length : 0

    signal scrolled(int index)

    width: 120
    height: itemHeight * visibleItems
    radius: 4
    color: Style.listColor
    border.color: Style.panelBorderColor
    clip: true
    opacity: enabled ? 1 : Style.disabledOpacity

    function getCurrentIndex() {
        return view.currentIndex;
    }

    function getCurrentText() {
        return view.currentIndex >= 0 && view.currentIndex < count ? String(textList[view.currentIndex]) : "";
    }

    function getValueAt(i) {
        if (i < 0 || i >= count)
            return undefined;
        return valueList && i < valueList.length ? valueList[i] : textList[i];
    }

    function getCurrentValue() {
        return getValueAt(view.currentIndex);
    }

    function setCurrentIndex(i) {
        if (i < 0 || i >= count)
            return;
        view.currentIndex = i;
        scrolled(i);
    }

    function moveToText(t) {
        for (var i = 0; i < count; ++i) {
            if (String(textList[i]) === String(t)) {
                view.currentIndex = i;
                return true;
            }
        }
        return false;
    }

    function moveToValue(v) {
        for (var i = 0; i < count; ++i) {
            if (String(getValueAt(i)) === String(v)) {
                view.currentIndex = i;
                return true;
            }
        }
        return false;
    }

    ListView {
        id: view
        anchors.fill: parent
        model: wheel.textList
        snapMode: ListView.SnapToItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: (height - wheel.itemHeight) / 2
        preferredHighlightEnd: (height + wheel.itemHeight) / 2
        highlightMoveDuration: 150
        highlight: Rectangle {
            color: Style.listSelectedColor
            opacity: 0.5
        }
        onMovementEnded: wheel.scrolled(currentIndex)

        delegate: Item {
            width: view.width
            height: wheel.itemHeight

            Text {
                anchors.centerIn: parent
                text: modelData
                color: Style.listTextColor
                font.family: Style.fontFamily
                font.pixelSize: wheel.fontSize
                font.bold: index === view.currentIndex
            }

            MouseArea {
                anchors.fill: parent
                onClicked: wheel.setCurrentIndex(index)
            }
        }
    }
}
