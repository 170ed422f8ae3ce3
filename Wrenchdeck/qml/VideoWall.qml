import QtQuick 2.15

// Stand-in until the page is built: says that the function is not built yet.
Widget_NotBuiltPage {
    pageTitle: qenTranslations.lookUp("Video Wall") + qenTranslations.languageBinder

    // The wall mode of the master screen (settings key wallMode).
    readonly property string _WALL_MODE_MASTER: "master"
    // Times the wall was asked to start its video players.
    property int broadcastCount: 0

    function broadcastInitializeReelcast() {
        broadcastCount += 1;
        console.log("Video wall: broadcast to start the video players (not built yet)");
    }
}
