import QtQuick 2.15
import QtTest 1.15
import "shell.js" as Shell

// The Media Playlist and Playlist Edit pages on the real playlist tables:
// loading, adding up to five rows, deleting, saving (counted statements,
// a refused statement), the newest id of a repeated name, an edit stored
// alone while the page's working copy (deleted, new and moved rows) waits
// for Save, a save that fails on a read-only or full database and is
// repeated by the next, the day sliders (edges, 12-hour labels, spans) and the
// slide-show delay.
Item {
    id: top
    width: 1280
    height: 800

    property var root: null

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    // Runs `action` from the event loop, as a tap or a call-up comes: while
    // a copy runs, at its next chunk. What it throws goes to `error`.
    Timer {
        id: during
        property var action: null
        property string error: ""
        interval: 0
        onTriggered: {
            var action = during.action;
            during.action = null;
            try {
                if (action)
                    action();
            } catch (e) {
                during.error = String(e);
            }
        }
    }

    TestCase {
        id: tc
        name: "Playlists"
        when: windowShown

        function page(name) { return Shell.child(tc, root, name); }
        function popUp() { return page("msgPopUp"); }
        function set(key, v) { verify(qenTableDictionary.setDictionaryValue(key, v), key); }
        function rows(sql, values) { return qenDatabaseHelper.genericGetMapList(sql, values === undefined ? [] : values); }
        function column(sql, values) {
            var list = rows(sql, values);
            var out = [];
            for (var i = 0; i < list.length; ++i)
                out.push(String(list[i][0]));
            return out;
        }

        function open() {
            root.exitUI();
            Shell.login(tc, root, "222");
            var p = page("playlist");
            Shell.openFromMenu(tc, root, "menu_playlist", p);
            return p;
        }

        function rowCount(p) {
            var n = 0;
            while (tc.findChild(p, "playlistRow" + n) !== null)
                ++n;
            return n;
        }

        function addPlaylist(name, start, stop, files) {
            verify(qenDatabaseHelper.genericQuery(
                "INSERT INTO playlist VALUES(null, ?, ?, ?, 'true', 'true', 'true', 'true', 'true', 'true', 'true', 0)",
                [name, start, stop]));
            var id = Number(qenDatabaseHelper.genericGetColumn("SELECT max(id) FROM playlist"));
            for (var j = 0; j < files.length; ++j)
                verify(qenDatabaseHelper.genericQuery("INSERT INTO playlistFiles VALUES(null, ?, ?, ?)", [id, files[j], j]));
            return id;
        }

        function initTestCase() {
            systemConfig.systemType = 2;
            set("passwordLevel2", "222");
            root = Shell.makeRoot(tc, top);
        }

        // Back to a writable database of any size.
        function writable() {
            verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=OFF"));
            verify(qenDatabaseHelper.genericQuery("PRAGMA max_page_count=2147483646"));
            verify(qenDatabaseHelper.genericQuery("DROP TABLE IF EXISTS tw_fill"));
        }

        // A database that cannot grow: no free page is left and the file
        // keeps its size, so a statement that needs a page fails as on a
        // full disk. The playlist row `id` takes the room left in its page.
        function fillDatabase(id) {
            verify(qenDatabaseHelper.genericQuery("CREATE TABLE tw_fill(b BLOB)"));
            var pages = Number(qenDatabaseHelper.genericGetColumn("PRAGMA page_count"));
            verify(qenDatabaseHelper.genericQuery("PRAGMA max_page_count=" + pages));
            var sizes = [1 << 20, 1 << 16, 1 << 12, 1 << 10, 1 << 8];
            for (var i = 0; i < sizes.length; ++i) {
                for (var n = 0; n < 10000; ++n)
                    if (!qenDatabaseHelper.genericQuery("INSERT INTO tw_fill VALUES(zeroblob(?))", [sizes[i]]))
                        break;
                verify(n < 10000, "the database never filled");
            }
            var grow = "UPDATE playlist SET name=substr(hex(zeroblob(?)), 1, ?) WHERE id=?";
            var lo = 1, hi = 4096;
            while (lo < hi) {
                var mid = Math.ceil((lo + hi) / 2);
                if (qenDatabaseHelper.genericQuery(grow, [mid, mid, id]))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            verify(qenDatabaseHelper.genericQuery(grow, [lo, lo, id]));
            verify(lo < 4000, "the row's page still has room");
        }

        function editOpen(p, place) {
            Shell.click(tc, p, "playlistEdit" + place);
            var edit = page("playlistEdit");
            tryCompare(edit, "x", 0);
            return edit;
        }

        function editSave(p, edit) {
            Shell.click(tc, edit, "saveButton");
            tryCompare(p, "x", 0);
        }

        function names(p) {
            var out = [];
            for (var i = 1; i < rowCount(p); ++i)
                out.push(Shell.child(tc, p, "playlistName" + i).text);
            return out;
        }

        function init() {
            testEnv.clearLog();
            popUp().hideMessage();
            writable();
            verify(qenTablePlaylist.restoreTableDefaults());
            qenDatabaseHelper.genericQuery("DROP TRIGGER IF EXISTS tw_refuse_files");
            set("timeFormat", "24");
            set("slideShowDelay", "15");
        }

        function cleanupTestCase() {
            writable();
            qenDatabaseHelper.genericQuery("DROP TRIGGER IF EXISTS tw_refuse_files");
            systemConfig.systemType = 1;
            root.exitUI();
        }

        function test_loadAndAddUpToFive() {
            addPlaylist("Morning", "06:00", "10:30", ["a.mp4", "b.png"]);
            var p = open();
            compare(root.title, "Media Playlist");
            compare(rowCount(p), 2);
            compare(Shell.child(tc, p, "playlistName0").text, "default");
            compare(Shell.child(tc, p, "playlistName1").text, "Morning");
            verify(!Shell.child(tc, Shell.child(tc, p, "playlistSlider0"), "timeSliderStart").visible,
                   "the default row has no handles");
            var add = Shell.child(tc, p, "addButton");
            for (var n = 2; n < 5; ++n) {
                verify(add.enabled, "add with " + n + " rows");
                mouseClick(add);
                compare(rowCount(p), n + 1);
            }
            verify(!add.enabled, "five rows: no more");
            compare(Shell.child(tc, p, "playlistName4").text, "new playlist");
            testEnv.saveScreenshot(root, "playlists_five");
            Shell.click(tc, p, "cancelButton");
            compare(column("SELECT name FROM playlist ORDER BY id"), ["default", "Morning"]);
        }

        function test_deleteUnsavedAndStored() {
            var id = addPlaylist("Stored", "06:00", "10:30", ["a.mp4"]);
            var p = open();
            Shell.click(tc, p, "addButton");
            compare(rowCount(p), 3);
            // Without the trash button a tap deletes nothing.
            mouseClick(Shell.child(tc, p, "playlistName2"));
            compare(rowCount(p), 3);
            Shell.click(tc, p, "trashButton");
            mouseClick(Shell.child(tc, p, "playlistName2"));
            compare(rowCount(p), 2);
            mouseClick(Shell.child(tc, p, "playlistName0"));
            compare(rowCount(p), 2, "the default row is no tap target");
            mouseClick(Shell.child(tc, p, "playlistName1"));
            compare(rowCount(p), 1);
            // Flagged, still stored until Save.
            compare(column("SELECT name FROM playlist ORDER BY id"), ["default", "Stored"]);
            Shell.click(tc, p, "saveButton");
            tryCompare(p, "showMenu", false);
            compare(popUp().message, "Saved");
            compare(column("SELECT name FROM playlist ORDER BY id"), ["default"]);
            compare(column("SELECT count(*) FROM playlistFiles WHERE playlist_id=?", [id]), ["0"]);
        }

        function test_saveCountsAndFails() {
            addPlaylist("One", "06:00", "10:30", ["a.mp4", "b.png"]);
            verify(qenDatabaseHelper.genericQuery("INSERT INTO playlistFilesExtInfo (filename) VALUES ('a.mp4')"));
            var p = open();
            verify(qenDatabaseHelper.genericQuery(
                "CREATE TRIGGER tw_refuse_files BEFORE INSERT ON playlistFiles WHEN NEW.filename = 'b.png' "
                + "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
            Shell.click(tc, p, "saveButton");
            compare(popUp().message, "Save failed");
            verify(popUp().fullScreen);
            verify(p.showMenu, "the page stays open");
            // No transaction: what ran stays.
            compare(column("SELECT filename FROM playlistFiles ORDER BY id"), ["a.mp4"]);
            compare(column("SELECT count(*) FROM playlistFilesExtInfo"), ["0"]);

            qenDatabaseHelper.genericQuery("DROP TRIGGER tw_refuse_files");
            popUp().hideMessage();
            Shell.click(tc, p, "saveButton");
            tryCompare(p, "showMenu", false);
            compare(popUp().message, "Saved");
            compare(column("SELECT filename FROM playlistFiles ORDER BY play_order"), ["a.mp4", "b.png"]);
            // Stored as the video player reads them: integer id and order.
            compare(column("SELECT DISTINCT typeof(playlist_id) || ',' || typeof(play_order) FROM playlistFiles"),
                    ["integer,integer"]);
            verify(testEnv.logContains("INSERT INTO playlistFiles VALUES(null, ?, ?, ?)"));
        }

        function test_newRowOfARepeatedNameTakesTheNewestId() {
            var old = addPlaylist("new playlist", "06:00", "08:00", ["old.mp4"]);
            var p = open();
            Shell.click(tc, p, "addButton");
            Shell.click(tc, p, "saveButton");
            tryCompare(p, "showMenu", false);
            var stored = rows("SELECT id, start_time, end_time FROM playlist WHERE name='new playlist' ORDER BY id");
            compare(stored.length, 2);
            compare(Number(stored[0][0]), old);
            compare(String(stored[0][1]) + "-" + String(stored[0][2]), "06:00-08:00");
            compare(String(stored[1][1]) + "-" + String(stored[1][2]), "10:00-15:00");
            // The files stay with their own rows.
            compare(column("SELECT filename FROM playlistFiles WHERE playlist_id=?", [old]), ["old.mp4"]);
            compare(column("SELECT count(*) FROM playlistFiles WHERE playlist_id=?", [stored[1][0]]), ["0"]);
        }

        function test_editStoresItsRowAlone() {
            var one = addPlaylist("One", "06:00", "10:30", []);
            var two = addPlaylist("Two", "12:00", "13:00", ["x.mp4"]);
            var p = open();
            // An unsaved change of row 2...
            Shell.child(tc, p, "playlistSlider2").dragLeft(0);
            // ...and an edit of row 1.
            Shell.click(tc, p, "playlistEdit1");
            var edit = page("playlistEdit");
            tryCompare(edit, "x", 0);
            compare(root.title, "Playlist Edit");
            verify(Shell.child(tc, edit, "nameField").visible);
            edit.mediaFiles = ["clip.mp4", "Joe's.png"];
            var media = Shell.child(tc, edit, "mediaList");
            Shell.click(tc, edit, "appendButton");
            compare(edit.playlistFiles, [], "nothing selected: nothing appended");
            media.setCurrentIndex(1);
            Shell.click(tc, edit, "appendButton");
            media.setCurrentIndex(0);
            Shell.click(tc, edit, "appendButton");
            Shell.click(tc, edit, "appendButton");
            compare(edit.playlistFiles, ["Joe's.png", "clip.mp4", "clip.mp4"]);
            mouseClick(Shell.child(tc, edit, "playlistFile0"));
            Shell.click(tc, edit, "downButton");
            compare(edit.playlistFiles, ["clip.mp4", "Joe's.png", "clip.mp4"]);
            Shell.click(tc, edit, "downButton");
            Shell.click(tc, edit, "downButton");
            compare(edit.playlistFiles, ["clip.mp4", "clip.mp4", "Joe's.png"]);
            mouseClick(Shell.child(tc, edit, "playlistFile0"));
            Shell.click(tc, edit, "removeButton");
            compare(edit.playlistFiles, ["clip.mp4", "Joe's.png"]);
            // Nothing moves past the top.
            Shell.click(tc, edit, "upButton");
            compare(edit.playlistFiles, ["clip.mp4", "Joe's.png"]);
            mouseClick(Shell.child(tc, Shell.child(tc, edit, "nameField"), "inputBox"));
            var kb = page("kb2");
            tryCompare(kb, "visible", true);
            for (var i = 0; i < 3; ++i)
                Shell.click(tc, kb, "key_backspace");
            Shell.typeText(tc, kb, "Joe's %2");
            Shell.click(tc, kb, "key_enter");
            testEnv.saveScreenshot(root, "playlist_edit");
            Shell.click(tc, edit, "saveButton");
            tryCompare(p, "x", 0);
            compare(popUp().message, "Saved");
            compare(Shell.child(tc, p, "playlistName1").text, "Joe's %2");
            compare(column("SELECT name FROM playlist WHERE id=?", [one]), ["Joe's %2"]);
            compare(column("SELECT filename FROM playlistFiles WHERE playlist_id=? ORDER BY play_order", [one]),
                    ["clip.mp4", "Joe's.png"]);
            compare(column("SELECT start_time FROM playlist WHERE id=?", [two]), ["12:00"], "row 2 waits for Save");
            Shell.click(tc, p, "cancelButton");
        }

        // Playlists A and B; A is deleted and a new row added on the page,
        // then B (now in A's place) and the new row are edited: each edit
        // stores its own row at once, Cancel in the editor keeps the page's
        // changes, and only Save deletes A.
        function test_editKeepsTheWorkingCopy() {
            var a = addPlaylist("A", "06:00", "08:00", ["a.mp4"]);
            var b = addPlaylist("B", "09:00", "11:00", ["b.mp4"]);
            var p = open();
            Shell.click(tc, p, "addButton");
            Shell.click(tc, p, "trashButton");
            mouseClick(Shell.child(tc, p, "playlistName1"));
            Shell.click(tc, p, "trashButton");
            compare(names(p), ["B", "new playlist"]);

            var edit = editOpen(p, 1);
            edit.mediaFiles = ["clip.mp4"];
            Shell.child(tc, edit, "mediaList").setCurrentIndex(0);
            Shell.click(tc, edit, "appendButton");
            Shell.child(tc, edit, "nameField").text = "B renamed";
            editSave(p, edit);
            compare(popUp().message, "Saved");
            compare(column("SELECT name FROM playlist WHERE id=?", [b]), ["B renamed"]);
            compare(column("SELECT filename FROM playlistFiles WHERE playlist_id=? ORDER BY play_order", [b]),
                    ["b.mp4", "clip.mp4"]);
            compare(column("SELECT name FROM playlist WHERE id=?", [a]), ["A"], "A waits for Save");
            compare(column("SELECT filename FROM playlistFiles WHERE playlist_id=?", [a]), ["a.mp4"]);
            compare(names(p), ["B renamed", "new playlist"]);

            popUp().hideMessage();
            edit = editOpen(p, 1);
            compare(edit.playlistFiles, ["b.mp4", "clip.mp4"]);
            Shell.click(tc, edit, "cancelButton");
            tryCompare(p, "x", 0);
            compare(names(p), ["B renamed", "new playlist"], "Cancel keeps the page's changes");
            compare(column("SELECT name FROM playlist WHERE id=?", [a]), ["A"]);

            // The unsaved new row is stored by its edit, once.
            popUp().hideMessage();
            edit = editOpen(p, 2);
            edit.mediaFiles = ["new.png"];
            Shell.child(tc, edit, "mediaList").setCurrentIndex(0);
            Shell.click(tc, edit, "appendButton");
            editSave(p, edit);
            compare(popUp().message, "Saved");
            compare(names(p), ["B renamed", "new playlist"]);
            var fresh = column("SELECT id FROM playlist WHERE name='new playlist'");
            compare(fresh.length, 1);
            compare(column("SELECT filename FROM playlistFiles WHERE playlist_id=?", [fresh[0]]), ["new.png"]);

            Shell.click(tc, p, "saveButton");
            tryCompare(p, "showMenu", false);
            compare(column("SELECT name FROM playlist ORDER BY id"), ["default", "B renamed", "new playlist"]);
            compare(column("SELECT id FROM playlist WHERE name='new playlist'"), fresh);
            compare(column("SELECT count(*) FROM playlistFiles WHERE playlist_id=?", [a]), ["0"]);
            compare(column("SELECT filename FROM playlistFiles WHERE playlist_id=? ORDER BY play_order", [b]),
                    ["b.mp4", "clip.mp4"]);
        }

        // A save that fails as a whole: the failure shows, the page keeps its
        // working copy as it was (the new row new, the deleted row to
        // delete), and the next Save stores it all.
        function test_failedSaveIsRepeated_data() {
            return [
                { tag: "read-only database", full: false },
                { tag: "full database", full: true }
            ];
        }

        function test_failedSaveIsRepeated(data) {
            var kept = addPlaylist("Kept", "06:00", "08:00", ["k.mp4"]);
            if (data.full)
                fillDatabase(kept);
            var p = open();
            var expected = data.full ? ["default", Shell.child(tc, p, "playlistName1").text, "new playlist"]
                                     : ["default", "new playlist"];
            Shell.click(tc, p, "addButton");
            if (!data.full) {
                Shell.click(tc, p, "trashButton");
                mouseClick(Shell.child(tc, p, "playlistName1"));
                Shell.click(tc, p, "trashButton");
                verify(qenDatabaseHelper.genericQuery("PRAGMA query_only=ON"));
            }
            Shell.click(tc, p, "saveButton");
            verify(popUp().shown);
            compare(popUp().message, "Save failed");
            verify(p.showMenu, "the page stays open");
            popUp().hideMessage();

            writable();
            Shell.click(tc, p, "saveButton");
            tryCompare(p, "showMenu", false);
            compare(popUp().message, "Saved");
            compare(column("SELECT name FROM playlist ORDER BY id"), expected);
            compare(column("SELECT count(*) FROM playlistFiles WHERE filename='k.mp4'"), [data.full ? "1" : "0"]);
        }

        function test_defaultRowEditKeepsName() {
            var p = open();
            Shell.click(tc, p, "playlistEdit0");
            var edit = page("playlistEdit");
            tryCompare(edit, "x", 0);
            verify(!Shell.child(tc, edit, "nameField").visible);
            compare(Shell.child(tc, edit, "nameLabel").text, "default");
            // The media list is the shared video folder's videos and
            // pictures, read again after an import.
            verify(testEnv.writeFile(TIDEWELL_LOCATION_VIDEOS_SHARED + "loop.mp4", 16));
            verify(testEnv.writeFile(TIDEWELL_LOCATION_VIDEOS_SHARED + "notes.txt", 16));
            compare(edit.mediaFiles.length, 0);
            Shell.click(tc, edit, "importButton");
            var importer = null;
            tryVerify(function() { importer = findChild(root, "importerBack"); return importer !== null; }, 3000);
            mouseClick(importer);
            tryVerify(function() { return findChild(root, "importerBack") === null; }, 3000);
            compare(edit.mediaFiles, ["loop.mp4"]);
            Shell.child(tc, edit, "mediaList").setCurrentIndex(0);
            Shell.click(tc, edit, "appendButton");
            Shell.click(tc, edit, "saveButton");
            tryCompare(p, "x", 0);
            compare(column("SELECT name FROM playlist WHERE id=1"), ["default"]);
            compare(column("SELECT filename FROM playlistFiles WHERE playlist_id=1"), ["loop.mp4"]);
            testEnv.removeFile(TIDEWELL_LOCATION_VIDEOS_SHARED + "loop.mp4");
            testEnv.removeFile(TIDEWELL_LOCATION_VIDEOS_SHARED + "notes.txt");
            // Cancel changes nothing.
            Shell.click(tc, p, "playlistEdit0");
            tryCompare(edit, "x", 0);
            Shell.click(tc, edit, "cancelButton");
            tryCompare(p, "x", 0);
            Shell.click(tc, p, "cancelButton");
        }

        // The importer left while it copies a file from a drive: the video
        // player calls the program up, a return to the login, or its own
        // Back. The copy stops, its partial file goes, the importer goes
        // and the program goes on.
        function test_importerLeftWhileCopying_data() {
            return [
                { tag: "video player call-up", way: "videoPlayer" },
                { tag: "exitUI", way: "exitUI" },
                { tag: "importer Back", way: "back" }
            ];
        }

        function test_importerLeftWhileCopying(data) {
            if (!testEnv.drivesAvailable())
                skip(testEnv.whyNoDrives());
            verify(testEnv.mountDrive("USB1", 16 * 1024 * 1024));
            var copied = TIDEWELL_LOCATION_VIDEOS_SHARED + "big.mp4";
            if (data.way === "videoPlayer")
                verify(testEnv.startPeer(["--own", "reelcast"]));
            var left = false;
            // At the copy's first progress the user leaves.
            var leave = function() {
                var message = popUp().message;
                if (during.action !== null || left || message.indexOf("%") < 0 || message.indexOf("( 0% )") >= 0)
                    return;
                during.action = function() {
                    left = importer.copying;
                    if (data.way === "back")
                        mouseClick(findChild(root, "importerBack"));
                    else
                        Shell.forceReturn(tc, root, data.way);
                };
                during.start();
            };
            during.error = "";
            try {
                verify(testEnv.writeFile(MEDIA_DIRECTORY + "/USB1/big.mp4", 12 * 1024 * 1024));
                var p = open();
                var edit = editOpen(p, 0);
                Shell.click(tc, edit, "importButton");
                var importer = null;
                tryVerify(function() { importer = findChild(root, "fileImporter"); return importer !== null; }, 3000);
                waitForRendering(importer);
                mouseClick(Shell.child(tc, importer, "driveEntry_USB1"));
                tryVerify(function() { return findChild(importer, "driveEntry_big.mp4") !== null; });
                mouseClick(findChild(importer, "driveEntry_big.mp4"));
                popUp().messageChanged.connect(leave);
                try {
                    mouseClick(findChild(importer, "importerCopyToLocal"));
                } finally {
                    popUp().messageChanged.disconnect(leave);
                }
                compare(during.error, "");
                verify(left, "left while the copy ran");
                tryVerify(function() { return findChild(root, "fileImporter") === null; }, 3000, "the importer goes");
                verify(!(popUp().shown && popUp().message.indexOf("Copying file, please wait...") === 0),
                       "the copy's progress goes with it");
                verify(!testEnv.fileExists(copied), "no partial file is left");
            } finally {
                during.stop();
                during.action = null;
                testEnv.stopPeer();
                testEnv.removeFile(copied);
                testEnv.unmountDrive("USB1");
                popUp().hideMessage();
                root.exitUI();
            }
        }

        function test_slidersEdgesLabelsAndSpans() {
            addPlaylist("Early", "06:00", "12:00", []);
            set("timeFormat", "12");
            var p = open();
            Shell.click(tc, p, "addButton");
            var s1 = Shell.child(tc, p, "playlistSlider1");
            var s2 = Shell.child(tc, p, "playlistSlider2");
            compare(Shell.child(tc, s2, "timeSliderStartLabel").text, "10:00 am");
            compare(Shell.child(tc, s2, "timeSliderStopLabel").text, "03:00 pm");
            compare(Shell.child(tc, s1, "timeSliderStopLabel").text, "12:00");

            // Row 2: its own span, then the default's and row 1's in the
            // background colour; the default row shows what no row claims.
            compare(s2.timeLinesCount, 3);
            compare(String(s2.timelines[0].color), String(s2.spanColor));
            compare(s2.timelines[0].start, s2.timeToPosition("10:00"));
            compare(s2.timelines[2].start, s2.timeToPosition("06:00"));
            compare(s2.timelines[2].end, s2.timeToPosition("12:00"));
            compare(String(s2.timelines[2].color), String(s2.backgroundColor));
            var s0 = Shell.child(tc, p, "playlistSlider0");
            compare(s0.timeLinesCount, 3);
            compare(s0.timelines[2].start, s0.timeToPosition("10:00"));

            // Handles to the edges; a moved handle redraws the other sliders.
            mousePress(Shell.child(tc, s2, "timeSliderStart"), 5, 5);
            mouseMove(Shell.child(tc, s2, "timeSliderStart"), -s2.width, 5);
            mouseRelease(Shell.child(tc, s2, "timeSliderStart"), -s2.width, 5);
            s2.dragRight(s2.width + 100);
            compare(Shell.child(tc, s2, "timeSliderStartLabel").text, "00:00 am");
            compare(Shell.child(tc, s2, "timeSliderStopLabel").text, "12:00 am");
            compare(s0.timelines[2].end, s0.timeToPosition("24:00"));
            testEnv.saveScreenshot(root, "playlists_sliders");
            Shell.click(tc, p, "saveButton");
            tryCompare(p, "showMenu", false);
            compare(column("SELECT start_time || '-' || end_time FROM playlist WHERE name='new playlist'"),
                    ["00:00-24:00"]);
        }

        // The delay refused: the failure stays shown, the page with it, and
        // the stored delay is what it was.
        function test_refusedDelayKeepsThePage_data() {
            return [
                { tag: "slideShowDelay refused", key: "slideShowDelay" }
            ];
        }

        function test_refusedDelayKeepsThePage(data) {
            var p = open();
            verify(testEnv.refuseWrites(data.key));
            try {
                Shell.child(tc, p, "delaySlider").value = 200;
                Shell.click(tc, p, "saveButton");
                verify(popUp().shown, "the failure is shown");
                compare(popUp().message, "Save failed");
                verify(popUp().fullScreen);
                verify(p.showMenu, "the page stays");
                compare(qenTableDictionary.getDictionaryValue("slideShowDelay"), "15");
            } finally {
                testEnv.allowWrites();
            }
        }

        function test_slideShowDelay() {
            set("slideShowDelay", "181");
            var p = open();
            var label = Shell.child(tc, p, "delayLabel");
            compare(label.text, "1m 0s");
            var slider = Shell.child(tc, p, "delaySlider");
            var cases = [[5, "5s"], [59, "59s"], [60, "1m 0s"], [180, "3m 0s"], [200, "20m 0s"], [360, "180m 0s"]];
            for (var i = 0; i < cases.length; ++i) {
                slider.value = cases[i][0];
                compare(label.text, cases[i][1]);
            }
            Shell.click(tc, p, "saveButton");
            tryCompare(p, "showMenu", false);
            compare(qenTableDictionary.getDictionaryValue("slideShowDelay"), "360");
        }
    }
}
