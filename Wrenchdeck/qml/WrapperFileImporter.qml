import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// The media importer over the whole of its parent, created at run time by
// the pages that import media. "Back" (also back() when its page closes)
// emits importComplete() and destroys the wrapper. While a copy runs it acts
// at once all the same: the wrapper hides, the copy stops after its current
// chunk with its partial file removed, and the wrapper goes once the copy
// has returned, never under the copy's own handler.
//
//     var c = Qt.createComponent("WrapperFileImporter.qml");
//     var w = c.createObject(page, { rootParent: page, localFolder: TIDEWELL_LOCATION_VIDEOS_SHARED,
//                                    onlyShowVideosAndImagesInMedia: true, msgPopUp: msgPopUp });
//     w.importComplete.connect(page.reload);
Rectangle {
    id: wrapper

    property alias localFolder: importer.localFolder
    property alias onlyShowImagesInMedia: importer.onlyShowImagesInMedia
    property alias onlyShowVideosInMedia: importer.onlyShowVideosInMedia
    property alias onlyShowVideosAndImagesInMedia: importer.onlyShowVideosAndImagesInMedia
    property alias msgPopUp: importer.msgPopUp
    property var rootParent: parent
    readonly property alias importer: importer

    signal importComplete()

    anchors.fill: parent
    color: "transparent"
    z: 800

    // Set once back() ran: the wrapper goes as soon as no copy runs.
    property bool leaving: false

    function back() {
        if (leaving)
            return;
        leaving = true;
        wrapper.visible = false;
        if (importer.copying)
            importer.stopCopy();
        else
            finish();
    }

    function finish() {
        importComplete();
        wrapper.destroy();
    }

    Connections {
        target: importer
        function onCopyingChanged() {
            if (wrapper.leaving && !importer.copying)
                wrapper.finish();
        }
    }

    // Touches stay in the wrapper.
    MouseArea {
        anchors.fill: parent
    }

    Widget_File_Importer {
        id: importer
        objectName: "fileImporter"
        anchors.centerIn: parent
        width: Math.min(1000, wrapper.width)
        height: Math.min(500, wrapper.height - backButton.height - 2 * Style.margin)
    }

    Widget_Quenco_Button2 {
        id: backButton
        objectName: "importerBack"
        anchors.right: importer.right
        anchors.top: importer.bottom
        anchors.topMargin: Style.margin
        shortButton: true
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: wrapper.back()
    }
}
