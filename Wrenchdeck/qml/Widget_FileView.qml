import QtQuick 2.15
import MyLibrary 2.0
import "javascript/qmlsignals.js" as QmlSignals

// A manual, one page at a time: a clipped flickable area with the viewer
// item, and at the right a page bar with an up button, a groove with a
// draggable handle (one step per page) and a down button. load(name) opens
// sourceDirectory + name; the buttons page through the shared notifiers of
// qmlsignals.js.
Rectangle {
    id: fileView

    property string sourceDirectory: typeof TIDEWELL_LOCATION_MANUALS !== "undefined" ? TIDEWELL_LOCATION_MANUALS : ""
    property int npages: 100
    property int handleSize: 40
    // One page on the groove.
    property real step: groove.height / Math.max(1, npages)
    readonly property alias viewer: viewer

    color: "white"

    function load(name) {
        viewer.source = sourceDirectory + name;
        npages = viewer.numPages;
        flick.height = Math.min(viewer.pageSize.height, fileView.height);
        flick.contentHeight = npages * viewer.pageSize.height;
        var share = groove.height / Math.max(1, npages);
        handle.height = Math.max(20, share);
        step = share;
        onPrevPage();
        flick.contentHeight = viewer.pageSize.height;
        flick.contentY = 0;
    }

    function showPage(page) {
        viewer.currentPage = page;
        handle.y = Math.min(viewer.currentPage * step, groove.height - handle.height);
        flick.contentHeight = viewer.pageSize.height;
    }

    function onNextPage() {
        showPage(viewer.currentPage + 1);
    }

    function onPrevPage() {
        showPage(viewer.currentPage - 1);
    }

    function pageAt(y) {
        return Math.max(0, Math.min(npages - 1, Math.floor(y / Math.max(1, step))));
    }

    Connections {
        target: QmlSignals.next()
        function onNextPage() {
            fileView.onNextPage();
        }
    }

    Connections {
        target: QmlSignals.prev()
        function onPrevPage() {
            fileView.onPrevPage();
        }
    }

    Flickable {
        id: flick
        objectName: "fileFlick"
        anchors.left: parent.left
        anchors.top: parent.top
        width: parent.width - bar.width
        height: parent.height
        clip: true
        contentWidth: width
        contentHeight: viewer.height
        boundsBehavior: Flickable.StopAtBounds

        QMLFileView {
            id: viewer
            objectName: "fileViewer"
            width: flick.width - 40
            zoom: 1.0
        }
    }

    Rectangle {
        id: bar
        objectName: "pageBar"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: fileView.handleSize + 2 * border.width + 2
        color: Qt.rgba(0.5, 0.5, 0.5, 0.85)
        border.color: "darkgrey"
        border.width: 1

        Rectangle {
            id: upButton
            objectName: "pageUp"
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            width: fileView.handleSize
            height: fileView.handleSize
            color: upArea.pressed ? "#606060" : "transparent"
            Text {
                anchors.centerIn: parent
                text: "V"
                rotation: 180
                font.pixelSize: 24
                font.bold: true
                color: "black"
            }
            MouseArea {
                id: upArea
                anchors.fill: parent
                onClicked: QmlSignals.prevPage()
            }
        }

        Item {
            id: groove
            objectName: "pageGroove"
            anchors.top: upButton.bottom
            anchors.bottom: downButton.top
            anchors.horizontalCenter: parent.horizontalCenter
            width: fileView.handleSize

            MouseArea {
                anchors.fill: parent
                onPressed: fileView.showPage(fileView.pageAt(mouse.y))
                onReleased: fileView.showPage(fileView.pageAt(mouse.y))
            }

            Rectangle {
                id: handle
                objectName: "pageHandle"
                width: parent.width
                height: 20
                radius: 4
                color: "black"
                opacity: flick.moving || handleArea.drag.active ? 0.65 : 0.35
                Behavior on opacity {
                    NumberAnimation { duration: 150 }
                }

                MouseArea {
                    id: handleArea
                    anchors.fill: parent
                    drag.target: handle
                    drag.axis: Drag.YAxis
                    drag.minimumY: 0
                    drag.maximumY: groove.height - handle.height
                    onPositionChanged: {
                        if (drag.active)
                            fileView.viewer.currentPage = fileView.pageAt(handle.y + handle.height / 2);
                    }
                    onReleased: fileView.showPage(fileView.viewer.currentPage)
                }
            }
        }

        Rectangle {
            id: downButton
            objectName: "pageDown"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: fileView.handleSize
            height: fileView.handleSize
            color: downArea.pressed ? "#606060" : "transparent"
            Text {
                anchors.centerIn: parent
                text: "V"
                font.pixelSize: 24
                font.bold: true
                color: "black"
            }
            MouseArea {
                id: downArea
                anchors.fill: parent
                onClicked: QmlSignals.nextPage()
            }
        }
    }
}
