import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// The picture chooser in the middle of its parent, as large as the parent
// but never larger than the screen, created at run time by the pages that
// pick a picture. A touch on a picture calls targetPropertyObject.submit(name)
// (the image chooser's contract); "Back" destroys the wrapper.
Rectangle {
    id: wrapper

    property string folder: typeof TIDEWELL_LOCATION_PICTURES_SHARED !== "undefined" ? TIDEWELL_LOCATION_PICTURES_SHARED : ""
    property var imageList: qenFileHelper.getImagesInFolder(folder)
    property var targetPropertyObject: null
    property int image_cols: 7
    property int img_width: 120
    property int img_height: 120

    anchors.centerIn: parent
    width: parent ? Math.min(parent.width, systemConfig.screenWidth) : 0
    height: parent ? Math.min(parent.height, systemConfig.screenHeight) : 0
    color: Style.menuFillColor
    z: 800

    function back() {
        wrapper.visible = false;
        wrapper.destroy();
    }

    // Touches stay in the wrapper.
    MouseArea {
        anchors.fill: parent
    }

    Widget_ImageSelect {
        id: chooser
        objectName: "imageSelect"
        anchors.top: parent.top
        anchors.bottom: backButton.top
        anchors.bottomMargin: Style.margin
        anchors.horizontalCenter: parent.horizontalCenter
        folder: wrapper.folder
        imageList: wrapper.imageList
        targetObject: wrapper.targetPropertyObject
        columns: wrapper.image_cols
        img_width: wrapper.img_width
        img_height: wrapper.img_height
        // The chooser goes away with its choice; so does the wrapper.
        Component.onDestruction: if (wrapper.visible) wrapper.back()
    }

    Widget_Quenco_Button2 {
        id: backButton
        objectName: "imageSelectBack"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: wrapper.back()
    }
}
