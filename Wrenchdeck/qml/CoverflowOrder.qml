import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// Order of the brand cards on the pour screen's card carousel, per valve
// side. Each side lists the cards (every type but flavours) that have a valve
// on that side, highest order number first. A touched card is selected; the
// arrows move it one place. "Save" gives the cards the order numbers 12, 11,
// 10, ... by place.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Coverflow Order") + qenTranslations.languageBinder

    // Per side: [{ id, imageName }] in carousel order
    property var leftCards: []
    property var rightCards: []
    // The selected card: its side (MFV_LEFT, MFV_RIGHT, -1 for none) and place
    property int selectedSide: -1
    property int selectedIndex: -1
    // Order number of the first place; later places count down from it.
    readonly property int firstOrderNumber: 12

    onShowMenuChanged: if (showMenu) load()

    function orderColumn(side) {
        return side === MFV_LEFT ? "coverflowOrderLeft" : "coverflowOrderRight";
    }

    function readCards(side) {
        var valves = side === MFV_LEFT ? "leftValves" : "rightValves";
        var rows = qenDatabaseHelper.genericGetMapList(
            "SELECT id, imageName FROM syrups WHERE type!='flavor' AND " + valves + "!='' ORDER BY "
            + orderColumn(side) + " DESC");
        var cards = [];
        for (var i = 0; i < rows.length; ++i)
            cards.push({ id: rows[i][0], imageName: rows[i][1] === null ? "" : String(rows[i][1]) });
        return cards;
    }

    function load() {
        leftCards = readCards(MFV_LEFT);
        rightCards = readCards(MFV_RIGHT);
        selectedSide = -1;
        selectedIndex = -1;
    }

    function cards(side) {
        return side === MFV_LEFT ? leftCards : rightCards;
    }

    function select(side, index) {
        selectedSide = side;
        selectedIndex = index;
    }

    // Moves the selected card by step places (-1 towards the start, +1
    // towards the end); the selection follows it.
    function move(step) {
        if (selectedSide < 0)
            return;
        var list = cards(selectedSide).slice();
        var to = selectedIndex + step;
        if (selectedIndex < 0 || to < 0 || to >= list.length)
            return;
        var card = list[selectedIndex];
        list[selectedIndex] = list[to];
        list[to] = card;
        if (selectedSide === MFV_LEFT)
            leftCards = list;
        else
            rightCards = list;
        selectedIndex = to;
    }

    function imageUrl(name) {
        return name.length > 0 ? "file:///" + name.replace(/^\/+/, "") : "";
    }

    function save() {
        var ok = true;
        var sides = [MFV_LEFT, MFV_RIGHT];
        for (var s = 0; s < sides.length; ++s) {
            var list = cards(sides[s]);
            for (var i = 0; i < list.length; ++i) {
                if (!qenDatabaseHelper.genericQuery("UPDATE syrups SET " + orderColumn(sides[s]) + "=? WHERE id=?",
                                                    [firstOrderNumber - i, list[i].id]))
                    ok = false;
            }
        }
        if (page.stored(ok, qenTranslations.lookUp("save failed"))) {
            msgPopUp.showMessage(qenTranslations.lookUp("save successful"));
            exitMenu();
        }
    }

    Column {
        x: Style.margin
        y: Style.margin
        width: page.width - 2 * Style.margin
        spacing: Style.margin

        Repeater {
            model: [{ side: MFV_LEFT, title: "Left" }, { side: MFV_RIGHT, title: "Right" }]

            Widget_Container2 {
                id: group
                property int side: modelData.side
                width: parent.width
                height: 150
                title: qenTranslations.lookUp(modelData.title) + qenTranslations.languageBinder

                ListView {
                    id: cardList
                    objectName: group.side === MFV_LEFT ? "cardsLeft" : "cardsRight"
                    x: Style.margin
                    width: parent.width - 2 * Style.margin
                    height: 100
                    orientation: ListView.Horizontal
                    spacing: Style.margin
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.cards(group.side)
                    currentIndex: page.selectedSide === group.side ? page.selectedIndex : -1
                    onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)

                    delegate: Rectangle {
                        objectName: (group.side === MFV_LEFT ? "cardLeft_" : "cardRight_") + index
                        readonly property bool selected: page.selectedSide === group.side && page.selectedIndex === index
                        width: 100
                        height: 100
                        radius: 6
                        color: Style.pageColor
                        border.width: selected ? 4 : 1
                        border.color: selected ? Style.selectionColor : Style.textDimColor

                        Image {
                            anchors.fill: parent
                            anchors.margins: 6
                            source: page.imageUrl(modelData.imageName)
                            sourceSize.width: width
                            sourceSize.height: height
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                        }

                        MouseArea {
                            anchors.fill: parent
                            onClicked: page.select(group.side, index)
                        }
                    }
                }
            }
        }
    }

    Row {
        x: Style.margin
        y: page.height - height - Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "moveLeftButton"
            enabled: page.selectedSide >= 0 && page.selectedIndex > 0
            shortButton: true
            Widget_Triangle { anchors.centerIn: parent; width: 30; height: 30; arrowType: 3 }
            onClicked: page.move(-1)
        }

        Widget_Quenco_Button2 {
            objectName: "moveRightButton"
            enabled: page.selectedSide >= 0 && page.selectedIndex < page.cards(page.selectedSide).length - 1
            shortButton: true
            Widget_Triangle { anchors.centerIn: parent; width: 30; height: 30; arrowType: 4 }
            onClicked: page.move(1)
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
