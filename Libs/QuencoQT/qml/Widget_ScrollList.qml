import QtQuick 2.15
import "../js/style.js" as Style

// A titled, scrolling list of texts (listText) with optional values
// (listValue). A touch on an entry, or setCurrentIndex, makes it current and
// emits currentIndexChanged(); moveToText and moveToValue select without the
// signal. Nothing is current at first (currentListIndex -1).
Rectangle {
    id: scrollList

    property string listTitle: ""
    property var listText: []
    property var listValue: []
    property int currentListIndex: -1
    property int itemHeight: Style.listItemHeight
    property int fontSize: Style.fontSizeNormal
    readonly property int count: listText ? listText.length : 0

    signal currentIndexChanged()

    width: 200
    height: 300
    radius: 4
    color: Style.listColor
    border.color: Style.panelBorderColor
    clip: true

    function getCurrentIndex() {
        return currentListIndex;
    }

    function getCurrentText() {
        return currentListIndex >= 0 && currentListIndex < count ? String(listText[currentListIndex]) : "";
    }

    function getValueAt(i) {
        if (i < 0 || i >= count)
            return undefined;
        return listValue && i < listValue.length ? listValue[i] : listText[i];
    }

    function getCurrentValue() {
        return getValueAt(currentListIndex);
    }

    function setCurrentIndex(i) {
        currentListIndex = (i >= 0 && i < count) ? i : -1;
        if (currentListIndex >= 0)
            list.positionViewAtIndex(currentListIndex, ListView.Contain);
        currentIndexChanged();
    }

    function moveToText(t) {
        for (var i = 0; i < count; ++i) {
            if (String(listText[i]) === String(t)) {
                currentListIndex = i;
                list.positionViewAtIndex(i, ListView.Contain);
                return true;
            }
        }
        return false;
    }

    function moveToValue(v) {
        for (var i = 0; i < count; ++i) {
            if (String(getValueAt(i)) === String(v)) {
                currentListIndex = i;
                list.positionViewAtIndex(i, ListView.Contain);
                return true;
            }
        }
        return false;
    }

    onListTextChanged: if (!listText || currentListIndex >= listText.length) currentListIndex = -1

    Rectangle {
        id: titleBar
        width: parent.width
        height: scrollList.listTitle.length > 0 ? 36 : 0
        visible: height > 0
        color: Style.buttonColor
        radius: scrollList.radius

        Text {
            anchors.centerIn: parent
            text: scrollList.listTitle
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: scrollList.fontSize
            font.bold: true
        }
    }

    ListView {
        id: list
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 1
        clip: true
        model: scrollList.listText
        boundsBehavior: Flickable.StopAtBounds

        delegate: Rectangle {
            objectName: "listItem_" + index
            width: list.width
            height: scrollList.itemHeight
            color: area.pressed ? Style.listPressedColor
                 : index === scrollList.currentListIndex ? Style.listSelectedColor
                 : (index % 2 ? Style.listAlternateColor : Style.listColor)

            Text {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                verticalAlignment: Text.AlignVCenter
                text: modelData
                color: Style.listTextColor
                font.family: Style.fontFamily
                font.pixelSize: scrollList.fontSize
                elide: Text.ElideMiddle
            }

            MouseArea {
                id: area
                anchors.fill: parent
                onClicked: scrollList.setCurrentIndex(index)
            }
        }
    }
}
