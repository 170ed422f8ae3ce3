import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/utils.js" as Utils

// "System Settings": time and date formats, language, calories and crew
// serve. Reads the settings store when shown; "Save" writes it. A changed
// crew-serve choice needs the program restarted and asks first.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("System Settings") + qenTranslations.languageBinder

    // The crew-serve value as loaded, to see whether the user changed it.
    property bool loadedCrewServe: false

    // Filled when opened, not when shown again over Date & Time or the
    // sleep timer, which would drop what was changed and not saved.
    onMenuActivated: load()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    function load() {
        restartDialog.close();
        restartDialog.enabled = true;

        languageCombo.textList = [tr("English"), tr("German"), tr("Spanish"), tr("French")];
        languageCombo.valueList = ["english", "german", "spanish", "french"];
        if (!languageCombo.moveToValue(qenTableDictionary.getDictionaryValue("language")))
            languageCombo.currentListIndex = 0;

        var timeFormat = qenTableDictionary.getDictionaryValue("timeFormat");
        time24.checked = timeFormat === "24";
        time12.checked = !time24.checked;

        var dateFormat = qenTableDictionary.getDictionaryValue("dateFormat");
        dateMDY.checked = dateFormat === "MM-DD-YY";
        dateYMD.checked = dateFormat === "YY-MM-DD";
        dateDMY.checked = !dateMDY.checked && !dateYMD.checked;

        caloriesOn.checked = qenTableDictionary.getDictionaryValue("showCalories") === "true";
        caloriesOff.checked = !caloriesOn.checked;
        cupOzField.text = qenTableDictionary.getDictionaryValue("caloriesCupSize");

        loadedCrewServe = qenTableDictionary.getDictionaryValue("portionControlEnabled", "false") === "true";
        crewEnabled.checked = loadedCrewServe;
        crewDisabled.checked = !loadedCrewServe;
    }

    function save() {
        var allWritten = true;
        function write(key, value) {
            if (!qenTableDictionary.setDictionaryValue(key, value))
                allWritten = false;
        }
        var language = languageCombo.getCurrentValue();
        if (language === undefined)
            language = "english";

        write("timeFormat", time24.checked ? "24" : "12");
        write("dateFormat", dateMDY.checked ? "MM-DD-YY" : (dateYMD.checked ? "YY-MM-DD" : "DD-MM-YY"));
        write("language", String(language));
        write("showCalories", caloriesOn.checked ? "true" : "false");
        write("caloriesCupSize", cupOzField.text);

        // The locale first: the pages' texts are looked up again at once.
        // Both follow the stored language, so a refused one changes neither.
        setting.setLanguage(String(qenTableDictionary.getDictionaryValue("language")));
        qenTranslations.languageUpdate();

        if (page.stored(allWritten, tr("Error saving to database!")))
            msgPopUp.showMessage(tr("Settings saved"));

        if (crewEnabled.checked !== loadedCrewServe)
            restartDialog.show();
        else if (allWritten)
            page.exitMenu();
    }

    Item {
        id: content
        anchors.fill: parent
        enabled: !restartDialog.visible

        // The groups wrap on the gateway's narrower screen.
        Flow {
            objectName: "groups"
            x: Style.margin
            y: Style.margin
            width: parent.width - 2 * Style.margin
            spacing: Style.spacing

            Widget_Container2 {
                title: qenTranslations.lookUp("Time Format") + qenTranslations.languageBinder
                width: 250
                height: 110
                Row {
                    x: Style.margin
                    y: 4
                    spacing: Style.spacing
                    Widget_Quenco_RadioButton {
                        id: time12
                        objectName: "time12"
                        radioButtonText: qenTranslations.lookUp("12 Hr (AM/PM)") + qenTranslations.languageBinder
                    }
                    Widget_Quenco_RadioButton {
                        id: time24
                        objectName: "time24"
                        radioButtonText: qenTranslations.lookUp("24 Hr") + qenTranslations.languageBinder
                    }
                }
            }

            Widget_Container2 {
                title: qenTranslations.lookUp("Date Format") + qenTranslations.languageBinder
                width: 370
                height: 110
                Row {
                    x: Style.margin
                    y: 4
                    spacing: Style.spacing
                    Widget_Quenco_RadioButton {
                        id: dateDMY
                        objectName: "dateDMY"
                        radioButtonText: "DD-MM-YY"
                    }
                    Widget_Quenco_RadioButton {
                        id: dateMDY
                        objectName: "dateMDY"
                        radioButtonText: "MM-DD-YY"
                    }
                    Widget_Quenco_RadioButton {
                        id: dateYMD
                        objectName: "dateYMD"
                        radioButtonText: "YY-MM-DD"
                    }
                }
            }

            Widget_Container2 {
                title: qenTranslations.lookUp("Language") + qenTranslations.languageBinder
                width: 230
                height: 110
                z: 10 // the drop-down opens over the row below
                Widget_ComboBox {
                    id: languageCombo
                    objectName: "languageCombo"
                    x: Style.margin
                    y: 14
                    width: 200
                }
            }

            Widget_Container2 {
                title: qenTranslations.lookUp("Calories") + qenTranslations.languageBinder
                width: 250
                height: 170
                Column {
                    x: Style.margin
                    y: 4
                    spacing: Style.spacing
                    Row {
                        spacing: Style.spacing
                        Widget_Quenco_RadioButton {
                            id: caloriesOn
                            objectName: "caloriesOn"
                            radioButtonText: qenTranslations.lookUp("Calories On") + qenTranslations.languageBinder
                        }
                        Widget_Quenco_RadioButton {
                            id: caloriesOff
                            objectName: "caloriesOff"
                            radioButtonText: qenTranslations.lookUp("Calories Off") + qenTranslations.languageBinder
                        }
                    }
                    Widget_InputField {
                        id: cupOzField
                        objectName: "cupOzField"
                        label: qenTranslations.lookUp("Calories - Cup Oz") + qenTranslations.languageBinder
                        labelWidth: 150
                        boxWidth: 76
                        // Every edit is clipped to a whole number from 0 to 100.
                        onTextChanged: {
                            var masked = Utils.numberMask(text, 0, 100, 0);
                            if (masked !== text)
                                text = masked;
                        }
                        onTapped: keypad.showKeyboard(cupOzField, cupOzField.text, "NUMERIC", " / OZ")
                    }
                }
            }

            Widget_Container2 {
                title: qenTranslations.lookUp("Crew Serve") + qenTranslations.languageBinder
                width: 250
                height: 110
                Row {
                    x: Style.margin
                    y: 4
                    spacing: Style.spacing
                    Widget_Quenco_RadioButton {
                        id: crewEnabled
                        objectName: "crewEnabled"
                        radioButtonText: qenTranslations.lookUp("Enabled") + qenTranslations.languageBinder
                    }
                    Widget_Quenco_RadioButton {
                        id: crewDisabled
                        objectName: "crewDisabled"
                        radioButtonText: qenTranslations.lookUp("Disabled") + qenTranslations.languageBinder
                    }
                }
            }
        }

        Row {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: Style.margin
            spacing: Style.spacing

            Widget_Quenco_Button2 {
                objectName: "dateTimeButton"
                text: qenTranslations.lookUp("Date & Time") + qenTranslations.languageBinder
                onClicked: dateTime.showAsChild(page)
            }
            Widget_Quenco_Button2 {
                objectName: "sleepButton"
                text: qenTranslations.lookUp("Sleep Timer") + qenTranslations.languageBinder
                onClicked: sleepMode.showAsChild(page)
            }
            Widget_Quenco_Button2 {
                objectName: "keyboardButton"
                text: qenTranslations.lookUp("Display Keyboard") + qenTranslations.languageBinder
                onClicked: qenScriptLauncher.launchDetachedProcess("/usr/bin/onboard", [])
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
                onClicked: if (page.takeEntry()) page.save()
            }
            Widget_Quenco_Button2 {
                objectName: "backButton"
                text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
                onClicked: page.exitMenu()
            }
        }
    }

    RequestRestartDialog {
        id: restartDialog
        objectName: "restartDialog"
        onCancel: {
            crewEnabled.checked = page.loadedCrewServe;
            crewDisabled.checked = !page.loadedCrewServe;
        }
        // The restart only once the choice is stored: a refused write says
        // so and leaves the dialog to try again or cancel.
        onSaveAndRestart: {
            enabled = false;
            if (!page.stored(qenTableDictionary.setDictionaryValue("portionControlEnabled",
                                                                   crewEnabled.checked ? "true" : "false"),
                             page.tr("Error saving to database!"))) {
                enabled = true;
                return;
            }
            qenScriptLauncher.launchDetachedProcess(qenPaths.path("/usr/local/bin/quenco"), ["restart"]);
        }
    }
}
