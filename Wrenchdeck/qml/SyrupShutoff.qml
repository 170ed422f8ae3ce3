import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// Brand and flavour shut-off of the valve-board model: the settings
// brandsEnabled and flavorsEnabled, "1" (on) or "0" (off).
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Syrup Shutoff") + qenTranslations.languageBinder

    onShowMenuChanged: if (showMenu) load()

    function load() {
        brandsOn.checked = qenTableDictionary.getDictionaryValue("brandsEnabled") === "1";
        brandsOff.checked = !brandsOn.checked;
        flavorsOn.checked = qenTableDictionary.getDictionaryValue("flavorsEnabled") === "1";
        flavorsOff.checked = !flavorsOn.checked;
    }

    function save() {
        var ok = qenTableDictionary.setDictionaryValue("brandsEnabled", brandsOn.checked ? "1" : "0");
        ok = qenTableDictionary.setDictionaryValue("flavorsEnabled", flavorsOn.checked ? "1" : "0") && ok;
        if (page.stored(ok, qenTranslations.lookUp("Error saving to database"))) {
            msgPopUp.showMessage(qenTranslations.lookUp("Save Successful"));
            exitMenu();
        }
    }

    ButtonGroup { id: brandsGroup }
    ButtonGroup { id: flavorsGroup }

    Row {
        x: Style.margin
        y: Style.margin
        spacing: 2 * Style.margin

        Widget_Container2 {
            width: 300
            height: 140
            title: qenTranslations.lookUp("Brands") + qenTranslations.languageBinder

            Column {
                x: Style.margin
                spacing: Style.smallMargin
                Widget_RadioButton {
                    id: brandsOn
                    objectName: "brandsOn"
                    ButtonGroup.group: brandsGroup
                    radioButtonText: qenTranslations.lookUp("Brands On") + qenTranslations.languageBinder
                }
                Widget_RadioButton {
                    id: brandsOff
                    objectName: "brandsOff"
                    ButtonGroup.group: brandsGroup
                    radioButtonText: qenTranslations.lookUp("Brands Off") + qenTranslations.languageBinder
                }
            }
        }

        Widget_Container2 {
            width: 300
            height: 140
            title: qenTranslations.lookUp("Flavor Shots") + qenTranslations.languageBinder

            Column {
                x: Style.margin
                spacing: Style.smallMargin
                Widget_RadioButton {
                    id: flavorsOn
                    objectName: "flavorsOn"
                    ButtonGroup.group: flavorsGroup
                    radioButtonText: qenTranslations.lookUp("Flavor Shots On") + qenTranslations.languageBinder
                }
                Widget_RadioButton {
                    id: flavorsOff
                    objectName: "flavorsOff"
                    ButtonGroup.group: flavorsGroup
                    radioButtonText: qenTranslations.lookUp("Flavor Shots Off") + qenTranslations.languageBinder
                }
            }
        }
    }

    Row {
        x: page.width - width - Style.margin
        y: page.height - height - Style.margin
        spacing: Style.spacing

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
            onClicked: page.exitMenu()
        }
    }
}
