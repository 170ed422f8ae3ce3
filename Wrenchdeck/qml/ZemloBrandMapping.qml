import QtQuick 2.15
import Qt.labs.folderlistmodel 2.1
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style
import "javascript/zemlo.js" as Zemlo

// "Brand Mapping": which brand card the pour screen shows on each barrel.
// One card per barrel (numBarrels); a touch on a card opens the images of
// the brand-card folder, and the chosen image becomes that barrel's card in
// the `brands` table (imageName, and in `position` the numbers of the barrels
// that show it). The pour screen reads the mapping each time it comes back to
// the front, so the technician sees it on leaving the service menu.
//
// The demonstration mode shows chosen merchandiser codes on the pour screen
// instead of the controller's: on, the page turns the demo mode on and sends
// its codes (and sends them again on every change); off, it sends "off" for
// the system and every barrel and turns the demo mode off, after which the
// controller's real status is published again. Leaving the page turns it off.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Brand Mapping") + qenTranslations.languageBinder

    readonly property int numBarrels: Math.max(0, Math.min(4, systemConfig.numBarrels))
    readonly property string brandFolder: TIDEWELL_LOCATION_PICTURES_SHARED + "Brands/"
    readonly property bool connected: typeof zemloCon !== "undefined" && zemloCon !== null && zemloCon.isConnected

    // The image of each barrel (index 0 for barrel 1), "" for none.
    property var cards: []
    // The barrel whose card is being chosen (1 to numBarrels), 0 when none.
    property int choosingBarrel: 0
    property string lastError: ""

    // Demonstration mode: on or off, and the chosen codes (indexes into the
    // code lists of zemlo.js).
    property bool demoOn: false
    property int demoSystem: 0
    property var demoBarrels: [0, 0, 0, 0]

    onShowMenuChanged: {
        if (showMenu) {
            load();
        } else {
            choosingBarrel = 0;
            if (demoOn)
                setDemo(false);
        }
    }
    onNumBarrelsChanged: if (showMenu) load()

    function tr(text) {
        return qenTranslations.lookUp(text) + qenTranslations.languageBinder;
    }

    // The card of a barrel as the pour screen finds it: the first row whose
    // positions hold the barrel's number.
    function cardOf(barrel) {
        var answer = qenDatabaseHelper.genericGetColumn(
            "SELECT imageName FROM brands WHERE position LIKE ? ORDER BY id", ["%" + barrel + "%"]);
        return answer === undefined || answer === null ? "" : String(answer);
    }

    function load() {
        var list = [];
        for (var b = 1; b <= numBarrels; ++b)
            list.push(cardOf(b));
        cards = list;
    }

    // Makes `imageName` the card of `barrel` ("" takes the barrel's card
    // away): the barrel leaves every other row, a row left without barrels
    // goes, and the image's row gains the barrel (a new row when the image
    // has none). The statements share one transaction: the change is saved
    // whole or not at all, so that a refused insert leaves the old card in
    // place. Only bound values reach the statements.
    function mapBarrel(barrel, imageName) {
        if (barrel < 1 || barrel > numBarrels)
            return false;
        var open = qenDatabaseHelper.genericQuery("BEGIN IMMEDIATE");
        var rows = open ? qenDatabaseHelper.genericGetMapList("SELECT id, imageName, position FROM brands ORDER BY id")
                        : null;
        var ok = open && rows !== undefined && rows !== null;
        var found = false;
        for (var i = 0; ok && i < rows.length; ++i) {
            var id = rows[i][0];
            var name = rows[i][1] === null ? "" : String(rows[i][1]);
            var before = Zemlo.positions(rows[i][2]);
            var after = before.filter(function (n) { return n !== barrel; });
            if (imageName !== "" && name === imageName && !found) {
                found = true;
                after.push(barrel);
                after.sort();
            }
            if (after.join(",") === before.join(","))
                continue;
            if (after.length === 0)
                ok = qenDatabaseHelper.genericQuery("DELETE FROM brands WHERE id=?", [id]);
            else
                ok = qenDatabaseHelper.genericQuery("UPDATE brands SET position=? WHERE id=?", [after.join(","), id]);
        }
        if (ok && imageName !== "" && !found)
            ok = qenDatabaseHelper.genericQuery("INSERT INTO brands (imageName, position) VALUES (?, ?)",
                                                [imageName, String(barrel)]);
        if (open) {
            ok = ok && qenDatabaseHelper.genericQuery("COMMIT");
            if (!ok)
                qenDatabaseHelper.genericQuery("ROLLBACK");
        }
        lastError = ok ? "" : tr("The brand mapping could not be saved");
        console.log("Brand mapping: barrel " + barrel + " = " + (imageName === "" ? "no card" : imageName)
                    + (ok ? "" : " (not saved)"));
        load();
        return ok;
    }

    function choose(imageName) {
        var barrel = choosingBarrel;
        choosingBarrel = 0;
        mapBarrel(barrel, imageName);
    }

    // --- demonstration mode

    function demoCodes() {
        var codes = [Zemlo.merchSystemCodes[demoSystem][0]];
        for (var b = 0; b < 4; ++b)
            codes.push(b < numBarrels ? Zemlo.merchBarrelCodes[demoBarrels[b]][0] : Zemlo.MBS_BRL_OFF);
        return codes;
    }

    function sendDemoCodes() {
        var c = demoCodes();
        event.merchStatus(c[0], c[1], c[2], c[3], c[4]);
    }

    function setDemo(on) {
        if (on === demoOn)
            return;
        if (on) {
            demoOn = true;
            event.setDemoMode(true);
            sendDemoCodes();
        } else {
            demoOn = false;
            event.merchStatus(Zemlo.MSS_OFF_MODE, Zemlo.MBS_BRL_OFF, Zemlo.MBS_BRL_OFF,
                              Zemlo.MBS_BRL_OFF, Zemlo.MBS_BRL_OFF);
            event.setDemoMode(false);
        }
    }

    function nextSystemCode() {
        demoSystem = (demoSystem + 1) % Zemlo.merchSystemCodes.length;
        if (demoOn)
            sendDemoCodes();
    }

    function nextBarrelCode(barrel) {
        var list = demoBarrels.slice();
        list[barrel] = (list[barrel] + 1) % Zemlo.merchBarrelCodes.length;
        demoBarrels = list;
        if (demoOn)
            sendDemoCodes();
    }

    // --- the cards

    readonly property int cardSize: Math.min(150, Math.floor((width - 2 * Style.margin - 3 * Style.spacing) / 4))

    Row {
        id: cardRow
        objectName: "cardRow"
        x: Style.margin
        y: Style.margin
        spacing: Style.spacing

        Repeater {
            model: page.numBarrels
            Rectangle {
                id: card
                objectName: "card_" + (index + 1)
                readonly property string imageName: page.cards.length > index ? page.cards[index] : ""
                // Whether the image file is there, looked up in its folder
                // (a missing file shows a placeholder, not an empty card).
                readonly property bool checked: imageName !== "" && fileCheck.status === FolderListModel.Ready
                readonly property bool missing: checked && fileCheck.count === 0
                readonly property bool present: checked && fileCheck.count > 0

                FolderListModel {
                    id: fileCheck
                    folder: card.imageName !== "" ? Zemlo.fileUrl(Zemlo.folderOf(card.imageName)) : ""
                    nameFilters: card.imageName !== "" ? [Zemlo.wildcardLiteral(Zemlo.fileNameOf(card.imageName))] : []
                    showDirs: false
                    showDotAndDotDot: false
                    showHidden: true
                }
                width: page.cardSize
                height: page.cardSize + 24
                radius: 6
                color: cardArea.pressed ? Style.keyPressedColor : Style.pageColor
                border.width: page.choosingBarrel === index + 1 ? 4 : 1
                border.color: page.choosingBarrel === index + 1 ? Style.selectionColor : Style.textDimColor

                Image {
                    id: cardImage
                    objectName: "cardImage"
                    x: 6
                    y: 6
                    width: parent.width - 12
                    height: parent.height - 36
                    source: card.present ? Zemlo.fileUrl(card.imageName) : ""
                    fillMode: Image.PreserveAspectFit
                    sourceSize.width: 256
                    sourceSize.height: 256
                    asynchronous: true
                    visible: status === Image.Ready
                }

                // No card, or its image file is gone.
                Text {
                    objectName: "cardPlaceholder"
                    x: 6
                    y: 6
                    width: parent.width - 12
                    height: parent.height - 36
                    visible: card.imageName === "" || card.missing
                    text: (card.missing ? page.tr("Image Missing") : page.tr("No Card")) + qenTranslations.languageBinder
                    color: card.missing ? Style.alertTextColor : Style.textDimColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                }

                Text {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.tr("Barrel") + " " + (index + 1) + qenTranslations.languageBinder
                    color: Style.textColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeNormal
                    font.bold: true
                }

                MouseArea {
                    id: cardArea
                    anchors.fill: parent
                    onClicked: page.choosingBarrel = index + 1
                }
            }
        }
    }

    Text {
        objectName: "hintText"
        x: cardRow.x + cardRow.width + 2 * Style.margin
        y: cardRow.y
        width: page.width - x - Style.margin
        height: page.cardSize + 24
        text: page.tr("Touch a card to choose its image.") + qenTranslations.languageBinder
        color: Style.textDimColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }

    Text {
        objectName: "mappingErrorText"
        x: Style.margin
        y: cardRow.y + cardRow.height + 4
        width: page.width - 2 * Style.margin
        visible: page.lastError !== ""
        text: page.lastError
        color: Style.alertTextColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeNormal
        elide: Text.ElideRight
    }

    // --- the demonstration mode

    Widget_Container2 {
        id: demoBox
        objectName: "demoBox"
        x: Style.margin
        y: cardRow.y + page.cardSize + 24 + 28
        width: page.width - 3 * Style.margin - 108
        height: page.height - y - Style.margin
        title: qenTranslations.lookUp("Demonstration Mode") + qenTranslations.languageBinder

        Column {
            x: Style.margin
            y: 4
            spacing: Style.spacing

            Row {
                spacing: Style.spacing
                Widget_Quenco_Button2 {
                    objectName: "demoButton"
                    textButton: true
                    shortButton: true
                    checked: page.demoOn
                    text: (page.demoOn ? qenTranslations.lookUp("Demo On") : qenTranslations.lookUp("Demo Off"))
                          + qenTranslations.languageBinder
                    onClicked: page.setDemo(!page.demoOn)
                }
                Widget_Quenco_Button2 {
                    objectName: "demoSystemButton"
                    textButton: true
                    shortButton: true
                    width: 2 * 150 + Style.spacing
                    text: page.tr("System") + "\n" + page.tr(Zemlo.merchSystemCodes[page.demoSystem][1])
                          + qenTranslations.languageBinder
                    onClicked: page.nextSystemCode()
                }
            }
            Row {
                spacing: Style.spacing
                Repeater {
                    model: page.numBarrels
                    Widget_Quenco_Button2 {
                        objectName: "demoBarrelButton_" + (index + 1)
                        textButton: true
                        shortButton: true
                        width: Math.min(150, (demoBox.width - 2 * Style.margin - 3 * Style.spacing) / 4)
                        text: page.tr("Barrel") + " " + (index + 1) + "\n"
                              + page.tr(Zemlo.merchBarrelCodes[page.demoBarrels[index]][1]) + qenTranslations.languageBinder
                        onClicked: page.nextBarrelCode(index)
                    }
                }
            }

            // The mapping and the demonstration need no controller; say that
            // there is none all the same.
            Text {
                objectName: "notConnectedText"
                visible: !page.connected
                text: page.tr("No controller connected") + qenTranslations.languageBinder
                color: Style.alertTextColor
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeNormal
            }
        }
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: page.exitMenu()
    }

    // --- the image chooser, over the page while a barrel's card is chosen

    Rectangle {
        id: chooser
        objectName: "imageChooser"
        anchors.fill: parent
        visible: page.choosingBarrel > 0
        color: Style.backgroundColor
        border.width: 2
        border.color: Style.menuBorderColor
        z: 10

        MouseArea { anchors.fill: parent }

        Text {
            x: Style.margin
            y: Style.margin
            width: parent.width - 3 * Style.margin - 108
            text: page.tr("Choose the card for barrel") + " " + page.choosingBarrel + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeLarge
            font.bold: true
            elide: Text.ElideRight
        }

        FolderListModel {
            id: images
            folder: Zemlo.fileUrl(page.brandFolder)
            nameFilters: ["*.png", "*.PNG", "*.jpg", "*.JPG", "*.jpeg", "*.JPEG", "*.bmp", "*.BMP"]
            showDirs: false
            sortField: FolderListModel.Name
        }

        GridView {
            id: imageGrid
            objectName: "imageGrid"
            x: Style.margin
            y: 44
            width: parent.width - 3 * Style.margin - 108
            height: parent.height - y - Style.margin
            cellWidth: 130
            cellHeight: 150
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: images

            delegate: Rectangle {
                objectName: "image_" + fileName
                width: 120
                height: 140
                radius: 4
                color: imageArea.pressed ? Style.keyPressedColor : Style.pageColor
                border.width: 1
                border.color: Style.textDimColor

                Image {
                    x: 6
                    y: 6
                    width: parent.width - 12
                    height: parent.height - 34
                    source: Zemlo.fileUrl(filePath)
                    fillMode: Image.PreserveAspectFit
                    sourceSize.width: 256
                    sourceSize.height: 256
                    asynchronous: true
                }
                Text {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    x: 4
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    text: fileName
                    color: Style.textColor
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeSmall
                    elide: Text.ElideMiddle
                }
                MouseArea {
                    id: imageArea
                    anchors.fill: parent
                    onClicked: page.choose(filePath)
                }
            }
        }

        Text {
            objectName: "noImagesText"
            anchors.centerIn: imageGrid
            visible: images.count === 0
            text: page.tr("No brand images found") + qenTranslations.languageBinder
            color: Style.textDimColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }

        Column {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: Style.margin
            spacing: Style.spacing

            Widget_Quenco_Button2 {
                objectName: "noCardButton"
                textButton: true
                shortButton: true
                text: qenTranslations.lookUp("No Card") + qenTranslations.languageBinder
                onClicked: page.choose("")
            }
            Widget_Quenco_Button2 {
                objectName: "chooserCancelButton"
                textButton: true
                shortButton: true
                text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
                onClicked: page.choosingBarrel = 0
            }
        }
    }
}
