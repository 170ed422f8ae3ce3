import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Playlist Edit": the files of one playlist, picked from the shared video
// folder, in playing order, and its name (fixed for the default playlist).
// "Save" hands place, name and files back (editComplete) and leaves;
// "Cancel" leaves without change.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Playlist Edit") + qenTranslations.languageBinder

    property int place: -1
    property string playlistName: ""
    property bool nameProtected: false
    property var playlistFiles: []
    property var mediaFiles: []
    property int selectedFile: -1

    signal editComplete(int place, string name, var files)

    // The media importer while it is open; it lies over the root page, not
    // this one.
    property var importer: null

    // Closed, also by a return to the login: the importer goes with the page,
    // so that no copy or delete can be started from it without a login.
    onClosing: {
        var open = importer;
        importer = null;
        if (open)
            open.back();
    }

    function openEdit(rowPlace, name, files, isProtected) {
        place = rowPlace;
        playlistName = name;
        nameField.text = name;
        nameProtected = isProtected === true;
        playlistFiles = files.slice();
        selectedFile = -1;
        readMedia();
    }

    function readMedia() {
        mediaFiles = (typeof qenFileHelper !== "undefined" && qenFileHelper)
                ? qenFileHelper.getVideosAndImagesInFolder(TIDEWELL_LOCATION_VIDEOS_SHARED) : [];
        mediaList.currentListIndex = -1;
    }

    function appendSelected() {
        var file = mediaList.getCurrentText();
        if (file === "")
            return;
        var list = playlistFiles.slice();
        list.push(file);
        playlistFiles = list;
    }

    // Swaps the selected entry with its neighbour (delta -1 up, +1 down).
    function move(delta) {
        var i = selectedFile, j = selectedFile + delta;
        if (i < 0 || j < 0 || j >= playlistFiles.length)
            return;
        var list = playlistFiles.slice();
        var t = list[i];
        list[i] = list[j];
        list[j] = t;
        playlistFiles = list;
        selectedFile = j;
    }

    function removeSelected() {
        if (selectedFile < 0 || selectedFile >= playlistFiles.length)
            return;
        var list = playlistFiles.slice();
        list.splice(selectedFile, 1);
        playlistFiles = list;
        selectedFile = Math.min(selectedFile, list.length - 1);
    }

    function openImporter() {
        var created = page.openOver(Qt.resolvedUrl("WrapperFileImporter.qml"), page.rootPage(), {
            localFolder: TIDEWELL_LOCATION_VIDEOS_SHARED,
            onlyShowVideosAndImagesInMedia: true,
            msgPopUp: msgPopUp,
            rootParent: page.rootPage()
        });
        if (created) {
            importer = created;
            created.importComplete.connect(page.readMedia);
            created.Component.destruction.connect(function() {
                if (page.importer === created)
                    page.importer = null;
            });
        }
    }

    function save() {
        var name = nameProtected ? playlistName : nameField.text;
        editComplete(place, name, playlistFiles.slice());
        page.exitMenu();
    }

    Widget_ScrollList {
        id: mediaList
        objectName: "mediaList"
        x: Style.margin
        y: Style.margin
        width: 330
        height: parent.height - 2 * Style.margin
        listTitle: qenTranslations.lookUp("Media Files") + qenTranslations.languageBinder
        listText: page.mediaFiles
    }

    Column {
        id: arrows
        anchors.left: mediaList.right
        anchors.leftMargin: Style.margin
        y: 60
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "appendButton"
            smallButton: true
            text: "->"
            onClicked: page.appendSelected()
        }
        Widget_Quenco_Button2 {
            objectName: "importButton"
            smallButton: true
            text: qenTranslations.lookUp("Add/Del\nCopy\nVideos") + qenTranslations.languageBinder
            onClicked: page.openImporter()
        }
    }

    Column {
        id: playlistColumn
        anchors.left: arrows.right
        anchors.leftMargin: Style.margin
        y: Style.margin
        spacing: Style.spacing

        Text {
            objectName: "nameLabel"
            visible: page.nameProtected
            text: page.playlistName
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        Widget_InputField {
            id: nameField
            objectName: "nameField"
            visible: !page.nameProtected
            labelWidth: 80
            boxWidth: 250
            label: qenTranslations.lookUp("Name") + qenTranslations.languageBinder
            onTapped: kb2.showKeyboard(nameField, nameField.text, "ALPHA_NUMERIC", "")
        }

        Rectangle {
            width: 340
            height: page.height - 2 * Style.margin - 54
            radius: 4
            color: Style.displayColor
            clip: true

            Text {
                id: listTitle
                x: 8
                height: 30
                verticalAlignment: Text.AlignVCenter
                text: page.playlistName
                color: Style.displayTextColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
                font.bold: true
            }

            ListView {
                id: filesView
                objectName: "playlistFiles"
                anchors.fill: parent
                anchors.topMargin: 30
                model: page.playlistFiles
                clip: true
                delegate: Rectangle {
                    objectName: "playlistFile" + index
                    width: filesView.width
                    height: 32
                    color: index === page.selectedFile ? Style.selectionColor : "transparent"
                    Text {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        color: Style.displayTextColor
                        font.family: Style.fontFamily
                        font.pixelSize: Style.fontSizeNormal
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: page.selectedFile = index
                    }
                }
            }
        }
    }

    Column {
        anchors.left: playlistColumn.right
        anchors.leftMargin: Style.margin
        y: 60
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "upButton"
            smallButton: true
            text: qenTranslations.lookUp("Up") + qenTranslations.languageBinder
            onClicked: page.move(-1)
        }
        Widget_Quenco_Button2 {
            objectName: "downButton"
            smallButton: true
            text: qenTranslations.lookUp("Down") + qenTranslations.languageBinder
            onClicked: page.move(1)
        }
        Widget_Trash_Button {
            objectName: "removeButton"
            checkable: false
            onClicked: page.removeSelected()
        }
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "saveButton"
            shortButton: true
            text: qenTranslations.lookUp("Save") + qenTranslations.languageBinder
            onClicked: if (page.takeEntry()) page.save()
        }
        Widget_Quenco_Button2 {
            objectName: "cancelButton"
            shortButton: true
            text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
    }
}
