import QtQuick 2.15
import QtMultimedia 5.15
import MyLibrary 2.0
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Walls": the video-wall master's page. The mode of this unit (settings key
// wallMode: off, master, slave) is chosen by radio buttons; in master mode
// the units found by a scan are listed with a preview of their video, a tap
// on a row picks that unit's video, and "Set" sends the roles and videos.
Widget_MenuPage {
    id: page

    pageTitle: "Walls"

    readonly property string _WALL_MODE_OFF: "off"
    readonly property string _WALL_MODE_MASTER: "master"
    readonly property string _WALL_MODE_SLAVE: "slave"
    property string mode: _WALL_MODE_OFF
    // Times the root page asked the wall to initialize its players.
    property int broadcastCount: 0
    // The row whose video is being chosen.
    property string targetAddress: ""

    signal previewVideoPlay(bool shouldPlay)
    signal enableButtons(bool enable)

    onShowMenuChanged: {
        if (showMenu) {
            previewVideoPlay(true);
            applyMode();
        } else {
            previewVideoPlay(false);
        }
    }

    function storedMode() {
        return qenTableDictionary.getDictionaryValue("wallMode");
    }

    function applyMode() {
        var stored = storedMode();
        offButton.checked = stored === _WALL_MODE_OFF;
        masterButton.checked = stored === _WALL_MODE_MASTER;
        slaveButton.checked = stored === _WALL_MODE_SLAVE;
        mode = stored;
        enableButtons(mode === _WALL_MODE_MASTER);
        if (mode !== _WALL_MODE_MASTER)
            wall.clearWalls();
        else
            wall.broadcastStopVideo();
    }

    function chooseMode(newMode) {
        // A refused mode is said; what follows applies the stored one.
        page.stored(qenTableDictionary.setDictionaryValue("wallMode", newMode), "Error saving to database");
        applyMode();
        wall.broadcastMyMode(mode);
        applyMode();
    }

    function broadcastInitializeReelcast() {
        broadcastCount += 1;
        wall.broadcastInitializeReelcast();
    }

    function openChooser(address) {
        targetAddress = address;
        chooser.filterNames = ["*.wmv", "*.mov", "*.mp4"];
        chooser.disableChangingDirectory = true;
        chooser.currentPath = TIDEWELL_LOCATION_VIDEOS_SHARED;
        chooser.visible = true;
    }

    // The chosen name goes to the unit as one field of a datagram: a name
    // that would split it is refused with a message.
    function videoChosen(path) {
        var name = String(path).substring(String(path).lastIndexOf("/") + 1);
        if (!wall.videoNameFits(name)) {
            console.log("refused target filename: " + encodeURIComponent(name));
            msgPopUp.showMessage("The name of this video holds \";\" or a line break and cannot be sent to the wall."
                                 + " Rename the file and choose it again.", 0, true);
            return;
        }
        console.log("setting target filename as: " + name);
        wall.updateWall(targetAddress, name);
        wall.broadcastModes(mode);
        wall.broadcastVideoPath(targetAddress, name);
        previewVideoPlay(true);
    }

    QMLWallController {
        id: wall
        objectName: "wallController"
    }

    Row {
        id: modeRow
        x: 2 * Style.margin
        y: Style.margin
        spacing: 2 * Style.spacing

        Widget_Quenco_RadioButton {
            id: offButton
            objectName: "wallOffButton"
            radioButtonText: "OFF"
            onClicked: page.chooseMode(page._WALL_MODE_OFF)
        }
        Widget_Quenco_RadioButton {
            id: masterButton
            objectName: "wallMasterButton"
            radioButtonText: "MASTER"
            onClicked: page.chooseMode(page._WALL_MODE_MASTER)
        }
        Widget_Quenco_RadioButton {
            id: slaveButton
            objectName: "wallSlaveButton"
            radioButtonText: "SLAVE"
            onClicked: page.chooseMode(page._WALL_MODE_SLAVE)
        }
    }

    Flickable {
        id: list
        objectName: "wallList"
        visible: page.mode === page._WALL_MODE_MASTER
        anchors.top: modeRow.bottom
        anchors.topMargin: Style.margin
        x: 2 * Style.margin
        width: 480
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Style.margin
        clip: true
        contentHeight: rows.height
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: rows
            spacing: 1
            Repeater {
                objectName: "wallRows"
                model: wall.devicesCount
                delegate: Rectangle {
                    readonly property var device: wall.devices[index] || ["", "", ""]
                    objectName: "wallRow_" + device[0]
                    width: list.width
                    height: 100
                    color: "transparent"

                    Video {
                        id: preview
                        width: 90
                        height: 90
                        anchors.verticalCenter: parent.verticalCenter
                        muted: true
                        fillMode: VideoOutput.PreserveAspectCrop
                        loops: MediaPlayer.Infinite
                        source: device[1] !== "" ? "file://" + TIDEWELL_LOCATION_VIDEOS_SHARED + device[1] : ""
                        Connections {
                            target: page
                            function onPreviewVideoPlay(shouldPlay) {
                                if (shouldPlay && preview.source != "")
                                    preview.play();
                                else
                                    preview.stop();
                            }
                        }
                    }
                    Text {
                        anchors.left: preview.right
                        y: 10
                        text: "\t\t" + device[2]
                        color: "grey"
                        font.pixelSize: 32
                    }
                    Text {
                        anchors.left: preview.right
                        anchors.leftMargin: 20
                        y: 60
                        text: device[1]
                        color: "grey"
                        font.pixelSize: 16
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.openChooser(device[0])
                    }
                }
            }
        }
    }

    Column {
        id: buttons
        visible: page.mode === page._WALL_MODE_MASTER
        anchors.right: parent.right
        anchors.rightMargin: Style.margin
        y: Style.margin
        spacing: Style.spacing
        property bool active: false

        Connections {
            target: page
            function onEnableButtons(enable) { buttons.active = enable; }
        }

        Widget_Quenco_Button2 {
            objectName: "wallScanButton"
            enabled: buttons.active
            text: "Scan"
            onClicked: wall.scanWalls()
        }
        Widget_Quenco_Button2 {
            objectName: "wallClearButton"
            enabled: buttons.active
            text: "Clear List"
            onClicked: wall.clearWalls()
        }
        Widget_Quenco_Button2 {
            objectName: "wallResetPreviewButton"
            enabled: buttons.active
            text: "Reset Preview"
            onClicked: page.previewVideoPlay(true)
        }
        Widget_Quenco_Button2 {
            objectName: "wallSetButton"
            enabled: buttons.active
            text: "Set"
            onClicked: {
                wall.broadcastModes(page.mode);
                wall.broadcastVideoPaths();
            }
        }
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: "Back"
        onClicked: page.exitMenu()
    }

    // The Back button lies beside it: the chooser closes with the page,
    // without a choice, as its Cancel closes it.
    Widget_FileDialog {
        id: chooser
        objectName: "wallVideoChooser"
        readonly property bool closesWithPage: true
        onChooseFile: page.videoChosen(filePath)

        function close() {
            cancel();
        }
    }
}
