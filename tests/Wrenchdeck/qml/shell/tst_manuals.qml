import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The Manuals page: the list of the manuals folder, a ten-page PDF paged by
// the buttons and the groove, a text manual, and the export to a USB drive
// (tmpfs drives of the test's own mount namespace): no drive, nothing
// selected, a good copy, a full drive.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    TestCase {
        id: tc
        name: "Manuals"
        when: windowShown

        property var manuals: null
        property var frameSize: null

        function initTestCase() {
            verify(testEnv.layManuals());
            root = Shell.makeRoot(tc, top);
        }

        function cleanupTestCase() {
            root.destroy();
        }

        function init() {
            root.exitUI();
            Shell.login(tc, root, "4242");
            manuals = Shell.child(tc, root, "manualViewer");
            var frame = Shell.child(tc, root, "mainMenuBackgound");
            frameSize = Qt.size(frame.width, frame.height);
            Shell.openFromMenu(tc, root, "menu_manuals", manuals);
        }

        function cleanup() {
            Shell.child(tc, root, "msgPopUp").hideMessage();
            var dialog = findChild(manuals, "missingUSB");
            if (dialog)
                dialog.destroy();
        }

        function popUp() { return Shell.child(tc, root, "msgPopUp"); }

        function selectManual(name) {
            var list = Shell.child(tc, manuals, "manualsList");
            var index = list.listText.indexOf(name);
            verify(index >= 0, name + " in " + list.listText);
            list.setCurrentIndex(index);
        }

        function test_listAndPaging() {
            var list = Shell.child(tc, manuals, "manualsList");
            // The install tree's own manuals and the two made by the test,
            // by name without regard to case.
            compare(list.listText, ["Manual.PDF", "Quick Start.txt", "Service Guide.pdf", "three.txt"]);
            compare(list.currentListIndex, -1);
            var frame = manuals.parent;
            compare(frame.width, 1000);
            compare(frame.height, 1000);

            selectManual("Manual.PDF");
            var viewer = Shell.child(tc, manuals, "fileViewer");
            var view = Shell.child(tc, manuals, "fileView");
            compare(viewer.numPages, 10);
            compare(view.npages, 10);
            compare(viewer.currentPage, 0);
            verify(viewer.pageSize.height > 100);
            var handle = Shell.child(tc, manuals, "pageHandle");
            compare(handle.y, 0);
            testEnv.saveScreenshot(root, "manuals-page1");

            mouseClick(Shell.child(tc, manuals, "pageDown"));
            compare(viewer.currentPage, 1);
            verify(handle.y > 0);
            mouseClick(Shell.child(tc, manuals, "pageDown"));
            compare(viewer.currentPage, 2);
            mouseClick(Shell.child(tc, manuals, "pageUp"));
            compare(viewer.currentPage, 1);

            // A press in the groove goes to the page under the pointer.
            var groove = Shell.child(tc, manuals, "pageGroove");
            mouseClick(groove, groove.width / 2, view.step * 6.5);
            compare(viewer.currentPage, 6);
            compare(handle.y, Math.min(6 * view.step, groove.height - handle.height));
            mouseClick(groove, groove.width / 2, groove.height - 1);
            compare(viewer.currentPage, 9);
            mouseClick(Shell.child(tc, manuals, "pageDown"));
            compare(viewer.currentPage, 9, "no page after the last");
            testEnv.saveScreenshot(root, "manuals-page10");

            // The text manual; the page count of the PDF stays.
            selectManual("three.txt");
            compare(viewer.pageSize.height, 66);
            compare(viewer.numPages, 10);
            testEnv.saveScreenshot(root, "manuals-text");

            // The install tree's own guide: two pages.
            selectManual("Service Guide.pdf");
            compare(viewer.numPages, 2);
            compare(viewer.currentPage, 0);
            compare(view.npages, 2);
            testEnv.saveScreenshot(root, "manuals-guide");

            Shell.click(tc, manuals, "backButton");
            tryCompare(manuals, "showMenu", false);
            compare(frame.width, frameSize.width, "the frame's own size again");
            compare(frame.height, frameSize.height);

            // Leaving the service menu altogether gives it back too.
            root.exitUI();
            Shell.login(tc, root, "4242");
            Shell.openFromMenu(tc, root, "menu_manuals", manuals);
            compare(frame.width, 1000);
            root.exitUI();
            compare(frame.width, frameSize.width);
            compare(frame.height, frameSize.height);
        }

        function test_exportWithoutDrive() {
            selectManual("Manual.PDF");
            Shell.click(tc, manuals, "exportButton");
            var dialog = findChild(manuals, "missingUSB");
            verify(dialog !== null, "the missing-drive notice");
            verify(dialog.visible);
            compare(dialog.label, "Please insert a USB memory stick and try again.");
            testEnv.saveScreenshot(root, "manuals-nodrive");
            mouseClick(findChild(dialog, "dialogYes"));
            tryVerify(function() { return findChild(manuals, "missingUSB") === null; }, 2000);
        }

        function test_exportToDrives() {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            verify(testEnv.mountDrive("USB1", 8 * 1024 * 1024));
            var target = MEDIA_DIRECTORY + "/USB1/Manual.PDF";
            try {
                Shell.click(tc, manuals, "exportButton");
                compare(popUp().message, "No file selected");
                selectManual("Manual.PDF");
                Shell.click(tc, manuals, "exportButton");
                tryCompare(popUp(), "message", "File copied successfully", 10000);
                verify(testEnv.fileExists(target));
                compare(testEnv.fileSize(target), testEnv.fileSize(TIDEWELL_LOCATION_MANUALS + "Manual.PDF"));
                testEnv.saveScreenshot(root, "manuals-exported");
            } finally {
                testEnv.unmountDrive("USB1");
            }

            // A drive too small for the manual: cp fails, and so does the page.
            verify(testEnv.mountDrive("FULL", 4096));
            try {
                popUp().hideMessage();
                Shell.click(tc, manuals, "exportButton");
                tryCompare(popUp(), "message", "Error copying file", 10000);
                testEnv.saveScreenshot(root, "manuals-fulldrive");
            } finally {
                testEnv.unmountDrive("FULL");
            }
        }
    }
}
