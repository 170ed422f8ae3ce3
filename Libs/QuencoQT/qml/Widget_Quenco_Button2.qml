import QtQuick 2.15
import "../js/style.js" as Style

// The standard button of the service pages: an image (source) over a text,
// 108 by 96 pixels; smallButton makes it 65 by 68, shortButton 108 by 68,
// textButton shows the text alone. hidden makes it invisible; checkable
// buttons flip checked on each click. Pressed and checked buttons show the
// selection colour; a disabled one is drawn at 0.35 opacity.
Rectangle {
    id: button

    property string text: ""
    property url source: ""
    property bool smallButton: false
    property bool shortButton: false
    property bool textButton: false
    property bool hidden: false
    property bool checkable: false
    property bool checked: false
    property color selectionColor: Style.selectionColor
    property color textColor: Style.textColor
    property int fontSize: smallButton ? Style.fontSizeSmall : Style.fontSizeNormal
    readonly property bool down: area.pressed

    signal pressed()
    signal released()
    signal clicked()
    signal pressAndHold()

    width: smallButton ? Style.smallButtonWidth : Style.buttonWidth
    height: smallButton ? Style.smallButtonHeight : (shortButton ? Style.shortButtonHeight : Style.buttonHeight)
    visible: !hidden
    opacity: enabled ? 1 : Style.disabledOpacity
    radius: Style.buttonRadius
    color: area.pressed ? Style.buttonPressedColor : Style.buttonColor
    border.width: (checked || area.pressed) ? 3 : 1
    border.color: (checked || area.pressed) ? selectionColor : Style.buttonBorderColor

    Image {
        id: image
        visible: !button.textButton && button.source != ""
        source: button.textButton ? "" : button.source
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
        color: (button.checked || area.pressed) ? button.selectionColor : button.textColor
        font.family: Style.fontFamily
        font.pixelSize: button.fontSize
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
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
        onPressed: button.pressed()
        onReleased: button.released()
        onPressAndHold: button.pressAndHold()
        onClicked: {
            if (button.checkable)
                button.checked = !button.checked;
            button.clicked();
        }
    }
}
