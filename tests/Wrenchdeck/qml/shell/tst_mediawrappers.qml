import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The two run-time wrappers the media pages create: the importer copying
// from a mounted drive into the shared video folder with progress, refusing
// a file over the media quota, and the picture chooser with cells wider than
// high.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null
    property var messages: []

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    Connections {
        id: popUpMessages
        target: null
        function onMessageChanged() {
            top.messages.push(popUpMessages.target.message);
        }
    }

    // Receives the picture chooser's answer.
    QtObject {
        id: pictureTarget
        property string chosen: ""
        function submit(name) { chosen = name; }
    }

    TestCase {
        id: tc
        name: "MediaWrappers"
        when: windowShown

        function initTestCase() {
            root = Shell.makeRoot(tc, top);
            popUpMessages.target = Shell.child(tc, root, "msgPopUp");
        }

        function cleanupTestCase() {
            root.destroy();
        }

        function wrapper(file, properties) {
            var c = Qt.createComponent("qrc:/Wrenchdeck/qml/" + file);
            compare(c.status, Component.Ready, c.errorString());
            var w = c.createObject(top, properties);
            verify(w !== null);
            return w;
        }

        function test_importerCopiesFromADrive() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            verify(testEnv.mountDrive("USB1", 32 * 1024 * 1024));
            var drive = MEDIA_DIRECTORY + "/USB1";
            var videos = TIDEWELL_LOCATION_VIDEOS_SHARED;
            try {
                verify(testEnv.writeFile(drive + "/clip.mp4", 3670016));
                verify(testEnv.writeSparseFile(drive + "/huge.mp4", 10737418240));
                var w = wrapper("WrapperFileImporter.qml", { localFolder: videos, onlyShowVideosAndImagesInMedia: true,
                                                               msgPopUp: popUpMessages.target });
                var done = createTemporaryQmlObject("import QtTest 1.15; SignalSpy { signalName: \"importComplete\" }", top);
                done.target = w;
                compare(w.rootParent, top);
                compare(w.width, top.width);
                var importer = Shell.child(tc, w, "fileImporter");
                waitForRendering(importer);
                mouseClick(Shell.child(tc, importer, "driveEntry_USB1"));
                tryVerify(function() { return findChild(importer, "driveEntry_clip.mp4") !== null; });

                top.messages = [];
                mouseClick(findChild(importer, "driveEntry_clip.mp4"));
                mouseClick(findChild(importer, "importerCopyToLocal"));
                compare(testEnv.fileSize(videos + "clip.mp4"), 3670016);
                verify(top.messages.indexOf("Copying file, please wait... ( 85% )") > 0, top.messages.join(" | "));
                compare(top.messages[top.messages.length - 1], "Copying completed");
                testEnv.saveScreenshot(top, "wrapper-importer");

                // The copy would fill the shared folders past their 10 GiB.
                mouseClick(findChild(importer, "driveEntry_huge.mp4"));
                mouseClick(findChild(importer, "importerCopyToLocal"));
                compare(popUpMessages.target.message, "File size exceeded a total of storage size");
                verify(!testEnv.fileExists(videos + "huge.mp4"));

                Shell.click(tc, w, "importerBack");
                compare(done.count, 1);
                tryVerify(function() { return findChild(top, "fileImporter") === null; }, 2000);
            } finally {
                Shell.child(tc, root, "msgPopUp").hideMessage();
                testEnv.removeFile(videos + "clip.mp4");
                testEnv.unmountDrive("USB1");
            }
        }

        function test_imageChooserCells() {
            var pictures = TIDEWELL_LOCATION_PICTURES_SHARED;
            verify(testEnv.writeImage(pictures + "logo.png", 200, 100));
            verify(testEnv.writeImage(pictures + "promo.jpg", 100, 200));
            var w = wrapper("WrapperImageSelect.qml", { targetPropertyObject: pictureTarget, image_cols: 3,
                                                          img_width: 150, img_height: 90 });
            compare(w.imageList, ["logo.png", "promo.jpg"]);
            verify(w.width <= systemConfig.screenWidth);
            var cell = null;
            tryVerify(function() { cell = findChild(w, "image_1"); return cell !== null; });
            compare(cell.width, 144);
            compare(cell.height, 84);
            testEnv.saveScreenshot(top, "wrapper-imageselect");
            mouseClick(cell);
            compare(pictureTarget.chosen, "promo.jpg");
            tryVerify(function() { return findChild(top, "imageSelectBack") === null; }, 2000, "the wrapper went with the choice");
            testEnv.removeFile(pictures + "logo.png");
            testEnv.removeFile(pictures + "promo.jpg");
        }
    }
}
