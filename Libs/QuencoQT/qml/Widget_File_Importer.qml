import QtQuick 2.15
import MyLibrary 2.0
import "../js/style.js" as Style

// Copies media between a USB drive and a local folder. Left: the drives below
// the media folder (all of /media/ in development mode), browsed by folder;
// right: the files of localFolder. The filter flags limit both sides to
// images, videos or both. Buttons copy the chosen file to the other side or
// delete it. A copy to the local folder that would exceed the media allowance
// is refused; while a copy runs the importer is covered and the progress shows
// in msgPopUp. The copy buttons are off while a copy runs, so that the tap
// that started it lets go of the pointer and a way out (the wrapper's Back)
// takes the next tap. stopCopy() ends a running copy after its current
// chunk, its partial file removed and its progress message closed;
// `copying` turns false once the copy has returned.
Rectangle {
    id: importer

    property string localFolder: ""
    property bool onlyShowImagesInMedia: false
    property bool onlyShowVideosInMedia: false
    property bool onlyShowVideosAndImagesInMedia: false
    property var msgPopUp: null
    property string mediaDirectory: typeof MEDIA_DIRECTORY !== "undefined" ? MEDIA_DIRECTORY : "/media/quenwick"
    readonly property bool developmentMode: typeof qenVersions !== "undefined" && qenVersions && qenVersions.ifDevelopmentMode()
    readonly property string mediaRoot: developmentMode ? parentPath(mediaDirectory) : mediaDirectory
    property int messageDuration: 6000

    property string drivePath: mediaRoot
    property var driveEntries: []
    property var localEntries: []
    property string selectedDriveFile: ""
    property string selectedLocalFile: ""
    property bool copying: false
    readonly property bool insideDrive: stripSlash(drivePath) !== stripSlash(mediaRoot)

    color: Style.backgroundColor
    width: 1000
    height: 500

    function tr(key) {
        return qenTranslations.lookUp(key) + qenTranslations.languageBinder;
    }

    function stripSlash(path) {
        return path.length > 1 ? path.replace(/\/+$/, "") : path;
    }

    function joinPath(folder, name) {
        return folder.charAt(folder.length - 1) === "/" ? folder + name : folder + "/" + name;
    }

    function withSlash(folder) {
        return folder.charAt(folder.length - 1) === "/" ? folder : folder + "/";
    }

    function parentPath(path) {
        var p = stripSlash(path);
        var i = p.lastIndexOf("/");
        return i <= 0 ? "/" : p.substring(0, i);
    }

    // The token of the importer's last message (msgPopUp's showMessage).
    property int lastSaid: 0
    // stopCopy() ran: the copy's progress goes once the copy has returned.
    property bool stopping: false

    function say(text, fullscreen) {
        if (msgPopUp)
            lastSaid = msgPopUp.showMessage(text, fullscreen ? 0 : messageDuration, fullscreen === true);
    }

    function listDrive(path) {
        if (onlyShowImagesInMedia)
            return helper.getImagesAndFolders(path);
        if (onlyShowVideosInMedia)
            return helper.getVideosAndFolders(path);
        if (onlyShowVideosAndImagesInMedia)
            return helper.getVideosAndImagesAndFolders(path);
        return helper.getAllInFolder(path);
    }

    function listLocal(path) {
        if (onlyShowImagesInMedia)
            return helper.getImagesInFolder(path);
        if (onlyShowVideosInMedia)
            return helper.getVideosInFolder(path);
        if (onlyShowVideosAndImagesInMedia)
            return helper.getVideosAndImagesInFolder(path);
        return helper.getAllInFolder(path);
    }

    function refresh() {
        if (!helper.isDir(drivePath))
            drivePath = mediaRoot;
        var list = [];
        if (insideDrive)
            list.push({ name: "..", folder: true });
        var names = listDrive(drivePath);
        for (var i = 0; i < names.length; ++i)
            list.push({ name: names[i], folder: helper.isDir(joinPath(drivePath, names[i])) });
        driveEntries = list;
        localEntries = localFolder.length > 0 ? listLocal(localFolder) : [];
        if (selectedDriveFile.length > 0 && !helper.isPathFile(selectedDriveFile))
            selectedDriveFile = "";
        if (selectedLocalFile.length > 0 && !helper.isPathFile(selectedLocalFile))
            selectedLocalFile = "";
    }

    function touchDriveEntry(i) {
        var entry = driveEntries[i];
        if (!entry)
            return;
        if (entry.name === "..") {
            drivePath = parentPath(drivePath);
            selectedDriveFile = "";
            refresh();
        } else if (entry.folder) {
            drivePath = joinPath(drivePath, entry.name);
            selectedDriveFile = "";
            refresh();
        } else {
            selectedDriveFile = joinPath(drivePath, entry.name);
        }
    }

    function touchLocalEntry(name) {
        selectedLocalFile = joinPath(localFolder, name);
    }

    function copyToLocal() {
        if (selectedDriveFile.length === 0 || localFolder.length === 0)
            return false;
        if (!helper.canCopyMediaFile(selectedDriveFile)) {
            say(tr("File size exceeded a total of storage size"), true);
            return false;
        }
        return runCopy(selectedDriveFile, withSlash(localFolder));
    }

    function copyToDrive() {
        if (selectedLocalFile.length === 0 || !insideDrive)
            return false;
        return runCopy(selectedLocalFile, withSlash(drivePath));
    }

    function runCopy(source, folder) {
        var ok = helper.copyFile(source, folder);
        // A stopped copy's progress is no news for whatever shows now.
        if (stopping && msgPopUp)
            msgPopUp.hideMessageOf(lastSaid);
        stopping = false;
        copying = false;
        refresh();
        return ok;
    }

    function stopCopy() {
        if (!copying)
            return;
        stopping = true;
        helper.stopCopy();
    }

    function deleteSelected(path) {
        if (path.length === 0)
            return false;
        var ok = helper.deleteFile(path);
        if (ok)
            say(tr("File removed"), false);
        else
            say(tr("Error deleting file"), true);
        refresh();
        return ok;
    }

    Component.onCompleted: refresh()
    onLocalFolderChanged: refresh()

    FileHelper {
        id: helper
        visible: false
        onCopyBegun: {
            importer.copying = true;
            importer.say(importer.tr("Copying file, please wait...") + " ( 0% )", false);
        }
        onCopyProgress: importer.say(importer.tr("Copying file, please wait...") + " ( " + value + "% )", false)
        onCopyCompleted: {
            importer.copying = false;
            importer.say(importer.tr("Copying completed"), false);
        }
        onMessage: importer.say(message, false)
        onError: importer.say(message, false)
    }

    Text {
        id: driveTitle
        x: Style.margin
        y: Style.margin
        text: importer.tr("USB Drive")
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        font.bold: true
    }

    Text {
        x: localFrame.x
        y: Style.margin
        text: importer.tr("Local")
        color: Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        font.bold: true
    }

    Rectangle {
        id: driveFrame
        x: Style.margin
        y: driveTitle.y + driveTitle.height + 6
        width: (importer.width - middle.width - 4 * Style.margin) / 2
        height: importer.height - y - deleteRow.height - 2 * Style.margin
        color: Style.listColor
        border.color: Style.panelBorderColor

        Text {
            id: drivePathText
            objectName: "importerDrivePath"
            x: 8
            width: parent.width - 16
            height: 26
            verticalAlignment: Text.AlignVCenter
            text: importer.drivePath
            color: Style.listTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
            elide: Text.ElideLeft
        }

        ListView {
            id: driveList
            anchors.top: drivePathText.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 1
            clip: true
            model: importer.driveEntries

            delegate: Rectangle {
                objectName: "driveEntry_" + modelData.name
                width: driveList.width
                height: Style.listItemHeight
                color: (!modelData.folder && importer.joinPath(importer.drivePath, modelData.name) === importer.selectedDriveFile)
                       ? Style.listSelectedColor : (index % 2 ? Style.listAlternateColor : Style.listColor)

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
                    onClicked: importer.touchDriveEntry(index)
                }
            }
        }
    }

    Column {
        id: middle
        anchors.left: driveFrame.right
        anchors.leftMargin: Style.margin
        anchors.verticalCenter: driveFrame.verticalCenter
        spacing: Style.margin

        Widget_Quenco_Button2 {
            objectName: "importerCopyToLocal"
            text: importer.tr("Copy") + " >>"
            shortButton: true
            enabled: importer.selectedDriveFile.length > 0 && importer.localFolder.length > 0 && !importer.copying
            onClicked: importer.copyToLocal()
        }

        Widget_Quenco_Button2 {
            objectName: "importerCopyToDrive"
            text: "<< " + importer.tr("Copy")
            shortButton: true
            enabled: importer.selectedLocalFile.length > 0 && importer.insideDrive && !importer.copying
            onClicked: importer.copyToDrive()
        }
    }

    Rectangle {
        id: localFrame
        anchors.left: middle.right
        anchors.leftMargin: Style.margin
        y: driveFrame.y
        width: driveFrame.width
        height: driveFrame.height
        color: Style.listColor
        border.color: Style.panelBorderColor

        ListView {
            id: localList
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: importer.localEntries

            delegate: Rectangle {
                objectName: "localEntry_" + modelData
                width: localList.width
                height: Style.listItemHeight
                color: importer.joinPath(importer.localFolder, modelData) === importer.selectedLocalFile
                       ? Style.listSelectedColor : (index % 2 ? Style.listAlternateColor : Style.listColor)

                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    color: Style.listTextColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal
                    elide: Text.ElideMiddle
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: importer.touchLocalEntry(modelData)
                }
            }
        }
    }

    Item {
        id: deleteRow
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Style.margin
        width: parent.width
        height: Style.shortButtonHeight

        Widget_Quenco_Button2 {
            objectName: "importerDeleteDrive"
            x: driveFrame.x
            text: importer.tr("Delete")
            shortButton: true
            enabled: importer.selectedDriveFile.length > 0
            onClicked: importer.deleteSelected(importer.selectedDriveFile)
        }

        Widget_Quenco_Button2 {
            objectName: "importerDeleteLocal"
            x: localFrame.x
            text: importer.tr("Delete")
            shortButton: true
            enabled: importer.selectedLocalFile.length > 0
            onClicked: importer.deleteSelected(importer.selectedLocalFile)
        }
    }

    // While a copy runs nothing below takes a touch.
    Rectangle {
        objectName: "importerCover"
        anchors.fill: parent
        visible: importer.copying
        color: Style.backgroundColor
        opacity: 0.6

        MouseArea {
            anchors.fill: parent
        }
    }
}
