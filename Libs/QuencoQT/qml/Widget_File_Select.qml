import QtQuick 2.15
import MyLibrary 2.0
import "../js/style.js" as Style

// A file chooser, created at run time over a page. On the left the places:
// the local folder (when given) and the USB drives, read again every
// refreshInterval ms; on the right the folders and files of the current
// folder. One filter flag limits the files shown (each lists through the
// matching FileHelper operation; with none set every file shows). A folder is
// entered by a touch, ".." goes back up (never above the place). The select
// button closes the chooser and then emits fileSelected(path) for the chosen
// file, so that whatever the choice starts runs with the chooser gone (a
// handler that waits while events flow gets no second tap on it); the
// cancel button closes it. A closed chooser destroys itself unless
// destroyOnClose is false.
Rectangle {
    id: chooser

    property string localFolder: ""
    property bool onlyShowImagesInMedia: false
    property bool onlyShowVideosInMedia: false
    property bool onlyShowConfigFilesInMedia: false
    property bool onlyShowIoTConfigFilesInMedia: false
    property bool onlyShowFlavorCombosInMedia: false
    property string selectButtonText: qenTranslations.lookUp("Ok") + qenTranslations.languageBinder
    property string cancelButtonText: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
    property string localText: qenTranslations.lookUp("Local") + qenTranslations.languageBinder
    property int refreshInterval: 4000
    property bool destroyOnClose: true
    // Where the drives are mounted; in development mode the whole of /media/
    property string mediaDirectory: typeof MEDIA_DIRECTORY !== "undefined" ? MEDIA_DIRECTORY : "/media/quenwick"
    readonly property bool developmentMode: typeof qenVersions !== "undefined" && qenVersions && qenVersions.ifDevelopmentMode()

    // Places: [{ name, path }]; the current place and folder; entries of it
    property var places: []
    property int placeIndex: -1
    property string placeRoot: ""
    property string currentPath: ""
    property var entries: []
    property string selectedPath: ""

    signal fileSelected(string path)

    anchors.fill: parent
    z: 1500
    color: Style.backgroundColor

    function joinPath(folder, name) {
        return folder.charAt(folder.length - 1) === "/" ? folder + name : folder + "/" + name;
    }

    function parentPath(path) {
        var p = path.replace(/\/+$/, "");
        var i = p.lastIndexOf("/");
        return i <= 0 ? "/" : p.substring(0, i);
    }

    function listFolder(path) {
        if (onlyShowImagesInMedia)
            return helper.getImagesAndFolders(path);
        if (onlyShowVideosInMedia)
            return helper.getVideosAndFolders(path);
        if (onlyShowConfigFilesInMedia)
            return helper.getConfigFilesAndFolders(path);
        if (onlyShowIoTConfigFilesInMedia)
            return helper.getIoTConfigFilesAndFolders(path);
        if (onlyShowFlavorCombosInMedia)
            return helper.getFlavorComboFilesAndFolders(path);
        return helper.getAllInFolder(path);
    }

    function readPlaces() {
        var list = [];
        if (localFolder.length > 0)
            list.push({ name: localText, path: localFolder });
        if (developmentMode) {
            list.push({ name: parentPath(mediaDirectory), path: parentPath(mediaDirectory) });
        } else {
            var drives = helper.findMediaDevices();
            for (var i = 0; i < drives.length; ++i)
                list.push({ name: drives[i], path: joinPath(mediaDirectory, drives[i]) });
        }
        var current = placeIndex >= 0 && placeIndex < places.length ? places[placeIndex].path : "";
        places = list;
        var index = -1;
        for (var j = 0; j < list.length; ++j) {
            if (list[j].path === current)
                index = j;
        }
        if (index < 0 && current.length > 0) {
            // the drive went away
            placeIndex = -1;
            placeRoot = "";
            currentPath = "";
            entries = [];
            selectedPath = "";
        } else {
            placeIndex = index;
        }
        if (placeIndex < 0 && list.length > 0)
            openPlace(0);
        else if (currentPath.length > 0)
            readFolder();
    }

    function openPlace(i) {
        if (i < 0 || i >= places.length)
            return;
        placeIndex = i;
        placeRoot = places[i].path;
        currentPath = placeRoot;
        selectedPath = "";
        readFolder();
    }

    function readFolder() {
        var list = [];
        if (currentPath.replace(/\/+$/, "") !== placeRoot.replace(/\/+$/, ""))
            list.push({ name: "..", folder: true });
        var names = listFolder(currentPath);
        for (var i = 0; i < names.length; ++i)
            list.push({ name: names[i], folder: helper.isDir(joinPath(currentPath, names[i])) });
        entries = list;
    }

    function touchEntry(i) {
        var entry = entries[i];
        if (!entry)
            return;
        if (entry.name === "..") {
            currentPath = parentPath(currentPath);
            selectedPath = "";
            readFolder();
        } else if (entry.folder) {
            currentPath = joinPath(currentPath, entry.name);
            selectedPath = "";
            readFolder();
        } else {
            selectedPath = joinPath(currentPath, entry.name);
        }
    }

    function close() {
        refreshTimer.stop();
        chooser.visible = false;
        if (destroyOnClose)
            chooser.destroy();
    }

    function select() {
        if (selectedPath.length === 0 || !helper.isPathFile(selectedPath))
            return;
        var path = selectedPath;
        close();
        fileSelected(path);
    }

    Component.onCompleted: readPlaces()

    FileHelper {
        id: helper
        visible: false
    }

    Timer {
        id: refreshTimer
        interval: chooser.refreshInterval
        repeat: true
        running: chooser.visible
        onTriggered: chooser.readPlaces()
    }

    // Touches stay in the chooser.
    MouseArea {
        anchors.fill: parent
    }

    ListView {
        id: placeList
        x: Style.margin
        y: Style.margin
        width: Math.min(260, chooser.width / 3)
        height: chooser.height - buttons.height - 3 * Style.margin
        clip: true
        model: chooser.places

        delegate: Rectangle {
            objectName: "place_" + index
            width: placeList.width
            height: Style.listItemHeight + 10
            color: index === chooser.placeIndex ? Style.listSelectedColor : Style.buttonColor
            border.color: Style.panelBorderColor

            Text {
                anchors.fill: parent
                anchors.leftMargin: 10
                verticalAlignment: Text.AlignVCenter
                text: modelData.name
                color: Style.textColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
                elide: Text.ElideMiddle
            }

            MouseArea {
                anchors.fill: parent
                onClicked: chooser.openPlace(index)
            }
        }
    }

    Rectangle {
        id: entryFrame
        anchors.left: placeList.right
        anchors.leftMargin: Style.margin
        anchors.right: parent.right
        anchors.rightMargin: Style.margin
        y: Style.margin
        height: placeList.height
        color: Style.listColor
        border.color: Style.panelBorderColor

        Text {
            id: pathText
            objectName: "chooserPath"
            x: 8
            width: parent.width - 16
            height: 30
            verticalAlignment: Text.AlignVCenter
            text: chooser.currentPath
            color: Style.listTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
            elide: Text.ElideLeft
        }

        ListView {
            id: entryList
            anchors.top: pathText.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 1
            clip: true
            model: chooser.entries

            delegate: Rectangle {
                readonly property string fullPath: chooser.joinPath(chooser.currentPath, modelData.name)
                objectName: "entry_" + modelData.name
                width: entryList.width
                height: Style.listItemHeight
                color: (!modelData.folder && fullPath === chooser.selectedPath) ? Style.listSelectedColor
                     : (index % 2 ? Style.listAlternateColor : Style.listColor)

                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    verticalAlignment: Text.AlignVCenter
                    text: modelData.folder ? "[" + modelData.name + "]" : modelData.name
                    color: Style.listTextColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal
                    font.bold: modelData.folder
                    elide: Text.ElideMiddle
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: chooser.touchEntry(index)
                }
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.margin

        Widget_Quenco_Button2 {
            objectName: "chooserCancel"
            text: chooser.cancelButtonText
            shortButton: true
            onClicked: chooser.close()
        }

        Widget_Quenco_Button2 {
            objectName: "chooserSelect"
            text: chooser.selectButtonText
            shortButton: true
            enabled: chooser.selectedPath.length > 0
            onClicked: chooser.select()
        }
    }
}
