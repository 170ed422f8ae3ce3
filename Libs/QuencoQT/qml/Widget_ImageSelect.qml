import QtQuick 2.15
import "../js/style.js" as Style

// An image chooser, created at run time: the images of `folder` (imageList;
// when empty, the helper's image listing of the folder) in `columns` columns
// of cells img_width by img_height. A touch on an image calls
// targetObject.submit(imageName) and destroys the chooser.
Rectangle {
    id: chooser

    property string folder: ""
    property var imageList: []
    property var targetObject: null
    property int columns: 7
    property int img_width: 120
    property int img_height: 120

    color: Style.backgroundColor
    width: columns * img_width + 2 * Style.margin
    height: 4 * img_height + 2 * Style.margin

    function folderPath() {
        return folder.length === 0 || folder.charAt(folder.length - 1) === "/" ? folder : folder + "/";
    }

    function choose(name) {
        if (targetObject && typeof targetObject.submit === "function")
            targetObject.submit(name);
        chooser.visible = false;
        chooser.destroy();
    }

    Component.onCompleted: {
        if ((!imageList || imageList.length === 0) && folder.length > 0
                && typeof qenFileHelper !== "undefined" && qenFileHelper)
            imageList = qenFileHelper.getImagesInFolder(folder);
    }

    GridView {
        id: grid
        anchors.fill: parent
        anchors.margins: Style.margin
        clip: true
        cellWidth: chooser.img_width
        cellHeight: chooser.img_height
        model: chooser.imageList

        delegate: Widget_Image_Holder {
            objectName: "image_" + index
            width: chooser.img_width - 6
            height: chooser.img_height - 6
            source: "file://" + chooser.folderPath() + modelData
            text: modelData
            onClicked: chooser.choose(modelData)
        }
    }
}
