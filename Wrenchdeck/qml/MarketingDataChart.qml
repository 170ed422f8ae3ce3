import QtQuick 2.15
import QtCharts 2.3
import QtQuick.Controls 1.4 as C1
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// The sales chart: ounces (gallons, liters or percent) per syrup between two
// days, as bars or as a pie. Syrups at or below 1 % of the total are left
// out. A touch on a bar or slice shows that brand's flavour combinations; a
// touch there goes back. Made by the Sales Data page when opened and
// destroyed when closed (closed()).
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Sales Data") + qenTranslations.languageBinder

    // "bar" or "pie"
    property string chartType: "bar"
    // "Ounces", "Gallons", "Liters" or "Percent"
    property string unit: "Ounces"
    property bool flavorView: false
    property date firstDay: new Date()
    // What is drawn, for the bars and the slices in order: the syrup id each
    // stands for, its label and value.
    property var barIds: []
    property var barLabels: []
    property var barValues: []
    property var sliceIds: []
    property var sliceLabels: []

    signal closed()

    Component.onCompleted: {
        var first = qenTableStats.getStatsFirstDate();
        var parts = String(first).split("-");
        if (parts.length === 3)
            firstDay = new Date(parseInt(parts[0], 10), parseInt(parts[1], 10) - 1, parseInt(parts[2], 10));
        startCalendar.selectedDate = firstDay;
        endCalendar.selectedDate = new Date();
        loadSyrups();
    }

    function dayText(d) {
        return Qt.formatDate(d, "yyyy-MM-dd");
    }

    // A value in the chosen unit; `sum` is the total ounces for percent.
    function convert(ounces, sum) {
        switch (unit) {
        case "Gallons": return ounces / 128;
        case "Liters": return ounces * 0.0295735;
        case "Percent": return sum === 0 ? 0 : ounces / sum * 100;
        }
        return ounces;
    }

    function unitText() {
        switch (unit) {
        case "Gallons": return "gal";
        case "Liters": return "liter";
        case "Percent": return "%";
        }
        return "oz";
    }

    function flavorAxisText() {
        switch (unit) {
        case "Gallons": return "g";
        case "Liters": return "l";
        case "Percent": return "%";
        }
        return "oz";
    }

    function draw(ids, labels, values, sliceTexts, axisTitle) {
        bars.clear();
        pie.clear();
        var barLabelList = [], barValueList = [], barIdList = [];
        for (var i = 0; i < ids.length; ++i) {
            if (labels[i].bar) {
                barIdList.push(ids[i]);
                barLabelList.push(labels[i].text);
                barValueList.push(values[i]);
            }
        }
        var max = 0;
        for (var j = 0; j < barValueList.length; ++j)
            max = Math.max(max, barValueList[j]);
        categories.categories = barLabelList;
        valueAxis.max = max > 0 ? max : 1;
        valueAxis.titleText = axisTitle;
        if (barValueList.length > 0)
            bars.append(unitText(), barValueList);
        for (var k = 0; k < sliceTexts.length; ++k)
            pie.append(sliceTexts[k], values[k]);
        barIds = barIdList;
        barLabels = barLabelList;
        barValues = barValueList;
        sliceIds = ids;
        sliceLabels = sliceTexts;
    }

    function loadSyrups() {
        var rows = qenTableStats.getGraphDataSyrups(dayText(startCalendar.selectedDate), dayText(endCalendar.selectedDate));
        if (!rows || rows.length === 0)
            return;
        flavorView = false;
        var sum = 0;
        for (var i = 0; i < rows.length; ++i)
            sum += Number(rows[i][3]);
        var ids = [], labels = [], values = [], slices = [];
        for (var r = 0; r < rows.length; ++r) {
            var ounces = Number(rows[r][3]);
            if (!(ounces > sum * 0.01))
                continue;
            var name = String(rows[r][1]);
            var value = convert(ounces, sum);
            ids.push(Number(rows[r][0]));
            labels.push({ text: name, bar: name !== "Unknown" && value > 0 });
            values.push(value);
            slices.push(name + ", " + value.toFixed(1) + " " + unitText());
        }
        draw(ids, labels, values, slices, unitText());
    }

    function loadFlavors(syrupId) {
        var rows = qenTableStats.getGraphDataFlavors(syrupId, dayText(startCalendar.selectedDate),
                                                     dayText(endCalendar.selectedDate));
        if (!rows || rows.length === 0)
            return;
        flavorView = true;
        var sum = 0;
        for (var i = 0; i < rows.length; ++i)
            sum += Number(rows[i][4]);
        var ids = [], labels = [], values = [], slices = [];
        for (var r = 0; r < rows.length; ++r) {
            var name = String(rows[r][1]);
            var flavors = rows[r][2] ? rows[r][2] : [];
            var value = convert(Number(rows[r][4]), sum === 0 ? 1 : sum);
            var withFlavors = flavors.length > 0 ? name + "," + flavors.join(",") : name;
            ids.push(Number(rows[r][0]));
            labels.push({ text: withFlavors, bar: true });
            values.push(value);
            slices.push(flavors.length > 0 ? withFlavors + ", " + value.toFixed(1) + " " + unitText()
                                           : name + " " + value.toFixed(1) + " " + unitText());
        }
        draw(ids, labels, values, slices, flavorAxisText());
    }

    // A touch on bar or slice `index` of the drawn lists.
    function barTapped(index) {
        if (flavorView)
            loadSyrups();
        else if (index >= 0 && index < barIds.length)
            loadFlavors(barIds[index]);
    }

    function sliceTapped(index) {
        if (flavorView)
            loadSyrups();
        else if (index >= 0 && index < sliceIds.length)
            loadFlavors(sliceIds[index]);
    }

    function setUnit(u) {
        unit = u;
        loadSyrups();
    }

    Column {
        id: controls
        x: Style.margin
        y: Style.margin
        spacing: Style.smallMargin

        Text {
            text: qenTranslations.lookUp("Start Date") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
        C1.Calendar {
            id: startCalendar
            objectName: "startCalendar"
            width: 300
            height: 230
            minimumDate: page.firstDay
            maximumDate: new Date()
            onReleased: page.loadSyrups()
        }
        Text {
            text: qenTranslations.lookUp("End Date") + qenTranslations.languageBinder
            color: Style.textColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeNormal
        }
        C1.Calendar {
            id: endCalendar
            objectName: "endCalendar"
            width: 300
            height: 230
            minimumDate: page.firstDay
            maximumDate: new Date()
            onReleased: page.loadSyrups()
        }
    }

    Column {
        id: choices
        anchors.left: controls.right
        anchors.leftMargin: Style.margin
        y: Style.margin
        spacing: Style.smallMargin

        Column {
            spacing: Style.smallMargin
            Widget_Quenco_RadioButton {
                objectName: "barChart"
                checked: true
                radioButtonText: qenTranslations.lookUp("Bar Chart") + qenTranslations.languageBinder
                onClicked: page.chartType = "bar"
            }
            Widget_Quenco_RadioButton {
                objectName: "pieChart"
                radioButtonText: qenTranslations.lookUp("Pie Chart") + qenTranslations.languageBinder
                onClicked: page.chartType = "pie"
            }
        }
        Item { width: 1; height: Style.margin }
        Column {
            spacing: Style.smallMargin
            Repeater {
                model: ["Ounces", "Gallons", "Liters", "Percent"]
                Widget_Quenco_RadioButton {
                    objectName: "unit" + modelData
                    checked: index === 0
                    radioButtonText: qenTranslations.lookUp(modelData) + qenTranslations.languageBinder
                    onClicked: page.setUnit(modelData)
                }
            }
        }
    }

    ChartView {
        id: barChart
        objectName: "barChartView"
        anchors.left: choices.right
        anchors.leftMargin: Style.margin
        anchors.right: parent.right
        anchors.rightMargin: Style.margin
        y: Style.margin
        height: parent.height - 2 * Style.margin - 80
        visible: page.chartType === "bar"
        antialiasing: true
        legend.visible: false

        BarSeries {
            id: bars
            axisX: BarCategoryAxis {
                id: categories
                labelsFont.pointSize: 8
            }
            axisY: ValueAxis {
                id: valueAxis
                min: 0
            }
            onClicked: page.barTapped(index)
        }
    }

    ChartView {
        id: pieChart
        objectName: "pieChartView"
        anchors.fill: barChart
        visible: page.chartType === "pie"
        antialiasing: true
        legend.visible: false

        PieSeries {
            id: pie
            onClicked: {
                for (var i = 0; i < pie.count; ++i) {
                    if (pie.at(i) === slice) {
                        page.sliceTapped(i);
                        return;
                    }
                }
            }
            onSliceAdded: slice.labelVisible = true
        }
    }

    Widget_Quenco_Button2 {
        objectName: "backButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        shortButton: true
        text: qenTranslations.lookUp("Back") + qenTranslations.languageBinder
        onClicked: {
            page.exitMenu();
            page.closed();
        }
    }
}
