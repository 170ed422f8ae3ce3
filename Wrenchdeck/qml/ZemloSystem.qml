import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/zemlo.js" as Zemlo

// "Controller System": the barrel functions of the controller for each
// barrel (on/off, defrost, spin, purge, fill, brix, motor calibration), the
// reset of the active errors and the resynchronisation of the controller
// data, with the ways to the status and configuration pages.
//
// One request runs at a time: while it runs the page shows it as pending and
// refuses another; the controller API's requestFinished with the request's
// own number ends it with its result (other pages' requests may end
// meanwhile). A request that gets no answer in requestLimitMs counts as
// failed. A function that the board toggles with one key is sent only when
// the barrel is not already as asked. Without a connected controller every
// control is disabled.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Controller System") + qenTranslations.languageBinder

    readonly property bool hasController: typeof zemloCon !== "undefined" && zemloCon !== null
    readonly property bool connected: hasController && zemloCon.isConnected
    readonly property int numBarrels: Math.max(0, Math.min(4, systemConfig.numBarrels))
    readonly property var functions: Zemlo.barrelFunctions

    // The running request's description ("" when none), the result of the
    // last one and whether it succeeded.
    property string pending: ""
    // The number of the running request (zemloCon's requestFinished).
    property int requestNumber: 0
    property string resultText: ""
    property bool resultOk: true
    property int requestLimitMs: 90000
    // The barrel states from the controller, for the state row.
    property var barrelStates: []

    onShowMenuChanged: if (showMenu) refreshStates()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function refreshStates() {
        var state = hasController ? zemloCon.getState() : [];
        barrelStates = state.length > 1 ? state.slice(1) : [];
    }

    // Whether a request may start now; says why not.
    function mayStart() {
        if (pending !== "") {
            resultOk = false;
            resultText = tr("Wait for the running request to finish");
            return false;
        }
        if (!connected) {
            resultOk = false;
            resultText = tr("No controller connected");
            return false;
        }
        return true;
    }

    // Starts a request unless one is running; false when refused. call
    // sends it and gives its number.
    function startRequest(description, call) {
        if (!mayStart())
            return false;
        pending = description;
        resultText = "";
        requestTimer.restart();
        requestNumber = call();
        return true;
    }

    // barrel: 0 for the first barrel.
    function barrelFunction(f, barrel, on) {
        if (f < 0 || f >= functions.length || barrel < 0 || barrel >= numBarrels)
            return false;
        var fn = functions[f];
        var description = tr("Barrel") + " " + (barrel + 1) + ": " + tr(fn.name) + " " + tr(on ? fn.on : fn.off);
        if (fn.states !== undefined) {
            // The board's key toggles the function: pressed on a barrel that
            // is already as asked, it would do the opposite.
            if (!mayStart())
                return false;
            refreshStates();
            if (barrelStates.length <= barrel) {
                resultOk = false;
                resultText = description + " - " + tr("The barrel's state is not known");
                return false;
            }
            if ((fn.states.indexOf(barrelStates[barrel]) >= 0) === on) {
                resultOk = true;
                resultText = description + " - " + tr(on ? "Already on" : "Already off");
                console.log("Controller System: " + resultText);
                return false;
            }
        }
        return startRequest(description, function () { return zemloCon[fn.method](barrel, on); });
    }

    function resetErrors() {
        return startRequest(tr("Reset Errors"), function () { return zemloCon.resetErrors(); });
    }

    function finish(ok, text) {
        requestTimer.stop();
        resultOk = ok;
        resultText = pending + " - " + text;
        console.log("Controller System: " + resultText);
        pending = "";
        requestNumber = 0;
        refreshStates();
    }

    function resync() {
        if (!hasController)
            return;
        zemloCon.resync();
        resultOk = true;
        resultText = tr("Controller data is read again");
    }

    function openSubPage(sub) {
        if (sub)
            sub.showAsChild(page);
    }

    Timer {
        id: requestTimer
        interval: page.requestLimitMs
        onTriggered: if (page.pending !== "") page.finish(false, page.tr("No answer"))
    }

    Connections {
        target: page.hasController ? zemloCon : null
        ignoreUnknownSignals: true
        function onRequestFinished(nRequest, bSuccess) {
            if (page.pending !== "" && nRequest === page.requestNumber)
                page.finish(bSuccess, bSuccess ? page.tr("Done") : page.tr("Failed"));
        }
        function onStateChanged() { page.refreshStates(); }
        function onIsConnectedChanged() {
            if (!zemloCon.isConnected && page.pending !== "")
                page.finish(false, page.tr("Controller disconnected"));
        }
    }

    readonly property int labelWidth: 170
    readonly property int cellWidth: numBarrels > 0
                                     ? Math.min(190, Math.floor((width - 2 * Style.margin - labelWidth) / numBarrels))
                                     : 0
    readonly property int rowHeight: 42

    Column {
        id: grid
        objectName: "functionGrid"
        x: Style.margin
        y: Style.margin
        spacing: 4

        // Header: barrel numbers and their states.
        Row {
            height: 36
            Text {
                width: page.labelWidth
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: page.tr("Barrel") + qenTranslations.languageBinder
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
                font.bold: true
            }
            Repeater {
                model: page.numBarrels
                Text {
                    objectName: "barrelHeader_" + index
                    width: page.cellWidth
                    height: parent.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: (index + 1) + (page.barrelStates.length > index
                          ? " - " + page.tr(Zemlo.barrelStateName(page.barrelStates[index])) : "")
                          + qenTranslations.languageBinder
                    color: Style.textColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeSmall
                    font.bold: true
                    elide: Text.ElideRight
                }
            }
        }

        Repeater {
            model: page.functions.length
            Row {
                id: functionRow
                property int fn: index
                height: page.rowHeight
                Text {
                    width: page.labelWidth
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: page.tr(page.functions[functionRow.fn].name) + qenTranslations.languageBinder
                    color: Style.textColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: page.numBarrels
                    Item {
                        width: page.cellWidth
                        height: page.rowHeight
                        property int barrel: index
                        Row {
                            anchors.centerIn: parent
                            spacing: 4
                            Widget_Quenco_Button2 {
                                objectName: "fn_" + functionRow.fn + "_" + barrel + "_on"
                                textButton: true
                                width: Math.min(80, (page.cellWidth - 12) / 2)
                                height: page.rowHeight - 4
                                fontSize: Style.fontSizeSmall
                                enabled: page.connected && page.pending === ""
                                text: page.tr(page.functions[functionRow.fn].on) + qenTranslations.languageBinder
                                onClicked: page.barrelFunction(functionRow.fn, barrel, true)
                            }
                            Widget_Quenco_Button2 {
                                objectName: "fn_" + functionRow.fn + "_" + barrel + "_off"
                                textButton: true
                                width: Math.min(80, (page.cellWidth - 12) / 2)
                                height: page.rowHeight - 4
                                fontSize: Style.fontSizeSmall
                                enabled: page.connected && page.pending === ""
                                text: page.tr(page.functions[functionRow.fn].off) + qenTranslations.languageBinder
                                onClicked: page.barrelFunction(functionRow.fn, barrel, false)
                            }
                        }
                    }
                }
            }
        }
    }

    // The request line: pending, the last result, or why nothing can run.
    Text {
        id: requestText
        objectName: "requestText"
        x: Style.margin
        y: buttons.y - height - 4
        width: page.width - 2 * Style.margin
        text: (!page.connected ? page.tr("No controller connected")
              : page.pending !== "" ? page.pending + " - " + page.tr("Pending...")
              : page.resultText) + qenTranslations.languageBinder
        color: (!page.connected || (!page.resultOk && page.pending === "")) ? Style.alertTextColor : Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        elide: Text.ElideRight
    }

    Row {
        id: buttons
        x: Style.margin
        y: page.height - height - Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "resetErrorsButton"
            textButton: true
            shortButton: true
            width: 136
            enabled: page.connected && page.pending === ""
            text: qenTranslations.lookUp("Reset Errors") + qenTranslations.languageBinder
            onClicked: page.resetErrors()
        }
        Widget_Quenco_Button2 {
            objectName: "resyncButton"
            textButton: true
            shortButton: true
            width: 136
            enabled: page.connected && page.pending === ""
            text: qenTranslations.lookUp("Resync") + qenTranslations.languageBinder
            onClicked: page.resync()
        }
        Widget_Quenco_Button2 {
            objectName: "statusButton"
            textButton: true
            shortButton: true
            width: 136
            enabled: page.parentMenu !== null && page.parentMenu.zemloSystemStatus !== undefined
                     && page.parentMenu.zemloSystemStatus !== null
            text: qenTranslations.lookUp("System Status") + qenTranslations.languageBinder
            onClicked: page.openSubPage(page.parentMenu.zemloSystemStatus)
        }
        Widget_Quenco_Button2 {
            objectName: "configButton"
            textButton: true
            shortButton: true
            width: 136
            enabled: page.parentMenu !== null && page.parentMenu.zemloConfig !== undefined
                     && page.parentMenu.zemloConfig !== null
            text: qenTranslations.lookUp("Configuration") + qenTranslations.languageBinder
            onClicked: page.openSubPage(page.parentMenu.zemloConfig)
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
