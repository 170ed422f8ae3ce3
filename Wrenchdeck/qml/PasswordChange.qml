import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/utils.js" as Utils

// "Password Change": the operator, manager and technician passwords (digits
// only). The menu calls setAccessLevel(level) before it opens the page; a
// field shows from its own level up. Stored passwords are shown masked and a
// new one is typed from an empty pad; "Save" writes all three.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Password Change") + qenTranslations.languageBinder

    property int accessLevel: 0

    function setAccessLevel(level) {
        accessLevel = level;
    }

    onShowMenuChanged: if (showMenu) load()

    function masked(text) {
        return "*".repeat(text.length);
    }

    function load() {
        operatorField.text = qenTableDictionary.getDictionaryValue("passwordLevel1");
        managerField.text = qenTableDictionary.getDictionaryValue("passwordLevel2");
        technicianField.text = qenTableDictionary.getDictionaryValue("passwordLevel3");
    }

    // The pad's entry for field: field is its owner, editTarget its sender.
    function edit(field) {
        keypad.showKeyboard(editTarget, "", "NUMERIC", "", field);
    }

    function save() {
        var saved = qenTableDictionary.setDictionaryValue("passwordLevel1", operatorField.text);
        saved = qenTableDictionary.setDictionaryValue("passwordLevel2", managerField.text) && saved;
        saved = qenTableDictionary.setDictionaryValue("passwordLevel3", technicianField.text) && saved;
        if (page.stored(saved, qenTranslations.lookUp("save failed"))) {
            msgPopUp.showMessage(qenTranslations.lookUp("save successful"));
            page.exitMenu();
        }
    }

    // Takes the keyboard's result and hands it to the field whose entry it
    // is (the entry's owner, also when the next field takes the entry):
    // digits only, "0" when none is left (a cleared field). Its text rests on
    // a mark the pad cannot type, so every result, also an empty one, is a
    // change. It never holds a stored password.
    Item {
        id: editTarget
        readonly property string restMark: "\u0001"
        property string text: restMark
        onTextChanged: {
            if (text === restMark)
                return;
            var field = keypad.owner;
            if (field === operatorField || field === managerField || field === technicianField)
                field.text = Utils.digitsOnly(text, "0");
            text = restMark;
        }
    }

    Column {
        x: 3 * Style.margin
        y: 3 * Style.margin
        spacing: 2 * Style.spacing

        Widget_InputField {
            id: operatorField
            objectName: "operatorField"
            label: qenTranslations.lookUp("Operator Password") + qenTranslations.languageBinder
            displayText: page.masked(text)
            visible: page.accessLevel >= 1
            onTapped: page.edit(operatorField)
        }
        Widget_InputField {
            id: managerField
            objectName: "managerField"
            label: qenTranslations.lookUp("Manager Password") + qenTranslations.languageBinder
            displayText: page.masked(text)
            visible: page.accessLevel >= 2
            onTapped: page.edit(managerField)
        }
        Widget_InputField {
            id: technicianField
            objectName: "technicianField"
            label: qenTranslations.lookUp("Technician Password") + qenTranslations.languageBinder
            displayText: page.masked(text)
            visible: page.accessLevel >= 3
            onTapped: page.edit(technicianField)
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
