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
    backControl: backKey

    pageTitle: qenTranslations.lookUp("Flavor Combos") + qenTranslations.languageBinder

    property int wideWidth: 1730
    // The flavour numbers of each flag column, in column order
    readonly property var combinations: [[1], [2], [3], [4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4],
                                         [1, 2, 3], [1, 2, 4], [1, 3, 4], [2, 3, 4], [1, 2, 3, 4]]
    // Names of the left-side flavours in valve order
    property var flavorNames: []
    // The scripts the page waits for: a load from a USB drive and an export
    // to one. While either runs, begun by this showing of the page or an
    // earlier one, neither starts again and Save is off (it would write the
    // rows from before a load over it); the showing that began a load takes
    // no touch until it ended.
    readonly property string loadWork: "flavor combos load"
    readonly property string exportWork: "flavor combos export"
    readonly property bool loadingFile: workRunning(loadWork)
    readonly property bool fileWorkRunning: loadingFile || workRunning(exportWork)
    // How long a script may run before it is stopped, in seconds.
    property int scriptLimitSeconds: 600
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
        if (fileWorkRunning)
            return;
        var drives = qenFileHelper.findMediaDevices();
        if (drives.length === 0) {
            noDrive.show();
            return;
        }
        var job = page.beginWork(exportWork, false);
        var outcome = {};
        try {
            outcome = qenScriptLauncher.programOutcome("console-launch-fullscreen",
                                                       ["./Scripts/flavorComboExport.sh", MEDIA_DIRECTORY + "/" + drives[0]],
                                                       scriptLimitSeconds * 1000);
        } finally {
            page.endWork(job);
        }
        if (outcome.ending === "timedOut")
            console.log("FlavorCombos: the export did not end within " + scriptLimitSeconds + " s and was stopped");
    }

    function chooseFile() {
        openFileChooser(page, {
            localFolder: TIDEWELL_LOCATION_PICTURES_SHARED,
            onlyShowFlavorCombosInMedia: true
        }, loadFile);
    }

    // One load at a time: the launcher and the wait after it let events
    // flow, and a tap that comes meanwhile starts no second one. A load that
    // runs past its limit is stopped. The table shown afterwards is the
    // stored one, on whichever showing of the page is there by then.
    function loadFile(path) {
        if (fileWorkRunning) {
            console.log("FlavorCombos: a script is running; " + path + " is not loaded");
            return;
        }
        var job = page.beginWork(loadWork);
        var timedOut = false;
        var here = false;
        try {
            var outcome = qenScriptLauncher.programOutcome("console-launch-fullscreen", ["./Scripts/flavorComboLoad.sh", path],
                                                           scriptLimitSeconds * 1000);
            timedOut = outcome.ending === "timedOut";
            if (!timedOut)
                qenScriptLauncher.sleep(4);
        } finally {
            here = page.endWork(job);
        }
        if (timedOut) {
            console.log("FlavorCombos: the load did not end within " + scriptLimitSeconds + " s and was stopped");
            if (here)
                msgPopUp.showMessage(qenTranslations.lookUp("Loading from USB did not finish"), 0, true);
        }
        if (page.showMenu)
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

    // Shown again while a script of an earlier showing runs: what runs.
    Text {
        objectName: "workStatus"
        anchors.right: buttons.left
        anchors.rightMargin: 2 * Style.margin
        anchors.verticalCenter: buttons.verticalCenter
        visible: page.fileWorkRunning
        text: qenTranslations.lookUp(page.loadingFile ? "Loading from USB..." : "Exporting to USB...")
              + qenTranslations.languageBinder
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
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
            enabled: !page.fileWorkRunning
            text: qenTranslations.lookUp("Save") + qenTranslations.languageBinder
            onClicked: page.save()
        }

        Widget_Quenco_Button2 {
            objectName: "exportButton"
            textButton: true
            shortButton: true
            enabled: !page.fileWorkRunning
            text: qenTranslations.lookUp("Export\nTo USB") + qenTranslations.languageBinder
            onClicked: page.exportToUsb()
        }

        Widget_Quenco_Button2 {
            objectName: "loadButton"
            textButton: true
            shortButton: true
            enabled: !page.fileWorkRunning
            text: qenTranslations.lookUp("Load\nFrom USB") + qenTranslations.languageBinder
            onClicked: page.chooseFile()
        }

        Widget_Quenco_Button2 {
            id: backKey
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
