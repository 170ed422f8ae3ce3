import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Media Playlist": the video player's playlists (at most five, the default
// one first and apart) with their hours of the day, and the slide-show
// delay. The page edits a working copy and writes it back with "Save"; an
// edit made on the Playlist Edit page is stored at once for its row alone,
// while the page's other changes wait for "Save". The working copy is read
// when the page is opened from the menu, not when it shows again after the
// Playlist Edit page. Names and file names reach the statements as bound
// values.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Media Playlist") + qenTranslations.languageBinder

    // Separator of the file names packed into one text.
    readonly property string fileSeparator: "{::}"
    readonly property int maxRows: 5
    // Stored rows the user deleted: [{id, name, start, stop}].
    property var deleteList: []
    // Bumped whenever the sliders must be drawn again.
    property int paintCount: 0

    onMenuActivated: load()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function load() {
        rows.clear();
        deleteList = [];
        trashButton.checked = false;
        var list = qenDatabaseHelper.genericGetMapList("SELECT id, name, start_time, end_time FROM playlist ORDER by id");
        for (var i = 0; i < list.length; ++i) {
            var r = list[i];
            var files = qenDatabaseHelper.genericGetColumnList(
                "SELECT filename FROM playlistFiles WHERE playlist_id=? ORDER BY play_order ASC", [r[0]]);
            rows.append({ rowId: Number(r[0]), name: String(r[1]), start: String(r[2]), stop: String(r[3]),
                          files: files.join(fileSeparator), isNew: false });
        }
        delaySlider.value = Number(qenTableDictionary.getDictionaryValue("slideShowDelay"));
        repaint();
    }

    function repaint() {
        paintCount = paintCount + 1;
    }

    // The slide-show delay's label: up to 180 seconds, above that minutes.
    function delayText(v) {
        var seconds = v <= 180 ? v : (v - 180) * 60;
        if (seconds < 60)
            return seconds + "s";
        return Math.floor(seconds / 60) + "m " + (seconds % 60) + "s";
    }

    // A row's slider: its own span, then the earlier rows' spans in the
    // background colour; the default row's slider shows what no row claims.
    function paintSlider(slider, index) {
        slider.timelines = [];
        var k = 0;
        if (index > 0) {
            var own = rows.get(index);
            slider.timelineUpdate(k++, slider.timeToPosition(own.start), slider.timeToPosition(own.stop),
                                  slider.spanColor);
        }
        var last = index > 0 ? index : rows.count;
        for (var i = 0; i < last && k < slider.maxtimelines; ++i) {
            var r = rows.get(i);
            slider.mark(k++, r.start, r.stop);
        }
        slider.timeLinesCount = k;
    }

    function addRow() {
        if (rows.count >= maxRows)
            return;
        rows.append({ rowId: 0, name: "new playlist", start: "10:00", stop: "15:00", files: "", isNew: true });
        repaint();
    }

    function deleteRow(index) {
        if (index <= 0 || index >= rows.count)
            return;
        var r = rows.get(index);
        if (!r.isNew) {
            var list = deleteList.slice();
            list.push({ id: r.rowId, name: r.name, start: r.start, stop: r.stop });
            deleteList = list;
        }
        rows.remove(index);
        repaint();
    }

    function setTimes(index, start, stop) {
        if (start !== undefined)
            rows.setProperty(index, "start", start);
        if (stop !== undefined)
            rows.setProperty(index, "stop", stop);
        repaint();
    }

    // One statement, counted in `tally`; true when it succeeded.
    function run(tally, sql, values) {
        if (tally.lost)
            return false;
        console.log("playlist save:", sql, JSON.stringify(values));
        tally.attempts++;
        if (qenDatabaseHelper.genericQuery(sql, values)) {
            tally.successes++;
            return true;
        }
        // After a full disk or an I/O error SQLite may have rolled the
        // whole transaction back, and with it the save's mark: then what
        // ran is undone and what follows would be stored piecemeal, so the
        // save stops.
        if (!qenDatabaseHelper.genericQuery("RELEASE playlist_save")
                || !qenDatabaseHelper.genericQuery("SAVEPOINT playlist_save")) {
            console.log("playlist save: the transaction was rolled back, the save stops");
            tally.lost = true;
        }
        return false;
    }

    function saveRowTo(tally, index) {
        var r = rows.get(index);
        var id = r.rowId;
        if (r.isNew) {
            // The row takes its id only once the insert is committed.
            if (!run(tally, "INSERT INTO playlist VALUES(null, ?, ?, ?, 'true', 'true', 'true', 'true', 'true', 'true', 'true', 0)",
                     [r.name, r.start, r.stop]))
                return;
            id = Number(qenDatabaseHelper.genericGetColumn("SELECT id FROM playlist WHERE name=? ORDER BY id DESC", [r.name]));
            tally.onCommit.push(function() {
                rows.setProperty(index, "isNew", false);
                rows.setProperty(index, "rowId", id);
            });
        } else {
            run(tally, "UPDATE playlist SET name=?, start_time=?, end_time=? WHERE id=?", [r.name, r.start, r.stop, id]);
        }
        run(tally, "DELETE FROM playlistFiles WHERE playlist_id=?", [id]);
        var files = r.files === "" ? [] : r.files.split(fileSeparator);
        for (var j = 0; j < files.length; ++j)
            run(tally, "INSERT INTO playlistFiles VALUES(null, ?, ?, ?)", [id, files[j], j]);
    }

    // The statements of one save share a transaction, so that the file is
    // synced once, not once per statement. A failing statement undoes only
    // itself: what ran before and after it is committed all the same. The
    // working copy learns new ids and forgets deleted rows only once the
    // commit succeeded, so that a failed save is repeated whole by the next.
    function beginSave() {
        var open = qenDatabaseHelper.genericQuery("BEGIN IMMEDIATE")
                && qenDatabaseHelper.genericQuery("SAVEPOINT playlist_save");
        return { attempts: open ? 0 : 1, successes: 0, lost: !open, onCommit: [] };
    }

    function finishSave(tally) {
        var committed = false;
        if (!tally.lost) {
            qenDatabaseHelper.genericQuery("DELETE FROM playlistFilesExtInfo");
            committed = qenDatabaseHelper.genericQuery("COMMIT");
        }
        if (committed) {
            for (var i = 0; i < tally.onCommit.length; ++i)
                tally.onCommit[i]();
        } else {
            qenDatabaseHelper.genericQuery("ROLLBACK");
        }
        if (committed && tally.successes === tally.attempts) {
            msgPopUp.showMessage(tr("Saved"));
            return 1;
        }
        msgPopUp.showMessage(tr("Save failed"), 0, true);
        return 0;
    }

    function saveAll() {
        var tally = beginSave();
        var kept = [];
        for (var d = 0; d < deleteList.length; ++d) {
            var gone = run(tally, "DELETE FROM playlist WHERE id=?", [deleteList[d].id]);
            if (!(run(tally, "DELETE FROM playlistFiles WHERE playlist_id=?", [deleteList[d].id]) && gone))
                kept.push(deleteList[d]);
        }
        tally.onCommit.push(function() { deleteList = kept; });
        for (var i = 0; i < rows.count; ++i)
            saveRowTo(tally, i);
        return finishSave(tally);
    }

    function saveRow(index) {
        var tally = beginSave();
        saveRowTo(tally, index);
        return finishSave(tally);
    }

    function save() {
        if (!page.stored(qenTableDictionary.setDictionaryValue("slideShowDelay", String(delaySlider.value))))
            return;
        if (saveAll() === 1)
            page.exitMenu();
    }

    function openEdit(index) {
        var r = rows.get(index);
        playlistEdit.openEdit(index, r.name, r.files === "" ? [] : r.files.split(fileSeparator), index === 0);
        playlistEdit.showAsChild(page);
    }

    // From the Playlist Edit page's Save: the row takes name and files and
    // is stored at once.
    function editComplete(place, name, files) {
        if (place < 0 || place >= rows.count)
            return;
        if (place > 0)
            rows.setProperty(place, "name", name);
        rows.setProperty(place, "files", files.join(fileSeparator));
        saveRow(place);
    }

    ListModel {
        id: rows
    }

    Column {
        id: table
        x: Style.margin
        y: Style.margin
        width: parent.width - 2 * Style.margin - 130
        spacing: 6

        Repeater {
            model: rows
            delegate: Rectangle {
                id: rowItem
                objectName: "playlistRow" + index
                width: table.width
                height: 66
                radius: 4
                color: index === 0 ? Style.pageColor : "transparent"
                border.color: Style.menuBorderColor

                Text {
                    id: nameText
                    objectName: "playlistName" + index
                    x: 8
                    width: 180
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: index === 0 ? qenTranslations.lookUp("default") + qenTranslations.languageBinder
                                      : (model.name === undefined ? "" : model.name)
                    color: Style.textColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal

                    MouseArea {
                        objectName: "playlistNameArea" + index
                        anchors.fill: parent
                        enabled: index > 0 && trashButton.checked
                        onClicked: page.deleteRow(index)
                    }
                }

                Widget_TimeSlider {
                    id: slider
                    objectName: "playlistSlider" + index
                    x: 196
                    y: 4
                    width: rowItem.width - 196 - 90
                    disablePointers: index === 0
                    defaultSlider: index === 0

                    property int painted: page.paintCount
                    onPaintedChanged: page.paintSlider(slider, index)
                    onWidthChanged: page.paintSlider(slider, index)
                    Component.onCompleted: {
                        setHandlerLeftTime(model.start);
                        setHandlerRightTime(model.stop);
                        page.paintSlider(slider, index);
                    }
                    onHandlerLeftTimeHasChanged: page.setTimes(index, time, undefined)
                    onHandlerRightTimeHasChanged: page.setTimes(index, undefined, time)
                }

                Widget_Quenco_Button2 {
                    objectName: "playlistEdit" + index
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    smallButton: true
                    text: qenTranslations.lookUp("Edit") + qenTranslations.languageBinder
                    onClicked: page.openEdit(index)
                }
            }
        }
    }

    Column {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "addButton"
            shortButton: true
            enabled: rows.count <= page.maxRows - 1
            text: qenTranslations.lookUp("Add") + qenTranslations.languageBinder
            onClicked: page.addRow()
        }
        Widget_Trash_Button {
            id: trashButton
            objectName: "trashButton"
        }
    }

    Row {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qenTranslations.lookUp("Slide Show Delay") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
        Slider {
            id: delaySlider
            objectName: "delaySlider"
            anchors.verticalCenter: parent.verticalCenter
            width: 360
            from: 5
            to: 360
            stepSize: 1
            snapMode: Slider.SnapAlways
        }
        Text {
            objectName: "delayLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: page.delayText(Math.round(delaySlider.value))
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "saveButton"
            shortButton: true
            text: qenTranslations.lookUp("Save") + qenTranslations.languageBinder
            onClicked: page.save()
        }
        Widget_Quenco_Button2 {
            objectName: "cancelButton"
            shortButton: true
            text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
    }
}
