import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// Timed draw-capacity test of the valve-board model: 4 s pours through the
// hardware manager, one every pour time plus the rest time of the chosen test
// kind, over a fixed list of syrup valves with their water, until the kind's
// number of pours is reached. Each pour the hardware manager confirms is
// listed with its time of day; one it does not confirm stops the test.
// The test runs only while the page is open: "Stop", "Back" and any other
// way the page closes (the root page's return to the login) end it. While it
// runs it is running work of the program (the idle services wait for it)
// and Start is off: a second start would wipe its record and pour inside its
// rest.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Draw Capacity") + qenTranslations.languageBinder

    // Pour time per pour, in seconds; the hardware manager takes tenths.
    readonly property int pourSeconds: 4
    // The test kinds: name, rest time in seconds and number of pours; "ce"
    // marks the kind that pours both sides at each place.
    readonly property var kinds: [
        { name: "Korvel SM-PR-5380", rest: 26, pours: 152, ce: false },
        { name: "Pembra PC-MF-03A", rest: 11, pours: 90, ce: false },
        { name: "CE", rest: 11, pours: 961, ce: true }
    ]
    property int kindIndex: 0
    readonly property var kind: kinds[kindIndex]
    readonly property bool running: pourTimer.running

    // The valves of the chosen kind: [{ mask, left, right }] with the label
    // of the entry on each side
    property var valveList: []
    property int pourCount: 0
    property int place: 0
    property int side: MFV_LEFT
    property bool nextSpecial: true
    property var history: []
    // The running test's job (beginWork), null while none runs.
    property var job: null

    onShowMenuChanged: if (showMenu) valveList = buildValveList(kindIndex)
    // Closed by the root page too (a return to the login): no pour after it.
    // The history stays for the next time the page shows.
    onClosing: pourTimer.stop()
    onKindIndexChanged: valveList = buildValveList(kindIndex)

    // The valves of a water line, 0 when it has no mapping.
    function waterMask(name) {
        var value = parseInt(qenDatabaseHelper.genericGetColumn("SELECT valves FROM waterMapping WHERE name=?", [name]), 10);
        return isNaN(value) ? 0 : value;
    }

    function buildValveList(index) {
        var plain = waterMask("PW");
        var carbonated = waterMask("CW");
        var list = [];
        if (kinds[index].ce) {
            var s1 = { mask: 256 + carbonated, left: "S1, CW1, CW2", right: "S8, CW3, CW4" };
            var s2 = { mask: 512 + carbonated, left: "S2, CW1, CW2", right: "S9, CW3, CW4" };
            list = [s1, s2, s1, s2, s1, { mask: 512 + plain, left: "S2, PW1, PW2", right: "S9, PW3, PW4" }];
        } else {
            for (var i = 0; i < 7; ++i)
                list.push({ mask: (256 << i) + carbonated,
                            left: "S" + (i + 1) + ", CW1, CW2", right: "S" + (i + 8) + ", CW3, CW4" });
            for (var j = 0; j < 3; ++j)
                list.push({ mask: (32768 << j) + plain,
                            left: "A" + (j + 1) + ", PW1, PW2", right: "A" + (j + 4) + ", PW3, PW4" });
        }
        return list;
    }

    function twoDigits(n) {
        return n < 10 ? "0" + n : String(n);
    }

    // Pours sent and not answered yet: their rows, by the call's number.
    property var pending: ({})

    // The pour goes out at once; its row is listed once the hardware
    // manager has confirmed it (pourAnswered).
    function pourAt(entry, pourSide) {
        ++pourCount;
        var now = new Date();
        var row = [String(pourCount), pourSide === MFV_LEFT ? entry.left : entry.right,
                   String(pourSeconds), String(kind.rest),
                   twoDigits(now.getHours()) + ":" + twoDigits(now.getMinutes()) + ":" + twoDigits(now.getSeconds())];
        pending[event.startPour(pourSeconds * 10, entry.mask, pourSide)] = row;
    }

    // A confirmed pour is listed; an unconfirmed one stops the test and
    // says so.
    function pourAnswered(id, confirmed) {
        var row = pending[id];
        if (row === undefined)
            return;
        delete pending[id];
        if (confirmed) {
            var rows = history.slice();
            rows.push(row);
            history = rows;
            historyTable.moveToIndex(rows.length - 1);
            return;
        }
        console.log("Draw capacity test: pour " + row[0] + " not confirmed, test stopped");
        pourTimer.stop();
        if (showMenu)
            msgPopUp.showMessage(qenTranslations.lookUp("Pour failed: not confirmed by the hardware manager"), 0, true);
    }

    Connections {
        target: event
        function onPourAnswered(id, confirmed) {
            page.pourAnswered(id, confirmed);
        }
    }

    // One pour of the test; the timer calls it on every tick.
    function nextPour() {
        if (valveList.length === 0)
            return;
        if (kind.ce) {
            // odd pours on the left, even ones on the right, both at one place
            var pourSide = (pourCount + 1) % 2 === 1 ? MFV_LEFT : MFV_RIGHT;
            pourAt(valveList[place], pourSide);
            if (pourSide === MFV_RIGHT)
                place = (place + 1) % valveList.length;
        } else if (nextSpecial) {
            // the first entry of the left side between every two list pours
            nextSpecial = false;
            pourAt(valveList[0], MFV_LEFT);
            if (side === MFV_LEFT && place === 0)
                place = 1;
        } else {
            nextSpecial = true;
            pourAt(valveList[place], side);
            ++place;
            if (place >= valveList.length) {
                side = side === MFV_LEFT ? MFV_RIGHT : MFV_LEFT;
                place = 0;
            }
        }
        if (pourCount >= kind.pours)
            pourTimer.stop();
    }

    function start() {
        if (running) {
            console.log("Draw capacity test already running: not started again");
            return;
        }
        valveList = buildValveList(kindIndex);
        pourCount = 0;
        place = 0;
        side = MFV_LEFT;
        nextSpecial = true;
        history = [];
        pending = {};
        nextPour();
        if (pourCount < kind.pours)
            pourTimer.start();
    }

    function stop() {
        pourTimer.stop();
    }

    function back() {
        pourTimer.stop();
        exitMenu();
    }

    Timer {
        id: pourTimer
        objectName: "pourTimer"
        interval: (page.pourSeconds + page.kind.rest) * 1000
        repeat: true
        onTriggered: page.nextPour()
        onRunningChanged: {
            if (running && page.job === null) {
                page.job = page.beginWork("draw capacity test", false);
            } else if (!running && page.job !== null) {
                page.endWork(page.job);
                page.job = null;
            }
        }
    }

    ButtonGroup { id: kindGroup }

    Widget_Container2 {
        id: kindBox
        x: Style.margin
        y: Style.margin
        width: 300
        height: 170
        title: qenTranslations.lookUp("Test") + qenTranslations.languageBinder

        Column {
            x: Style.margin
            spacing: Style.smallMargin

            Repeater {
                model: page.kinds

                Widget_RadioButton {
                    objectName: "kind_" + index
                    ButtonGroup.group: kindGroup
                    enabled: !page.running
                    checked: index === page.kindIndex
                    radioButtonText: modelData.name
                    onClicked: page.kindIndex = index
                }
            }
        }
    }

    Widget_Table {
        id: historyTable
        objectName: "historyTable"
        x: kindBox.x + kindBox.width + 2 * Style.margin
        y: Style.margin
        height: page.height - buttons.height - 3 * Style.margin
        tableColumns: [[qenTranslations.lookUp("drink#") + qenTranslations.languageBinder, 90, "center"],
                       [qenTranslations.lookUp("valves") + qenTranslations.languageBinder, 180, "left"],
                       [qenTranslations.lookUp("pour duration") + qenTranslations.languageBinder, 130, "center"],
                       [qenTranslations.lookUp("rest duration") + qenTranslations.languageBinder, 130, "center"],
                       [qenTranslations.lookUp("time stamp") + qenTranslations.languageBinder, 120, "center"]]
        tableData: page.history
    }

    Row {
        id: buttons
        x: page.width - width - Style.margin
        y: page.height - height - Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "startButton"
            textButton: true
            shortButton: true
            enabled: !page.running
            text: qenTranslations.lookUp("Start") + qenTranslations.languageBinder
            onClicked: page.start()
        }

        Widget_Quenco_Button2 {
            objectName: "stopButton"
            textButton: true
            shortButton: true
            text: qenTranslations.lookUp("Stop") + qenTranslations.languageBinder
            onClicked: page.stop()
        }

        Widget_Quenco_Button2 {
            objectName: "backButton"
            textButton: true
            shortButton: true
            text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
            onClicked: page.back()
        }
    }
}
