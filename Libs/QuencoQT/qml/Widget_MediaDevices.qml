import QtQuick 2.15
import "../js/style.js" as Style

// The USB drives (qenFileHelper.findMediaDevices()), read again every
// refreshInterval ms while shown. A touch selects a drive: selectedMediaDevice
// takes its name and selected(name) is emitted; a drive that goes away is
// deselected.
Rectangle {
    id: devices

    property var deviceList: []
    property string selectedMediaDevice: ""
    readonly property bool mediaDevicesFound: deviceList.length > 0
    property int refreshInterval: 1000
    property int fontSize: Style.fontSizeNormal

    signal selected(string name)

    width: 250
    height: 200
    radius: 4
    color: Style.listColor
    border.color: Style.panelBorderColor
    clip: true

    function refresh() {
        var found = (typeof qenFileHelper !== "undefined" && qenFileHelper) ? qenFileHelper.findMediaDevices() : [];
        var same = found.length === deviceList.length;
        for (var i = 0; same && i < found.length; ++i)
            same = found[i] === deviceList[i];
        if (!same)
            deviceList = found;
        if (selectedMediaDevice.length > 0 && deviceList.indexOf(selectedMediaDevice) < 0)
            selectedMediaDevice = "";
    }

    function select(name) {
        selectedMediaDevice = name;
        selected(name);
    }

    Component.onCompleted: refresh()
    onVisibleChanged: if (visible) refresh()

    Timer {
        interval: devices.refreshInterval
        repeat: true
        running: devices.visible
        onTriggered: devices.refresh()
    }

    Text {
        anchors.centerIn: parent
        visible: !devices.mediaDevicesFound
        text: qenTranslations.lookUp("No USB drive found") + qenTranslations.languageBinder
        color: Style.listTextColor
        font.family: Style.fontFamily
        font.pixelSize: devices.fontSize
    }

    ListView {
        id: list
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        model: devices.deviceList

        delegate: Rectangle {
            objectName: "device_" + modelData
            width: list.width
            height: Style.listItemHeight
            color: modelData === devices.selectedMediaDevice ? Style.listSelectedColor
                 : (index % 2 ? Style.listAlternateColor : Style.listColor)

            Text {
                anchors.fill: parent
                anchors.leftMargin: 8
                verticalAlignment: Text.AlignVCenter
                text: modelData
                color: Style.listTextColor
                font.family: Style.fontFamily
                font.pixelSize: devices.fontSize
                elide: Text.ElideRight
            }

            MouseArea {
                anchors.fill: parent
                onClicked: devices.select(modelData)
            }
        }
    }
}
