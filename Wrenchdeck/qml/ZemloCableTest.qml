import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Cable Test": checks the controller's merchandiser and UI cables. The
// technician starts the test, plugs in the merchandiser cable and then the
// UI cable as the page asks; the program then tests both and the page shows
// the two results, an abort and a time-out. The test can be aborted at every
// step; leaving the page aborts a running test. The test needs no connected
// controller: the cables under test are the controller's own.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Cable Test") + qenTranslations.languageBinder

    readonly property bool hasController: typeof zemloCon !== "undefined" && zemloCon !== null

    // "idle", "starting", "merch", "ui", "testing", "complete"
    property string step: "idle"
    property bool merchResult: false
    property bool uiResult: false
    property bool aborted: false
    property bool timedOut: false
    property bool notStarted: false
    readonly property bool running: step !== "idle" && step !== "complete"

    onShowMenuChanged: if (!showMenu && running) abort()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function start() {
        if (!hasController || running)
            return false;
        merchResult = false;
        uiResult = false;
        aborted = false;
        timedOut = false;
        notStarted = false;
        step = "starting";
        startTimer.restart();
        zemloCon.startCableTest();
        return true;
    }

    // A test that does not report its first step in time did not start (the
    // previous one may still be ending).
    Timer {
        id: startTimer
        interval: 5000
        onTriggered: {
            if (page.step === "starting") {
                page.step = "idle";
                page.notStarted = true;
            }
        }
    }

    function abort() {
        if (!hasController || !running)
            return false;
        zemloCon.abortCableTest();
        return true;
    }

    Connections {
        target: page.hasController ? zemloCon : null
        ignoreUnknownSignals: true
        function onWaitingForMerchCable() { if (page.running) page.step = "merch"; }
        function onWaitingForUiCable() { if (page.running) page.step = "ui"; }
        function onStartingTest() { if (page.running) page.step = "testing"; }
        function onTestComplete(bMerchResult, bUiResult, bAborted, bTimeout) {
            if (!page.running)
                return;
            page.merchResult = bMerchResult;
            page.uiResult = bUiResult;
            page.aborted = bAborted;
            page.timedOut = bTimeout;
            page.step = "complete";
        }
    }

    function instruction() {
        switch (step) {
        case "idle":
            return notStarted ? tr("The cable test did not start, try again.")
                              : tr("Press Start to test the merchandiser and UI cables.");
        case "starting": return tr("Starting the cable test...");
        case "merch": return tr("Plug the merchandiser cable into a USB port now.");
        case "ui": return tr("Plug the UI cable into a USB port now.");
        case "testing": return tr("Testing the cables, please wait...");
        }
        if (aborted)
            return tr("The cable test was aborted.");
        return merchResult && uiResult ? tr("Both cables passed.") : tr("The cable test found a fault.");
    }

    readonly property var steps: [
        ["merch", "1. Plug in the merchandiser cable"],
        ["ui", "2. Plug in the UI cable"],
        ["testing", "3. Test the cables"],
        ["complete", "4. Results"]
    ]

    function stepIndex(name) {
        for (var i = 0; i < steps.length; ++i) {
            if (steps[i][0] === name)
                return i;
        }
        return -1;
    }

    function resultText(ok) {
        if (step !== "complete")
            return "-";
        if (ok)
            return tr("Passed");
        return aborted ? tr("Not tested") : tr("Failed");
    }

    Column {
        id: stepList
        objectName: "stepList"
        x: Style.margin
        y: Style.margin
        spacing: 6

        Repeater {
            model: page.steps
            Rectangle {
                objectName: "step_" + modelData[0]
                readonly property bool current: page.step === modelData[0]
                readonly property bool done: page.stepIndex(page.step) > index
                width: 300
                height: 40
                radius: 6
                color: current ? Style.selectionColor : Style.pageColor
                border.width: 1
                border.color: Style.textDimColor
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: Style.margin
                    verticalAlignment: Text.AlignVCenter
                    text: page.tr(modelData[1]) + qenTranslations.languageBinder
                    color: parent.done || parent.current ? Style.textColor : Style.textDimColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal
                    font.bold: parent.current
                    elide: Text.ElideRight
                }
            }
        }
    }

    // The cables under test are the controller's own, so the test runs
    // without a connected controller; the page says so all the same.
    Text {
        objectName: "notConnectedText"
        x: Style.margin
        y: stepList.y + stepList.height + 2 * Style.margin
        width: 300
        visible: !(page.hasController && zemloCon.isConnected)
        text: page.tr("No controller connected") + qenTranslations.languageBinder
        color: Style.textDimColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        wrapMode: Text.Wrap
    }

    Text {
        id: instructionText
        objectName: "instructionText"
        x: stepList.x + 300 + 2 * Style.margin
        y: Style.margin
        width: page.width - x - Style.margin
        text: page.instruction() + qenTranslations.languageBinder
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeLarge
        font.bold: true
        wrapMode: Text.Wrap
    }

    Column {
        objectName: "results"
        x: instructionText.x
        y: Math.max(instructionText.y + instructionText.height + 2 * Style.margin, 120)
        spacing: 8

        Text {
            objectName: "merchResultText"
            text: page.tr("Merchandiser cable") + ": " + page.resultText(page.merchResult)
                  + qenTranslations.languageBinder
            color: page.step === "complete" && !page.merchResult && !page.aborted ? Style.alertTextColor : Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        Text {
            objectName: "uiResultText"
            text: page.tr("UI cable") + ": " + page.resultText(page.uiResult) + qenTranslations.languageBinder
            color: page.step === "complete" && !page.uiResult && !page.aborted ? Style.alertTextColor : Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        Text {
            objectName: "timeoutText"
            visible: page.step === "complete" && page.timedOut
            text: page.tr("A cable did not answer in time") + qenTranslations.languageBinder
            color: Style.alertTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
        Text {
            objectName: "abortedText"
            visible: page.step === "complete" && page.aborted
            text: page.tr("Aborted") + qenTranslations.languageBinder
            color: Style.alertTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
    }

    Row {
        x: Style.margin
        y: page.height - height - Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "startButton"
            textButton: true
            shortButton: true
            enabled: page.hasController && !page.running
            text: qenTranslations.lookUp("Start") + qenTranslations.languageBinder
            onClicked: page.start()
        }
        Widget_Quenco_Button2 {
            objectName: "abortButton"
            textButton: true
            shortButton: true
            enabled: page.running
            text: qenTranslations.lookUp("Abort") + qenTranslations.languageBinder
            onClicked: page.abort()
        }
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }
}
