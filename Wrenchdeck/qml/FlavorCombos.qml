import QtQuick 2.15
import MyLibrary 2.0
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// Allowed flavour combinations of the valve-board model: one row per brand
// (left-side brands, then right-side brands, carbonated and plain waters)
// with a TRUE/FALSE flag per combination of the left-side flavours 1 to 4. A
// touch on a flag flips it; "Save" replaces the table flavorCombos by the
// rows shown, as a whole or not at all. The rows can be exported to a USB
// drive and loaded from one by the scripts of the installed version.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Flavor Combos") + qenTranslations.languageBinder

    property int wideWidth: 1730
    // The flavour numbers of each flag column, in column order
    readonly property var combinations: [[1], [2], [3], [4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4],
                                         [1, 2, 3], [1, 2, 4], [1, 3, 4], [2, 3, 4], [1, 2, 3, 4]]
    // Names of the left-side flavours in valve order
    property var flavorNames: []
    // True while a file from a USB drive is being loaded.
    property bool loadingFile: false
    // Nothing on the page acts while a load runs (a Save would write the
    // rows from before the load over it).
    working: loadingFile
    readonly property var rows: combos.data === undefined ? [] : combos.data

    onShowMenuChanged: {
        if (showMenu) {
            resizeFrame(wideWidth, 0);
            load();
        }
    }

    TableModel {
        id: combos
    }

    // Names of column 0 of a statement's rows, appended to `names` unless
    // already there.
    function addNames(names, sql) {
        var list = qenDatabaseHelper.genericGetColumnList(sql);
        for (var i = 0; i < list.length; ++i) {
            var name = String(list[i]);
            if (names.indexOf(name) < 0)
                names.push(name);
        }
    }

    function rowNames() {
        var names = [];
        addNames(names, "SELECT name FROM syrups WHERE type='brand' AND leftValves!='' ORDER BY leftValves ASC");
        addNames(names, "SELECT name FROM syrups WHERE type='brand' AND rightValves!='' ORDER BY rightValves ASC");
        addNames(names, "SELECT name FROM syrups WHERE type='water' AND rightValves!='' and waterValves='CW'  order by rightValves asc");
        addNames(names, "SELECT name FROM syrups WHERE type='water' AND rightValves!='' and waterValves='PW'  order by rightValves asc");
        return names;
    }

    // The stored row of a name without its id: the name and the fifteen
    // flags; a name without a row may be poured with every combination.
    function comboRow(name) {
        var list = qenDatabaseHelper.getRowAsList("flavorCombos", "syrup", name);
        if (list.length > 1) {
            var count = Number(list[list.length - 1]);
            var row = list.slice(1, count);
            if (row.length === combinations.length + 1)
                return row;
        }
        var fresh = [name];
        for (var i = 0; i < combinations.length; ++i)
            fresh.push("TRUE");
        return fresh;
    }

    function load() {
        var flavors = qenDatabaseHelper.genericGetColumnList(
            "SELECT name FROM syrups WHERE type='flavor' AND leftValves!='' ORDER BY leftValves ASC");
        var names = [];
        for (var f = 0; f < flavors.length; ++f)
            names.push(String(flavors[f]));
        flavorNames = names;

        var data = [];
        var rowList = rowNames();
        for (var r = 0; r < rowList.length; ++r)
            data.push(comboRow(rowList[r]));
        combos.setData(data);
    }

    // Header of a flag column: the flavour names joined by "/" (a line break
    // after the second "/" of three or four), or the generic label when one
    // of the flavours does not exist.
    function combinationHeader(numbers) {
        var names = [];
        var generic = [];
        for (var i = 0; i < numbers.length; ++i) {
            generic.push("F" + numbers[i]);
            if (numbers[i] <= flavorNames.length)
                names.push(flavorNames[numbers[i] - 1]);
        }
        if (names.length < numbers.length)
            return generic.join("/");
        if (names.length < 3)
            return names.join("/");
        return names[0] + "/" + names[1] + "/\n" + names.slice(2).join("/");
    }

    function columns() {
        var list = [[qenTranslations.lookUp("Brand") + qenTranslations.languageBinder, 250, "left"]];
        for (var i = 0; i < combinations.length; ++i)
            list.push([combinationHeader(combinations[i]), combinations[i].length === 1 ? 50 : 110, "center", 11]);
        return list;
    }

    function flip(column, row) {
        if (column < 1 || row < 0 || row >= rows.length)
            return;
        var data = [];
        for (var r = 0; r < rows.length; ++r)
            data.push(rows[r].slice());
        data[row][column] = data[row][column] === "TRUE" ? "FALSE" : "TRUE";
        combos.setData(data);
    }

    function save() {
        if (page.stored(qenTableFlavorCombos.saveCombos(rows), qenTranslations.lookUp("save failed")))
            msgPopUp.showMessage(qenTranslations.lookUp("save successful"));
    }

    function exportToUsb() {
        var drives = qenFileHelper.findMediaDevices();
        if (drives.length === 0) {
            noDrive.show();
            return;
        }
        qenScriptLauncher.launchProgram("console-launch-fullscreen",
                                        ["./Scripts/flavorComboExport.sh", MEDIA_DIRECTORY + "/" + drives[0]]);
    }

    function chooseFile() {
        openFileChooser(page, {
            localFolder: TIDEWELL_LOCATION_PICTURES_SHARED,
            onlyShowFlavorCombosInMedia: true
        }, loadFile);
    }

    // One load at a time: the launcher and the wait after it let events
    // flow, and a tap that comes meanwhile starts no second one.
    function loadFile(path) {
        if (loadingFile) {
            console.log("FlavorCombos: a load is running; " + path + " is not loaded");
            return;
        }
        loadingFile = true;
        qenScriptLauncher.launchProgram("console-launch-fullscreen", ["./Scripts/flavorComboLoad.sh", path]);
        qenScriptLauncher.sleep(4);
        loadingFile = false;
        load();
    }

    function back() {
        // setData with no rows clears the model and tells the table
        combos.setData([]);
        exitMenu();
    }

    Widget_Table {
        id: table
        objectName: "comboTable"
        x: Style.margin
        y: Style.margin
        height: page.height - buttons.height - 3 * Style.margin
        headRowHeight: 50
        rowHeight: 32
        tableColumns: page.columns()
        tableData: page.rows
        onCellClicked: page.flip(column, row)
    }

    Row {
        id: buttons
        x: page.width - width - Style.margin
        y: page.height - height - Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "saveButton"
            textButton: true
            shortButton: true
            text: qenTranslations.lookUp("Save") + qenTranslations.languageBinder
            onClicked: page.save()
        }

        Widget_Quenco_Button2 {
            objectName: "exportButton"
            textButton: true
            shortButton: true
            text: qenTranslations.lookUp("Export\nTo USB") + qenTranslations.languageBinder
            onClicked: page.exportToUsb()
        }

        Widget_Quenco_Button2 {
            objectName: "loadButton"
            textButton: true
            shortButton: true
            text: qenTranslations.lookUp("Load\nFrom USB") + qenTranslations.languageBinder
            onClicked: page.chooseFile()
        }

        Widget_Quenco_Button2 {
            objectName: "backButton"
            textButton: true
            shortButton: true
            text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
            onClicked: page.back()
        }
    }

    Widget_ConfirmationDialog {
        id: noDrive
        objectName: "noDrive"
        label: qenTranslations.lookUp("Please insert a USB memory stick and try again.") + qenTranslations.languageBinder
        yesButtonText: qenTranslations.lookUp("Ok") + qenTranslations.languageBinder
        noButtonVisible: false
    }
}
