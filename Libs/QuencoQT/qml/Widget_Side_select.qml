import QtQuick 2.15
import "../js/style.js" as Style

// Choice of the left (0) or right (1) valve board. A touch or select(side)
// sets selectedMFV and emits selectedChanged(index).
Row {
    id: sideSelect

    property int selectedMFV: 0
    property string leftText: qenTranslations.lookUp("Left") + qenTranslations.languageBinder
    property string rightText: qenTranslations.lookUp("Right") + qenTranslations.languageBinder

    signal selectedChanged(int index)

    spacing: 10
    opacity: enabled ? 1 : Style.disabledOpacity

    function select(side) {
        selectedMFV = side === 1 ? 1 : 0;
        selectedChanged(selectedMFV);
    }

    Widget_Quenco_Button2 {
        objectName: "sideLeft"
        text: sideSelect.leftText
        shortButton: true
        checked: sideSelect.selectedMFV === 0
        onClicked: sideSelect.select(0)
    }

    Widget_Quenco_Button2 {
        objectName: "sideRight"
        text: sideSelect.rightText
        shortButton: true
        checked: sideSelect.selectedMFV === 1
        onClicked: sideSelect.select(1)
    }
}
