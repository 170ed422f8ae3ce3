import QtQuick 2.15
import QtTest 1.15
import "qrc:/Libs/QuencoQT/qml"
import "qrc:/Wrenchdeck/qml"

// The file widgets on the program's file helper: the chooser over the local
// folder and the USB drives (tmpfs mounts of the test's own mount namespace;
// without root those cases skip) with its filters, the drive list, the image
// chooser and the importer's copy, quota and delete.
Item {
    id: root
    width: 1280
    height: 800
    property string title: ""

    readonly property string media: MEDIA_DIRECTORY
    readonly property string local: testFiles.root + "/local"
    readonly property string usb: media + "/USB1"
    property var messages: []

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    Widget_PopUp {
        id: msgPopUp
        onMessageChanged: root.messages.push(message)
    }

    // Receives the image chooser's answer
    QtObject {
        id: imageTarget
        property string chosen: ""
        function submit(name) { chosen = name; }
    }

    Component.onCompleted: {
        testFiles.writeImage(usb + "/pics/a.png", 64, 48);
        testFiles.writeFile(usb + "/pics/b.txt", 10);
        testFiles.writeFile(usb + "/flavorCombos.csv", 10);
        testFiles.writeFile(usb + "/notes.txt", 10);
        testFiles.writeFile(usb + "/big.png", 3670016);
        testFiles.writeImage(local + "/c.png", 64, 48);
    }

    function component(file) {
        var c = Qt.createComponent("qrc:/Libs/QuencoQT/qml/" + file);
        if (c.status !== Component.Ready)
            console.warn(c.errorString());
        return c;
    }

    TestCase {
        name: "FileSelect"
        when: windowShown

        function init() {
            if (!testFiles.drivesAvailable())
                skip(testFiles.whyNoDrives());
        }

        function cleanup() {
            testFiles.unmountDrive("USB2");
        }

        function entry(chooser, name) {
            var item = null;
            tryVerify(function() { item = findChild(chooser, "entry_" + name); return item !== null; }, 1000, "entry " + name);
            return item;
        }

        function names(chooser) {
            return chooser.entries.map(function(e) { return e.name; }).join(",");
        }

        function test_flavorCombosOnTheDrive() {
            var chooser = createTemporaryObject(root.component("Widget_File_Select.qml"), root, { localFolder: root.local, onlyShowFlavorCombosInMedia: true });
            var spy = createTemporaryObject(signalSpy, root, { target: chooser, signalName: "fileSelected" });
            compare(chooser.places.length, 2);
            compare(chooser.places[0].name, "Local");
            compare(chooser.places[1].name, "USB1");
            compare(chooser.currentPath, root.local, "opens on the local folder");
            compare(names(chooser), "", "no flavour file here");
            mouseClick(findChild(chooser, "place_1"));
            compare(names(chooser), "pics,flavorCombos.csv");
            mouseClick(entry(chooser, "pics"));
            compare(chooser.currentPath, root.usb + "/pics");
            compare(names(chooser), "..", "folders and matching files only");
            mouseClick(entry(chooser, ".."));
            compare(chooser.currentPath, root.usb);
            verify(!findChild(chooser, "chooserSelect").enabled);
            mouseClick(entry(chooser, "flavorCombos.csv"));
            verify(findChild(chooser, "chooserSelect").enabled);
            verify(testFiles.saveScreenshot(root, "file-select") !== "");
            // Whatever the choice starts runs with the chooser closed.
            var shownAtChoice = [];
            chooser.fileSelected.connect(function() { shownAtChoice.push(chooser.visible); });
            mouseClick(findChild(chooser, "chooserSelect"));
            compare(spy.count, 1);
            compare(shownAtChoice, [false]);
            compare(spy.signalArguments[0][0], root.usb + "/flavorCombos.csv");
            tryVerify(function() { return findChild(root, "chooserSelect") === null; }, 1000, "the chooser went away");
        }

        function test_everythingWithoutFilterAndCancel() {
            var chooser = createTemporaryObject(root.component("Widget_File_Select.qml"), root, {});
            var spy = createTemporaryObject(signalSpy, root, { target: chooser, signalName: "fileSelected" });
            compare(chooser.places.length, 1, "only the drive without a local folder");
            compare(names(chooser), "big.png,flavorCombos.csv,notes.txt,pics");
            mouseClick(findChild(chooser, "chooserCancel"));
            compare(spy.count, 0);
            tryVerify(function() { return findChild(root, "chooserCancel") === null; }, 1000);
        }

        function test_drivesComeAndGo() {
            var chooser = createTemporaryObject(root.component("Widget_File_Select.qml"), root, { refreshInterval: 100 });
            verify(testFiles.mountDrive("USB2", 1048576));
            tryVerify(function() { return chooser.places.length === 2; }, 1000);
            mouseClick(findChild(chooser, "place_1"));
            compare(chooser.currentPath, root.media + "/USB2");
            verify(testFiles.unmountDrive("USB2"));
            tryVerify(function() { return chooser.places.length === 1; }, 1000);
            compare(chooser.currentPath, root.usb, "back on the remaining drive");
            mouseClick(findChild(chooser, "chooserCancel"));
        }

        function test_developmentModeBrowsesAllOfMedia() {
            standInVersions.setDevelopmentMode(true);
            var chooser = createTemporaryObject(root.component("Widget_File_Select.qml"), root, {});
            standInVersions.setDevelopmentMode(false);
            compare(chooser.places[0].path, testFiles.root + "/media");
            compare(names(chooser), root.media.substring(root.media.lastIndexOf("/") + 1));
            mouseClick(findChild(chooser, "chooserCancel"));
        }
    }

    TestCase {
        name: "MediaDevices"
        when: windowShown

        function init() {
            if (!testFiles.drivesAvailable())
                skip(testFiles.whyNoDrives());
        }

        function cleanup() {
            testFiles.unmountDrive("USB9");
            testFiles.removePath(root.media + "/plain");
        }

        function test_listAndSelect() {
            var devices = createTemporaryObject(mediaDevices, root);
            verify(devices.mediaDevicesFound);
            compare(devices.deviceList.length, 1);
            var spy = createTemporaryObject(signalSpy, root, { target: devices, signalName: "selected" });
            var usb1 = null;
            tryVerify(function() { usb1 = findChild(devices, "device_USB1"); return usb1 !== null; });
            mouseClick(usb1);
            compare(devices.selectedMediaDevice, "USB1");
            compare(spy.signalArguments[0][0], "USB1");
            // A plain folder is no drive.
            testFiles.makeFolder(root.media + "/plain");
            verify(testFiles.mountDrive("USB9", 1048576));
            tryVerify(function() { return devices.deviceList.length === 2; }, 1000);
            compare(devices.selectedMediaDevice, "USB1");
        }

        function test_driveGoesAway() {
            verify(testFiles.mountDrive("USB9", 1048576));
            var devices = createTemporaryObject(mediaDevices, root);
            devices.select("USB9");
            verify(testFiles.unmountDrive("USB9"));
            tryCompare(devices, "selectedMediaDevice", "", 1000);
        }
    }

    Component {
        id: mediaDevices
        Widget_MediaDevices { x: 10; y: 10; refreshInterval: 100 }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    TestCase {
        name: "FileDialog"
        when: windowShown

        function test_browseAndChoose() {
            var dialog = createTemporaryObject(root.component("Widget_FileDialog.qml"), root, { filterNames: ["*.png"] });
            var spy = createTemporaryObject(signalSpy, root, { target: dialog, signalName: "chooseFile" });
            dialog.currentPath = root.usb;
            dialog.show();
            verify(dialog.visible);
            compare(dialog.folderEntries, ["pics", "big.png"]);
            verify(!findChild(dialog, "dialogSelect").enabled);
            var pics = null;
            tryVerify(function() { pics = findChild(dialog, "dialogEntry_pics"); return pics !== null; });
            mouseClick(pics);
            compare(dialog.currentPath, root.usb + "/pics");
            compare(dialog.folderEntries, ["a.png"], "folders and matching files only");
            mouseClick(findChild(dialog, "dialogUp"));
            compare(dialog.currentPath, root.usb);
            mouseClick(findChild(dialog, "dialogUp"));
            compare(dialog.currentPath, root.usb, "never above the first folder");
            var big = null;
            tryVerify(function() { big = findChild(dialog, "dialogEntry_big.png"); return big !== null; });
            mouseClick(big);
            verify(dialog.isFile);
            verify(findChild(dialog, "dialogSelect").enabled);
            verify(testFiles.saveScreenshot(root, "file-dialog") !== "");
            mouseClick(findChild(dialog, "dialogSelect"));
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], root.usb + "/big.png");
            verify(!dialog.visible);
        }

        function test_lockedToItsFolder() {
            var dialog = createTemporaryObject(root.component("Widget_FileDialog.qml"), root,
                                               { filterNames: ["*.png"], disableChangingDirectory: true });
            dialog.currentPath = root.usb + "/pics";
            dialog.show();
            verify(!findChild(dialog, "dialogUp").enabled);
            dialog.leaveFolder();
            compare(dialog.currentPath, root.usb + "/pics");
            mouseClick(findChild(dialog, "dialogCancel"));
            verify(!dialog.visible);
        }
    }

    TestCase {
        name: "ImageSelect"
        when: windowShown

        function test_touchSubmitsAndCloses() {
            var chooser = createTemporaryObject(root.component("Widget_ImageSelect.qml"), root, { folder: root.usb + "/pics", targetObject: imageTarget });
            compare(chooser.imageList.length, 1);
            var image = null;
            tryVerify(function() { image = findChild(chooser, "image_0"); return image !== null; });
            mouseClick(image);
            compare(imageTarget.chosen, "a.png");
            tryVerify(function() { return findChild(root, "image_0") === null; }, 1000);
        }
    }

    TestCase {
        name: "FileImporter"
        when: windowShown

        property var importer: null

        function init() {
            root.messages = [];
            msgPopUp.hideMessage();
            importer = createTemporaryObject(root.component("Widget_File_Importer.qml"), root, { localFolder: root.local, onlyShowImagesInMedia: true, msgPopUp: msgPopUp,
                                                           width: root.width, height: root.height });
        }

        function cleanup() {
            importer.visible = false;    // goes away with the test, but only later
            msgPopUp.hideMessage();
            testFiles.removePath(root.local + "/big.png");
            testFiles.removePath(root.usb + "/c.png");
            testFiles.removePath(root.usb + "/huge.png");
        }

        function driveEntry(name) {
            var item = null;
            tryVerify(function() { item = findChild(importer, "driveEntry_" + name); return item !== null; }, 1000, name);
            return item;
        }

        function localEntry(name) {
            var item = null;
            tryVerify(function() { item = findChild(importer, "localEntry_" + name); return item !== null; }, 1000, name);
            return item;
        }

        function openUsb() {
            compare(importer.drivePath, root.media);
            mouseClick(driveEntry("USB1"));
            compare(importer.drivePath, root.usb);
        }

        function test_copyToLocalWithProgress() {
            openUsb();
            compare(importer.driveEntries.map(function(e) { return e.name; }).join(","), "..,pics,big.png");
            mouseClick(driveEntry("big.png"));
            mouseClick(findChild(importer, "importerCopyToLocal"));
            verify(testFiles.exists(root.local + "/big.png"));
            compare(testFiles.fileSize(root.local + "/big.png"), 3670016);
            // 1 MiB chunks: the share of the chunks done before each one.
            compare(root.messages.slice(0, 4), ["Copying file, please wait... ( 0% )", "Copying file, please wait... ( 28% )",
                                                "Copying file, please wait... ( 57% )", "Copying file, please wait... ( 85% )"]);
            compare(root.messages[root.messages.length - 1], "Copying completed");
            verify(!importer.copying);
            verify(localEntry("big.png") !== null, "the local list was read again");
            verify(testFiles.saveScreenshot(root, "file-importer") !== "");
            // a second copy does not overwrite
            mouseClick(findChild(importer, "importerCopyToLocal"));
            compare(msgPopUp.message, "Warning: File already exists.");
        }

        function test_quotaRefusesTheCopy() {
            // Exactly the 10 GiB of the shared media folders: one byte too many.
            verify(testFiles.writeSparseFile(root.usb + "/huge.png", 10737418240));
            openUsb();
            mouseClick(driveEntry("huge.png"));
            mouseClick(findChild(importer, "importerCopyToLocal"));
            verify(!testFiles.exists(root.local + "/huge.png"));
            compare(msgPopUp.message, "File size exceeded a total of storage size");
            verify(msgPopUp.fullScreen);
        }

        function test_copyToDriveOnlyInsideADrive() {
            mouseClick(localEntry("c.png"));
            verify(!findChild(importer, "importerCopyToDrive").enabled, "not onto the drive root");
            openUsb();
            mouseClick(findChild(importer, "importerCopyToDrive"));
            verify(testFiles.exists(root.usb + "/c.png"));
        }

        function test_delete() {
            testFiles.writeFile(root.local + "/big.png", 5);
            importer.refresh();
            mouseClick(localEntry("big.png"));
            mouseClick(findChild(importer, "importerDeleteLocal"));
            verify(!testFiles.exists(root.local + "/big.png"));
            compare(msgPopUp.message, "File removed");
            verify(!msgPopUp.fullScreen);
            // a file that is gone by the time of the touch
            testFiles.writeFile(root.local + "/big.png", 5);
            importer.refresh();
            mouseClick(localEntry("big.png"));
            testFiles.removePath(root.local + "/big.png");
            msgPopUp.hideMessage();
            mouseClick(findChild(importer, "importerDeleteLocal"));
            compare(msgPopUp.message, "Error deleting file");
            verify(msgPopUp.fullScreen);
        }
    }
}
