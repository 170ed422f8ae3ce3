import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/Libs/QuencoQT/qml"
import "qrc:/Wrenchdeck/qml"

// Buttons, radio buttons, lists, the table, the sliders, the countdown and
// the confirmation dialog, driven by touches.
Item {
    id: root
    width: 1280
    height: 800
    property string title: ""

    Rectangle {
        anchors.fill: parent
        color: "#1d2731"
    }

    Row {
        id: buttonRow
        x: 10
        y: 10
        spacing: 10
        Widget_Quenco_Button2 { id: button2; text: "Save" }
        Widget_Quenco_Button2 { id: checkButton; text: "Toggle"; checkable: true }
        Widget_Quenco_Button2 { id: smallButton; text: "S"; smallButton: true }
        Widget_Quenco_Button2 { id: shortButton; text: "Short"; shortButton: true }
        Widget_Quenco_Button { id: oldButton; text: "Old" }
        Widget_Quenco_Button { id: oldBlank; text: "Blank"; hiddenButVisible: true }
        Widget_Trash_Button { id: trash }
        Widget_Side_select { id: sides }
    }

    Row {
        id: radioRow
        x: 10
        y: 120
        spacing: 20
        Widget_RadioButton { id: radioA; radioButtonText: "12 Hr (AM/PM)"; radioButtonValue: "12"; checked: true }
        Widget_RadioButton { id: radioB; radioButtonText: "24 Hr"; radioButtonValue: "24" }
        Widget_RadioButton2 { id: tileA; radioButtonText: "A1"; xout: true; autoExclusive: false; checked: true }
        Widget_Quenco_RadioButton { id: quencoA; radioButtonText: "On"; ButtonGroup.group: onOff }
        Widget_Quenco_RadioButton { id: quencoB; radioButtonText: "Off"; ButtonGroup.group: onOff; checked: true }
    }
    ButtonGroup { id: onOff }

    Widget_ComboBox {
        id: combo
        x: 10
        y: 240
        textList: ["English", "German", "Spanish", "French"]
        valueList: ["english", "german", "spanish"]
    }

    ListModel {
        id: zones
        ListElement { name: "Europe/Berlin"; code: "CET" }
        ListElement { name: "America/Denver"; code: "MST" }
        ListElement { name: "Asia/Tokyo"; code: "JST" }
    }

    Widget_ComboBox2 {
        id: combo2
        x: 230
        y: 240
        model: zones
        textRole: "name"
        valueRole: "code"
    }

    Widget_ScrollList {
        id: scrollList
        x: 450
        y: 240
        height: 200
        listTitle: "Manuals"
        listText: ["install.pdf", "service.pdf", "parts.pdf"]
    }

    Widget_ScrollWheel2 {
        id: wheel
        xLocation: 670
        yLocation: 240
        model: ["1", "2", "3", "4"]
    }

    Widget_Table {
        id: table
        x: 770
        y: 240
        height: 160
        tableColumns: [["Name", 100, "left"], ["Type", 100, "center"], ["Message", 200, Text.AlignRight, 12]]
        tableData: [["Wrenchdeck", "Error", "first"], ["Pourdeck", "Warning", "second"], ["Valvekeep", "Message", "third"],
                    ["Reelcast", "Critical", "fourth"], ["Patchwell", "Error", "fifth"], ["Telemetra", "Error", "sixth"]]
        highlightRowOnPress: true
    }

    Widget_TimeSlider {
        id: timeSlider
        x: 10
        y: 470
        width: 480
    }

    Widget_Slider {
        id: slider
        x: 880
        y: 560
        width: 390
        label: position
    }

    Widget_CircularProgress {
        id: countdown
        x: 10
        y: 540
        width: 200
        height: 200
        seconds: 1
        name: "Touch here to start"
    }

    Widget_ProgressBar { x: 230; y: 560; value: 40; showText: true }
    Widget_ControlButton { x: 230; y: 600; text: "Barrel 1"; status: true }
    Widget_Container2 {
        x: 560; y: 540; width: 300; height: 150; title: "Crew Serve"; titleBold: true
        Widget_RadioButton { x: 10; y: 10; radioButtonText: "Enabled" }
        Widget_RadioButton { x: 10; y: 50; radioButtonText: "Disabled"; checked: true }
    }

    Widget_ConfirmationDialog {
        id: dialog
    }

    SignalSpy { id: clickedSpy; target: button2; signalName: "clicked" }
    SignalSpy { id: oldClickedSpy; target: oldButton; signalName: "buttonClicked" }
    SignalSpy { id: blankClickedSpy; target: oldBlank; signalName: "buttonClicked" }
    SignalSpy { id: sideSpy; target: sides; signalName: "selectedChanged" }
    SignalSpy { id: comboSpy; target: combo; signalName: "indexChanged" }
    SignalSpy { id: combo2Spy; target: combo2; signalName: "comboItemSelected" }
    SignalSpy { id: listSpy; target: scrollList; signalName: "currentIndexChanged" }
    SignalSpy { id: wheelSpy; target: wheel; signalName: "scrolled" }
    SignalSpy { id: wheelStepSpy; target: wheel; signalName: "currentIndexChanged" }
    SignalSpy { id: headerSpy; target: table; signalName: "headerClicked" }
    SignalSpy { id: cellSpy; target: table; signalName: "cellClicked" }
    SignalSpy { id: leftSpy; target: timeSlider; signalName: "handlerLeftTimeHasChanged" }
    SignalSpy { id: rightSpy; target: timeSlider; signalName: "handlerRightTimeHasChanged" }
    SignalSpy { id: begunSpy; target: countdown; signalName: "begun" }
    SignalSpy { id: finishedSpy; target: countdown; signalName: "finished" }
    SignalSpy { id: yesSpy; target: dialog; signalName: "yes" }
    SignalSpy { id: noSpy; target: dialog; signalName: "no" }

    TestCase {
        name: "Buttons"
        when: windowShown

        function test_sizes_data() {
            return [
                { tag: "default", item: button2, w: 108, h: 96 },
                { tag: "small", item: smallButton, w: 65, h: 68 },
                { tag: "short", item: shortButton, w: 108, h: 68 }
            ];
        }
        function test_sizes(data) {
            compare(data.item.width, data.w);
            compare(data.item.height, data.h);
        }

        function test_clickCheckableDisabledHidden() {
            mouseClick(button2);
            compare(clickedSpy.count, 1);
            verify(!button2.checked, "not checkable");
            mouseClick(checkButton);
            verify(checkButton.checked);
            mouseClick(checkButton);
            verify(!checkButton.checked);

            button2.enabled = false;
            compare(button2.opacity, 0.35);
            mouseClick(button2);
            compare(clickedSpy.count, 1, "a disabled button takes no touch");
            button2.enabled = true;
            button2.hidden = true;
            verify(!button2.visible);
            button2.hidden = false;
        }

        function test_olderButtonStates() {
            oldButton.setSelected();
            verify(oldButton.isSelected());
            mouseClick(oldButton);
            compare(oldClickedSpy.count, 1);
            oldButton.setDisabled();
            verify(oldButton.isDisabled());
            mouseClick(oldButton);
            compare(oldClickedSpy.count, 1);
            oldButton.setHidden();
            verify(!oldButton.visible, "hidden and out of the row");
            oldBlank.setHidden();
            verify(oldBlank.visible, "keeps its place");
            compare(oldBlank.opacity, 0);
            mouseClick(oldBlank);
            compare(blankClickedSpy.count, 0, "an empty place takes no touch");
            oldButton.setNormal();
            oldBlank.setNormal();
            mouseClick(oldBlank);
            compare(blankClickedSpy.count, 1);
        }

        function test_trashBlinksWhileChecked() {
            var idle = String(trash.color);
            mouseClick(trash);
            verify(trash.checked);
            var first = String(trash.color);
            verify(first !== idle, first + " after " + idle);
            tryVerify(function() { return String(trash.color) !== first; }, 1500, "blinks");
            mouseClick(trash);
            verify(!trash.checked);
            compare(String(trash.color), idle);
        }

        function test_sideSelect() {
            compare(sides.selectedMFV, 0);
            mouseClick(findChild(sides, "sideRight"));
            compare(sides.selectedMFV, 1);
            compare(sideSpy.count, 1);
            compare(sideSpy.signalArguments[0][0], 1);
            sides.select(0);
            compare(sides.selectedMFV, 0);
        }
    }

    TestCase {
        name: "RadioButtons"
        when: windowShown

        function test_exclusiveSiblings() {
            verify(radioA.checked);
            mouseClick(radioB);
            verify(radioB.checked);
            verify(!radioA.checked);
            verify(tileA.checked, "a toggle tile is not part of the group");
            compare(radioB.radioButtonValue, "24");
        }

        function test_buttonGroup() {
            verify(quencoB.checked);
            mouseClick(quencoA);
            verify(quencoA.checked);
            verify(!quencoB.checked);
            compare(onOff.checkedButton, quencoA);
        }

        function test_tileToggles() {
            mouseClick(tileA);
            verify(!tileA.checked);
            mouseClick(tileA);
            verify(tileA.checked);
        }
    }

    TestCase {
        name: "Lists"
        when: windowShown

        function init() {
            comboSpy.clear();
            combo2Spy.clear();
            listSpy.clear();
            wheelSpy.clear();
        }

        function cleanup() {
            if (combo2.dropdown)
                combo2.dropdown.close();
        }

        function test_comboBox() {
            compare(combo.getCurrentText(), "English");
            mouseClick(combo);
            verify(combo.dropDownOpen);
            var drop = findChild(combo, "comboDropDown");
            verify(drop.height <= 205 + 2);
            mouseClick(findChild(combo, "comboItem_2"));
            verify(!combo.dropDownOpen);
            compare(comboSpy.count, 1);
            compare(comboSpy.signalArguments[0][0], 2);
            compare(comboSpy.signalArguments[0][1], "Spanish");
            compare(comboSpy.signalArguments[0][2], "spanish");
            compare(combo.getIndexValue(3), "French", "a missing value is the text");
            verify(combo.moveToValue("german"));
            compare(combo.getCurrentText(), "German");
            verify(!combo.moveToText("Klingon"));
            compare(comboSpy.count, 1, "moves do not signal");
            combo.clear();
            compare(combo.currentListIndex, -1);
            compare(combo.getCurrentText(), "");
            combo.textList = ["English", "German", "Spanish", "French"];
            combo.valueList = ["english", "german", "spanish"];
        }

        // The list opens on the topmost item, above the test's root.
        function dropdownBox() {
            return findChild(root.parent, "dropdownBox");
        }

        function test_comboBox2OpensAListOverThePage() {
            compare(combo2.selectedText, "");
            mouseClick(combo2);
            verify(dropdownBox() !== null, "the list was created over the page");
            tryVerify(function() { return findChild(root.parent, "dropdownItem_1") !== null; }, 1000, "entries shown");
            mouseClick(findChild(root.parent, "dropdownItem_1"));
            compare(combo2Spy.count, 1);
            compare(combo2Spy.signalArguments[0][0], 1);
            compare(combo2Spy.signalArguments[0][1], "MST");
            compare(combo2.selectedIndex, 1);
            compare(combo2.selectedText, "America/Denver");
            tryVerify(function() { return dropdownBox() === null; }, 1000, "the list is gone");
            // a touch beside the list closes it without a choice
            mouseClick(combo2);
            verify(dropdownBox() !== null);
            mouseClick(root, 5, root.height - 5);
            tryVerify(function() { return dropdownBox() === null; }, 1000);
            compare(combo2Spy.count, 1);
        }

        function test_scrollList() {
            compare(scrollList.getCurrentIndex(), -1);
            compare(scrollList.getCurrentText(), "");
            mouseClick(findChild(scrollList, "listItem_1"));
            compare(listSpy.count, 1);
            compare(scrollList.getCurrentText(), "service.pdf");
            verify(scrollList.moveToText("parts.pdf"));
            compare(scrollList.getCurrentIndex(), 2);
            compare(listSpy.count, 1, "moves do not signal");
            scrollList.listText = ["only.pdf"];
            compare(scrollList.getCurrentIndex(), -1, "a shorter list drops the selection");
        }

        function test_scrollWheelWrapsAndRepeats() {
            wheel.setCurrentText("4");
            compare(wheel.getCurrentIndex(), 3);
            compare(wheelSpy.count, 0, "setCurrentText does not signal");
            mouseClick(findChild(wheel, "wheelPlus"));
            compare(wheel.getCurrentText(), "1", "wraps to the first");
            compare(wheelSpy.count, 1);
            compare(wheelSpy.signalArguments[0][0], 0);
            mouseClick(findChild(wheel, "wheelMinus"));
            compare(wheel.getCurrentText(), "4", "wraps to the last");
            // holding steps every 250 ms, the release signals once. A loaded
            // machine may run the repeat late or twice in one go: count the
            // steps taken instead of waiting for one expected text.
            var minus = findChild(wheel, "wheelMinus");
            wheelStepSpy.clear();
            mousePress(minus);
            tryVerify(function() { return wheelStepSpy.count >= 3; }, 5000, "three steps while held");
            mouseRelease(minus);
            var steps = wheelStepSpy.count;
            compare(wheel.getCurrentIndex(), ((3 - steps) % 4 + 4) % 4, "one step down per repeat from 4");
            compare(wheelSpy.count, 3);
            compare(wheelSpy.signalArguments[2][0], wheel.getCurrentIndex(), "the release signals where it stopped");
            wait(600);
            compare(wheelStepSpy.count, steps, "no step after the release");
            wheel.setCurrentText("no such entry");
            compare(wheel.getCurrentIndex(), 0);
            wheel.setCurrentIndex(2);
            compare(wheelSpy.count, 4);
            compare(wheel.getTextAt(2), "3");
        }
    }

    TestCase {
        name: "Table"
        when: windowShown

        function test_headerAndCellTouches() {
            mouseClick(findChild(table, "tableHeader_2"));
            compare(headerSpy.count, 1);
            compare(headerSpy.signalArguments[0][0], 2);
            mouseClick(findChild(table, "tableCell_1_2"));
            compare(cellSpy.count, 1);
            compare(cellSpy.signalArguments[0][0], 1);
            compare(cellSpy.signalArguments[0][1], 2);
            compare(table.highlightedRow, 2);
            compare(table.cellText(2, 2), "third");
            compare(table.columnAlignment(1), Text.AlignHCenter);
            compare(table.columnAlignment(2), Text.AlignRight);
            compare(table.width, 400);
        }

        function test_moveToIndex() {
            table.moveToIndex(5);
            var cell = findChild(table, "tableCell_0_5");
            verify(cell !== null);
            var p = cell.mapToItem(table, 0, 0);
            verify(p.y >= table.headRowHeight && p.y + cell.height <= table.height + 1, "row 5 in view at " + p.y);
        }
    }

    TestCase {
        name: "Sliders"
        when: windowShown

        function init() {
            leftSpy.clear();
            rightSpy.clear();
            standInDictionary.setDictionaryValue("timeFormat", "24");
            timeSlider.readTimeFormat();
            timeSlider.defaultSlider = false;
        }

        function test_timeSliderPlacesAndConverts() {
            timeSlider.setHandlerLeftTime("10:00");
            timeSlider.setHandlerRightTime("15:30");
            compare(timeSlider.leftTime, "10:00");
            compare(timeSlider.rightTime, "15:30");
            compare(leftSpy.count + rightSpy.count, 0, "placing a handle does not signal");
            compare(timeSlider.timeToPosition("00:00"), -timeSlider.step / 2);
            compare(timeSlider.positionToTime(timeSlider.timeToPosition("07:30"), false), "07:30");
            compare(timeSlider.minutesToTime(1440, false), "24:00");
            timeSlider.timeFormat = "12";
            compare(timeSlider.minutesToTime(1440, true), "12:00 am");
            compare(timeSlider.minutesToTime(19 * 60 + 30, true), "07:30 pm");
            compare(timeSlider.minutesToTime(9 * 60, true), "09:00 am");
            compare(timeSlider.minutesToTime(12 * 60 + 30, true), "12:30");
            compare(timeSlider.minutesToTime(19 * 60 + 30, false), "19:30", "stored times stay 24-hour");
        }

        // Drags a handle by `steps` steps, in the slider's coordinates (the
        // handle moves under the pointer).
        function dragHandle(name, steps) {
            var handle = findChild(timeSlider, name);
            var x = handle.x + handle.width / 2, y = handle.height / 2;
            var step = timeSlider.step;
            mousePress(timeSlider, x, y);
            for (var i = 1; i <= Math.abs(steps); ++i)
                mouseMove(timeSlider, x + (steps > 0 ? i : -i) * step, y);
            mouseRelease(timeSlider, x + steps * step, y);
        }

        function test_dragSnapsAndSignals() {
            timeSlider.setHandlerLeftTime("10:00");
            timeSlider.setHandlerRightTime("15:00");
            dragHandle("timeSliderStop", 6);
            compare(timeSlider.rightTime, "18:00");
            verify(rightSpy.count > 0);
            compare(rightSpy.signalArguments[rightSpy.count - 1][0], "18:00");
            // the start handle stops one step before the stop handle
            dragHandle("timeSliderStart", 20);
            compare(timeSlider.leftTime, "17:30");
            // the stop handle at the right edge is 24:00, the start at the left 00:00
            dragHandle("timeSliderStop", 20);
            compare(timeSlider.rightTime, "24:00");
            dragHandle("timeSliderStart", -40);
            compare(timeSlider.leftTime, "00:00");
        }

        function test_defaultSliderWritesNoTimes() {
            timeSlider.defaultSlider = true;
            timeSlider.setHandlerLeftTime("10:00");
            timeSlider.setHandlerRightTime("20:00");
            dragHandle("timeSliderStart", 4);
            compare(timeSlider.leftTime, "12:00");
            compare(leftSpy.count, 0);
        }

        function test_timeFormatFromTheSettings() {
            standInDictionary.setDictionaryValue("timeFormat", "12");
            timeSlider.visible = false;
            timeSlider.visible = true;
            compare(timeSlider.timeFormat, "12");
            timeSlider.setHandlerLeftTime("13:00");
            compare(findChild(timeSlider, "timeSliderStartLabel").text, "01:00 pm");
        }

        function test_spans() {
            timeSlider.timelineUpdate(0, timeSlider.timeToPosition("08:00"), timeSlider.timeToPosition("12:00"), "#a6cee3");
            timeSlider.mark(1, "09:00", "10:00");
            compare(timeSlider.timelines.length, 2);
            compare(timeSlider.timelines[1].color, String(timeSlider.backgroundColor));
            compare(timeSlider.timelines[0].end - timeSlider.timelines[0].start, 8 * timeSlider.step);
        }

        function test_slider() {
            slider.value = 15;
            compare(slider.position, 15);
            compare(findChild(slider, "sliderLabel").text, "15");
            var s = findChild(slider, "slider");
            mouseClick(s, s.width - 2, s.height / 2);
            compare(slider.position, 47);
        }
    }

    TestCase {
        name: "Countdown"
        when: windowShown

        function test_touchStartsAndItEnds() {
            verify(!countdown.running);
            mouseClick(countdown);
            compare(begunSpy.count, 1);
            verify(countdown.running);
            mouseClick(countdown);
            compare(begunSpy.count, 1, "a second touch does not restart it");
            tryCompare(finishedSpy, "count", 1, 2000);
            verify(!countdown.running);
            countdown.resetValues();
            compare(countdown.fraction, 0);
        }
    }

    TestCase {
        name: "ConfirmationDialog"
        when: windowShown

        function init() {
            yesSpy.clear();
            noSpy.clear();
        }

        function cleanup() {
            standInTranslations.setPrefix("");
            dialog.close();
            dialog.noButtonVisible = true;
        }

        function test_yesAndNoClose() {
            dialog.show();
            verify(dialog.visible);
            compare(findChild(dialog, "dialogLabel").text, "Are you sure ?");
            verify(testFiles.saveScreenshot(root, "controls-dialog") !== "");
            mouseClick(findChild(dialog, "dialogYes"));
            verify(!dialog.visible);
            compare(yesSpy.count, 1);
            dialog.show();
            mouseClick(findChild(dialog, "dialogNo"));
            verify(!dialog.visible);
            compare(noSpy.count, 1);
        }

        function test_onlyOneButton() {
            var question = dialog.label;
            dialog.label = "Please insert a USB memory stick and try again.";
            dialog.noButtonVisible = false;
            dialog.show();
            verify(!findChild(dialog, "dialogNo").visible);
            mouseClick(findChild(dialog, "dialogYes"));
            compare(yesSpy.count, 1);
            dialog.label = question;
        }

        function test_textsFollowTheLanguage() {
            var yes = findChild(dialog, "dialogYes");
            compare(yes.text, "Yes");
            standInTranslations.setPrefix("(G)");
            compare(yes.text, "(G)Yes");
        }
    }

    TestCase {
        name: "ControlsScreenshot"
        when: windowShown

        function test_screenshot() {
            timeSlider.setHandlerLeftTime("08:00");
            timeSlider.setHandlerRightTime("17:00");
            timeSlider.timelineUpdate(0, timeSlider.timeToPosition("08:00"), timeSlider.timeToPosition("17:00"), "#a6cee3");
            wait(100);
            verify(testFiles.saveScreenshot(root, "controls") !== "");
        }
    }
}
