import QtQuick 2.15
import "../js/style.js" as Style

// The older button with explicit states: "normal", "selected", "hidden" and
// "disabled", set with setNormal(), setSelected(), setHidden(), setDisabled()
// and tested with isNormal(), isSelected(), isHidden(), isDisabled(). With
// hiddenButVisible a hidden button keeps its place (drawn empty and inactive)
// instead of being taken out of its row or grid.
Rectangle {
    id: button

    property string text: ""
    property url source: ""
    property bool hiddenButVisible: false
    property string buttonState: "normal"
    property color selectionColor: Style.selectionColor
    property int fontSize: Style.fontSizeNormal

    signal buttonPressed()
    signal buttonReleased()
    signal buttonClicked()
    signal buttonPressAndHold()

    function setNormal() { buttonState = "normal"; }
    function setSelected() { buttonState = "selected"; }
    function setHidden() { buttonState = "hidden"; }
    function setDisabled() { buttonState = "disabled"; }
    function isNormal() { return buttonState === "normal"; }
    function isSelected() { return buttonState === "selected"; }
    function isHidden() { return buttonState === "hidden"; }
    function isDisabled() { return buttonState === "disabled"; }

    readonly property bool active: buttonState === "normal" || buttonState === "selected"

    width: Style.buttonWidth
    height: Style.buttonHeight
    radius: Style.buttonRadius
    visible: buttonState !== "hidden" || hiddenButVisible
    opacity: buttonState === "hidden" ? 0 : (buttonState === "disabled" ? Style.disabledOpacity : 1)
    color: area.pressed ? Style.buttonPressedColor : Style.buttonColor
    border.width: (buttonState === "selected" || area.pressed) ? 3 : 1
    border.color: (buttonState === "selected" || area.pressed) ? selectionColor : Style.buttonBorderColor

    Image {
        id: image
        visible: button.source != ""
        source: button.source
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 6
        width: parent.width - 16
        height: label.text.length > 0 ? parent.height - label.height - 16 : parent.height - 12
        fillMode: Image.PreserveAspectFit
        sourceSize.width: width
        sourceSize.height: height
        asynchronous: true
    }

    Text {
        id: label
        text: button.text
        color: button.buttonState === "selected" ? button.selectionColor : Style.textColor
        font.family: Style.fontFamily
        font.pixelSize: button.fontSize
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        width: parent.width - 8
        x: 4
        y: image.visible ? parent.height - height - 6 : (parent.height - height) / 2
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.active
        onPressed: button.buttonPressed()
        onReleased: button.buttonReleased()
        onClicked: button.buttonClicked()
        onPressAndHold: button.buttonPressAndHold()
    }
}
