import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/constants.js" as Constants

// "Manufacturing Setup": at the end of production the unit joins a network,
// takes its serial number (typed, or read by a barcode scanner acting as a
// keyboard), installs its IoT profile, shows the access key and stores the
// serial number; then the set-up is complete and the page cannot be opened
// again (the About page's hidden corner opens it while "setupComplete" is
// "false").
//
// The serial number goes to the profile script as an argument: one that
// begins with "-" would be read as an option and is refused before any
// script runs.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Manufacturing Setup") + qenTranslations.languageBinder

    // The unit serial number, set before the page opens.
    property string serialNumber: ""

    // Switched off here: always empty, not needed for saving.
    property string doorId: ""
    property string eBoxId: ""
    property bool doorGood: false
    property bool eBoxGood: false
    property string accessKey: ""
    property bool accessKeyGood: false
    // The hidden modem row: each value entered twice.
    property string modemSerial1: ""
    property string modemSerial2: ""
    property string modemMac1: ""
    property string modemMac2: ""

    // Whether kb2's entry on the serial number is open.
    readonly property bool keyboardOpen: kb2.visible && kb2.owner === serialField

    readonly property bool isGateway: systemConfig.systemType === Constants.SYSTEM_ZEMLOGATEWAY
    readonly property color textColour: isGateway ? "white" : "black"
    readonly property string failedMessage: "Unable to fetch IoT profile. Please make sure serial number is valid."
    // What the launcher answers when the script did not start.
    readonly property string scriptStartError: "there was an error starting script."
    // The profile and access-key scripts run while events flow, as running
    // work of the program: one query at a time, each script stopped when it
    // still runs after scriptLimitSeconds.
    readonly property string queryWork: "IoT profile query"
    property int scriptLimitSeconds: 120

    color: isGateway ? "black" : "white"
    z: 800

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    // Pre-filled when opened, not when shown again over its own child page
    // (Network Setup), which would drop what was typed or scanned.
    onMenuActivated: serialField.text = serialNumber

    function clearResults() {
        doorId = "";
        eBoxId = "";
        accessKey = "";
        doorGood = false;
        eBoxGood = false;
        accessKeyGood = false;
    }

    function isGood(value) {
        return value !== "" && value !== "unavailable";
    }

    function canSave() {
        return serialField.text !== "" && accessKeyGood && modemSerial1 === modemSerial2 && modemMac1 === modemMac2;
    }

    function launchWifiSetup() {
        if (isGateway && serviceMenu.networkSetup) {
            serviceMenu.networkSetup.showAsChild(page);
            return;
        }
        qenScriptLauncher.launchDetachedProcess("Scripts/keyboard.sh", []);
        qenScriptLauncher.launchDetachedProcess("./Scripts/console-launch", ["./Scripts/wifi-setup"]);
    }

    function runQuery() {
        var serial = serialField.text;
        clearResults();
        if (serial.charAt(0) === "-") {
            msgPopUp.showMessage(failedMessage, 8000);
            return;
        }
        if (workRunning(queryWork))
            return;
        var job = page.beginWork(queryWork);
        var key = "";
        var here = false;
        try {
            qenScriptLauncher.launchScript("generateAndInstallIoTProfile.py", [serial], scriptLimitSeconds * 1000);
            key = qenScriptLauncher.launchScript("queryIoTID.sh", [], scriptLimitSeconds * 1000);
        } finally {
            here = page.endWork(job);
        }
        // The result belongs to the showing that asked.
        if (!here)
            return;
        if (key === scriptStartError)
            key = "";
        if (key === "")
            msgPopUp.showMessage(failedMessage, 8000);
        accessKey = key;
        accessKeyGood = isGood(key);
        if (canSave())
            save();
    }

    // The values and the completed set-up are stored together or not at
    // all: a refused write keeps the page, and Run Query may be tried again.
    function save() {
        var values = {
            serialNumber: serialField.text,
            doorSerialNumber: doorId,
            eBoxSerialNumber: eBoxId,
            modemSerialNumber: modemSerial1,
            modemMACAddress: modemMac1,
            setupComplete: "true"
        };
        if (!page.stored(qenTableManufacturerSetup.setValues(values)))
            return;
        exitMenu();
        msgPopUp.showMessage("Manufacturing Registration Complete", 2000);
    }

    // Nothing below the page reacts to a touch.
    MouseArea {
        anchors.fill: parent
    }

    Column {
        x: 2 * Style.margin
        y: Style.margin
        spacing: 14

        Text {
            objectName: "registrationTitle"
            text: page.pageTitle
            color: page.textColour
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeTitle
            font.bold: true
        }

        Row {
            spacing: Style.spacing
            Text {
                width: 80
                anchors.verticalCenter: parent.verticalCenter
                text: page.tr("Step 1:")
                color: page.textColour
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
                font.bold: true
            }
            Text {
                width: 180
                anchors.verticalCenter: parent.verticalCenter
                text: page.tr("Setup WiFi")
                color: page.textColour
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            Widget_Quenco_Button2 {
                objectName: "launchWifiButton"
                shortButton: true
                text: page.tr("Launch WiFi Setup") + qenTranslations.languageBinder
                onClicked: page.launchWifiSetup()
            }
        }

        Row {
            spacing: Style.spacing
            Text {
                width: 80
                anchors.verticalCenter: parent.verticalCenter
                text: page.tr("Step 2:")
                color: page.textColour
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
                font.bold: true
            }
            Text {
                width: 180
                anchors.verticalCenter: parent.verticalCenter
                text: page.tr("Enter Serial Number")
                color: page.textColour
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            TextField {
                id: serialField
                objectName: "serialField"
                width: 200
                anchors.verticalCenter: parent.verticalCenter
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
                selectByMouse: true
                // A changed serial number makes every earlier result stale.
                onTextChanged: page.clearResults()
            }
            Widget_Quenco_Button2 {
                objectName: "clearButton"
                shortButton: true
                text: page.tr("Clear") + qenTranslations.languageBinder
                onClicked: {
                    serialField.text = "";
                    serialField.forceActiveFocus();
                }
            }
            Widget_Quenco_Button2 {
                objectName: "showKeyboardButton"
                shortButton: true
                hidden: !page.isGateway
                text: page.tr("Show Keyboard") + qenTranslations.languageBinder
                // kb2 writes into the field on enter only, so its Cancel
                // leaves the text from before; a scan or Clear meanwhile is
                // what the entry then holds.
                onClicked: kb2.showKeyboard(serialField, serialField.text, "ALPHA_NUMERIC_URL", "")
            }
        }

        Row {
            spacing: Style.spacing
            Text {
                width: 80
                anchors.verticalCenter: parent.verticalCenter
                text: page.tr("Step 4:")
                color: page.textColour
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
                font.bold: true
            }
            Text {
                width: 180
                anchors.verticalCenter: parent.verticalCenter
                text: page.tr("Query Info")
                color: page.textColour
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
            Widget_Quenco_Button2 {
                objectName: "runQueryButton"
                shortButton: true
                enabled: !page.workRunning(page.queryWork)
                text: page.tr("Run Query") + qenTranslations.languageBinder
                onClicked: if (page.takeEntry()) page.runQuery()
            }
        }

        // The query's results, each shown only when it has a value.
        Repeater {
            model: ["eBoxResult", "doorResult", "accessKeyResult"]
            Row {
                readonly property string label: modelData === "eBoxResult" ? "E-Box ID:"
                                              : modelData === "doorResult" ? "Door ID:" : "DMS Access Key:"
                readonly property string value: modelData === "eBoxResult" ? page.eBoxId
                                              : modelData === "doorResult" ? page.doorId : page.accessKey
                readonly property bool good: modelData === "eBoxResult" ? page.eBoxGood
                                           : modelData === "doorResult" ? page.doorGood : page.accessKeyGood
                objectName: modelData
                spacing: Style.spacing
                visible: value !== ""
                Text {
                    width: 180
                    text: parent.label
                    color: page.textColour
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal
                }
                Text {
                    objectName: "resultValue"
                    text: parent.value
                    textFormat: Text.PlainText
                    color: page.textColour
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal
                }
                Text {
                    objectName: "resultMark"
                    text: parent.good ? "\u2714" : "\u2717"
                    color: parent.good ? "#00EE00" : "red"
                    font.pixelSize: Style.fontSizeLarge
                }
            }
        }
    }

    Widget_Quenco_Button2 {
        objectName: "cancelButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: page.tr("Cancel") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }
}
