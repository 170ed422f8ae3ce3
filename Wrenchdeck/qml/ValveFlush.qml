import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// Valve flush times of the valve-board model in milliseconds: the delay of
// the syrup valve after the water valve opens, and the plain-water and
// carbonated-water flush after the syrup valve closes.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Valve Flush") + qenTranslations.languageBinder

    // [settings key, label, default] in the order they are shown and saved
    readonly property var flushTimes: [
        ["valveWaterPreTime", "Syrup Delay After Water Turn On", 150],
        ["valveWaterPostTime", "Flush Time After Syrup Turn Off - PW", 300],
        ["valveCarbWaterPostTime", "Flush Time After Syrup Turn Off - CW", 300]
    ]

    onShowMenuChanged: if (showMenu) load()

    function box(i) {
        return boxes.itemAt(i).spinBox;
    }

    function load() {
        for (var i = 0; i < flushTimes.length; ++i) {
            var value = parseInt(qenTableDictionary.getDictionaryValue(flushTimes[i][0]), 10);
            box(i).value = isNaN(value) ? 0 : value;
        }
    }

    function setDefaults() {
        for (var i = 0; i < flushTimes.length; ++i)
            box(i).value = flushTimes[i][2];
    }

    function save() {
        for (var i = 0; i < flushTimes.length; ++i) {
            if (!qenTableDictionary.setDictionaryValue(flushTimes[i][0], String(box(i).value)))
                msgPopUp.showMessage(qenTranslations.lookUp("Error saving to database"), 3000, false);
        }
        exitMenu();
    }

    function cancel() {
        setDefaults();
        exitMenu();
    }

    Column {
        x: Style.margin
        y: Style.margin
        spacing: Style.spacing

        Repeater {
            id: boxes
            model: page.flushTimes

            Row {
                property alias spinBox: spin
                spacing: 2 * Style.margin

                Text {
                    width: 440
                    anchors.verticalCenter: parent.verticalCenter
                    text: qenTranslations.lookUp(modelData[1]) + qenTranslations.languageBinder
                    color: Style.textColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeLarge
                }

                SpinBox {
                    id: spin
                    objectName: "flush_" + modelData[0]
                    width: 240
                    height: 60
                    from: 0
                    to: 2500
                    stepSize: 10
                    editable: false
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeLarge
                    textFromValue: function(value) { return Number(value).toFixed(0) + " ms"; }
                    valueFromText: function(text) { return parseInt(text, 10); }
                }
            }
        }
    }

    Row {
        x: page.width - width - Style.margin
        y: page.height - height - Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "defaultButton"
            textButton: true
            shortButton: true
            text: qenTranslations.lookUp("Reset to Default") + qenTranslations.languageBinder
            onClicked: page.setDefaults()
        }

        Widget_Quenco_Button2 {
            objectName: "saveButton"
            textButton: true
            shortButton: true
            text: qenTranslations.lookUp("Save") + qenTranslations.languageBinder
            onClicked: page.save()
        }

        Widget_Quenco_Button2 {
            objectName: "cancelButton"
            textButton: true
            shortButton: true
            text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
            onClicked: page.cancel()
        }
    }
}
