import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// Sold-out brands of the valve-board model. One toggle per brand valve of
// each side, showing the brand on that valve; a checked (crossed-out) toggle
// marks the brand sold out. The masks are the settings soldOutLeft and
// soldOutRight (bit n: the brand on valve n+1 of that side); useSoldOutText
// adds the words "Sold Out" to the sold-out cards of the pour screen.
// Nothing is written until "Save".
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Sold Out Brands") + qenTranslations.languageBinder

    property int wideWidth: 1700
    property int soldOutLeft: 0
    property int soldOutRight: 0
    property bool useSoldOutText: true
    // Brand image per valve button, "" for none
    property var imagesLeft: []
    property var imagesRight: []

    onShowMenuChanged: {
        if (showMenu) {
            resizeFrame(wideWidth, 0);
            load();
        }
    }

    function readMask(key) {
        var value = parseInt(qenTableDictionary.getDictionaryValue(key), 10);
        return isNaN(value) ? 0 : value;
    }

    // "file:///" and the stored name; an empty name gives no image.
    function imageUrl(name) {
        var text = name === undefined || name === null ? "" : String(name);
        return text.length > 0 ? "file:///" + text.replace(/^\/+/, "") : "";
    }

    function brandImages(column, count) {
        var images = [];
        for (var i = 0; i < count; ++i) {
            images.push(imageUrl(qenDatabaseHelper.genericGetColumn(
                "SELECT imageName FROM syrups WHERE type='brand' AND " + column + "=?", [String(i + 1)])));
        }
        return images;
    }

    function load() {
        soldOutLeft = readMask("soldOutLeft");
        soldOutRight = readMask("soldOutRight");
        useSoldOutText = qenTableDictionary.getDictionaryValue("useSoldOutText") === "1";
        imagesLeft = brandImages("leftValves", brandValvesLeft.length);
        imagesRight = brandImages("rightValves", brandValvesRight.length);
    }

    function isSoldOut(mask, index) {
        return (mask & (1 << index)) !== 0;
    }

    function setSoldOut(side, index, soldOut) {
        var bit = 1 << index;
        if (side === MFV_LEFT)
            soldOutLeft = soldOut ? (soldOutLeft | bit) : (soldOutLeft & ~bit);
        else
            soldOutRight = soldOut ? (soldOutRight | bit) : (soldOutRight & ~bit);
    }

    function writeKey(key, value) {
        return qenDatabaseHelper.genericQuery("UPDATE dictionary SET value=? WHERE name=?", [value, key]);
    }

    function save() {
        var writes = [["soldOutLeft", String(soldOutLeft)],
                      ["soldOutRight", String(soldOutRight)],
                      ["useSoldOutText", useSoldOutText ? "1" : "0"]];
        for (var i = 0; i < writes.length; ++i) {
            if (!writeKey(writes[i][0], writes[i][1])) {
                msgPopUp.showMessage(qenTranslations.lookUp("Save failed"), 0, true);
                break;
            }
        }
        exitMenu();
    }

    Row {
        id: sides
        x: Style.margin
        y: Style.margin
        spacing: 2 * Style.margin

        Repeater {
            model: [{ side: MFV_LEFT, columns: 8, title: "Left", names: brandValvesLeft },
                    { side: MFV_RIGHT, columns: 7, title: "Right", names: brandValvesRight }]

            Widget_Container2 {
                id: group
                property int side: modelData.side
                title: qenTranslations.lookUp(modelData.title) + qenTranslations.languageBinder
                width: grid.width + 2 * Style.margin + 4
                height: page.height - buttons.height - 4 * Style.margin

                Grid {
                    id: grid
                    x: Style.margin
                    y: Style.margin
                    columns: modelData.columns
                    spacing: Style.margin

                    Repeater {
                        model: modelData.names

                        Widget_RadioButton2 {
                            objectName: (group.side === MFV_LEFT ? "soldOutLeft_" : "soldOutRight_") + index
                            autoExclusive: false
                            tileSize: 80
                            width: 80
                            radioButtonText: qenTranslations.lookUp(modelData) + qenTranslations.languageBinder
                            imgBtnSource: (group.side === MFV_LEFT ? page.imagesLeft : page.imagesRight)[index] || ""
                            readonly property int mask: group.side === MFV_LEFT ? page.soldOutLeft : page.soldOutRight
                            checked: page.isSoldOut(mask, index)
                            xout: checked
                            onToggled: {
                                page.setSoldOut(group.side, index, checked);
                                // the toggle replaced the binding; the mask shows again on the next load
                                checked = Qt.binding(function() { return page.isSoldOut(mask, index); });
                            }
                        }
                    }
                }
            }
        }
    }

    Row {
        id: buttons
        x: Style.margin
        y: page.height - height - Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "soldOutTextToggle"
            width: 220
            textButton: true
            checkable: true
            checked: page.useSoldOutText
            text: qenTranslations.lookUp("Add \"Sold Out\" Text\r\nTo Coverflow") + qenTranslations.languageBinder
            onClicked: {
                page.useSoldOutText = checked;
                checked = Qt.binding(function() { return page.useSoldOutText; });
            }
        }
    }

    Row {
        x: page.width - width - Style.margin
        y: buttons.y
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "saveButton"
            textButton: true
            text: qenTranslations.lookUp("Save") + qenTranslations.languageBinder
            onClicked: page.save()
        }

        Widget_Quenco_Button2 {
            objectName: "cancelButton"
            textButton: true
            text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
    }
}
