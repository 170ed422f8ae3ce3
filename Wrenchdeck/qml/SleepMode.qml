import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/utils.js" as Utils

// "Edit System Sleep Mode": whether the screen sleeps every day, and from
// when to when, in half hours. "Save" stores the schedule and hands it to
// the screen-sleep object.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Edit System Sleep Mode") + qenTranslations.languageBinder

    property string timeFormat: "12"
    readonly property string startText: Utils.positionToTimeText(startSlider.position, timeFormat)
    readonly property string endText: Utils.positionToTimeText(endSlider.position, timeFormat)

    onShowMenuChanged: if (showMenu) load()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function load() {
        timeFormat = qenTableDictionary.getDictionaryValue("timeFormat") === "24" ? "24" : "12";
        if (qenTableDictionary.getDictionaryValue("sleepModeEnabled") === "true") {
            enableSleep.checked = true;
            enableSliders();
        } else {
            disableSleep.checked = true;
            disableSliders();
        }
    }

    function enableSliders() {
        startSlider.value = Utils.timeTextToPosition(qenTableDictionary.getDictionaryValue("sleepStartTime"));
        endSlider.value = Utils.timeTextToPosition(qenTableDictionary.getDictionaryValue("sleepEndTime"));
        startSlider.enabled = true;
        endSlider.enabled = true;
    }

    function disableSliders() {
        startSlider.value = 0;
        endSlider.value = 0;
        startSlider.enabled = false;
        endSlider.enabled = false;
    }

    function save() {
        var sleepOn = enableSleep.checked;
        if (sleepOn && startText === endText) {
            msgPopUp.showMessage(tr("ERROR: Start And End Time Cannot Be The Same"), 0, true);
            return;
        }
        var saved = qenTableDictionary.setDictionaryValue("sleepModeEnabled", sleepOn ? "true" : "false");
        if (saved && sleepOn) {
            saved = qenTableDictionary.setDictionaryValue("sleepStartTime", startText);
            if (saved)
                saved = qenTableDictionary.setDictionaryValue("sleepEndTime", endText);
        }
        // The schedule armed is the stored one: after a refused write, what
        // a restart would arm.
        var start = startText;
        var end = endText;
        if (!saved) {
            sleepOn = String(qenTableDictionary.getDictionaryValue("sleepModeEnabled")).toLowerCase() === "true";
            start = String(qenTableDictionary.getDictionaryValue("sleepStartTime"));
            end = String(qenTableDictionary.getDictionaryValue("sleepEndTime"));
        }
        if (sleepOn)
            qenTime.onSleepModeChange(true, Utils.timeTextTo24(start), Utils.timeTextTo24(end));
        else
            qenTime.onSleepModeChange(false, "", "");

        if (!page.stored(saved, tr("Error saving to database")))
            return;
        msgPopUp.showMessage(tr("save successful"));
        page.exitMenu();
    }

    Column {
        x: 3 * Style.margin
        y: 2 * Style.margin
        spacing: 2 * Style.spacing

        Row {
            spacing: Style.spacing
            Widget_Quenco_RadioButton {
                id: enableSleep
                objectName: "enableSleep"
                width: 200
                radioButtonText: qenTranslations.lookUp("Enable sleep mode") + qenTranslations.languageBinder
                onClicked: page.enableSliders()
            }
            Widget_Quenco_RadioButton {
                id: disableSleep
                objectName: "disableSleep"
                width: 200
                radioButtonText: qenTranslations.lookUp("Disable sleep mode") + qenTranslations.languageBinder
                onClicked: page.disableSliders()
            }
        }

        Text {
            text: qenTranslations.lookUp("Go to Sleep at:") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        Widget_Slider {
            id: startSlider
            objectName: "startSlider"
            width: 700
            labelWidth: 160
            label: page.startText
        }

        Text {
            text: qenTranslations.lookUp("Wake up at:") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
        }
        Widget_Slider {
            id: endSlider
            objectName: "endSlider"
            width: 700
            labelWidth: 160
            label: page.endText
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "saveButton"
            text: qenTranslations.lookUp("Save") + qenTranslations.languageBinder
            onClicked: page.save()
        }
        Widget_Quenco_Button2 {
            objectName: "cancelButton"
            text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
    }
}
