import QtQuick 2.15
import "../js/style.js" as Style

// A table of texts. tableColumns holds one entry per column:
// [header text, width, alignment, font size (optional)], the alignment a
// Text.Align* value or "left", "center", "right". tableData holds the rows,
// each a list of cell texts. A touch on a header emits headerClicked(column),
// on a cell cellClicked(column, row) (or cellPressAndHold on a long press);
// with highlightRowOnPress the touched row is highlighted. moveToIndex(row)
// scrolls a row into view.
Rectangle {
    id: table

    property var tableColumns: []
    property var tableData: []
    property bool headerVisible: true
    property int rowHeight: 30
    property int headRowHeight: 40
    property bool highlightRowOnPress: false
    property int highlightedRow: -1
    property int fontSize: Style.fontSizeSmall + 2
    readonly property int rowCount: tableData ? tableData.length : 0
    readonly property int columnCount: tableColumns ? tableColumns.length : 0

    signal headerClicked(int column)
    signal cellClicked(int column, int row)
    signal cellPressAndHold(int column, int row)

    width: totalWidth()
    height: 300
    color: Style.listColor
    border.color: Style.panelBorderColor
    clip: true

    function columnTitle(c) {
        var col = tableColumns[c];
        return col && col.length > 0 ? String(col[0]) : "";
    }

    function columnWidth(c) {
        var col = tableColumns[c];
        return col && col.length > 1 ? Number(col[1]) : 100;
    }

    function columnAlignment(c) {
        var col = tableColumns[c];
        var a = col && col.length > 2 ? col[2] : Text.AlignLeft;
        if (typeof a === "number")
            return a;
        switch (String(a).toLowerCase()) {
        case "center": case "centre": return Text.AlignHCenter;
        case "right": return Text.AlignRight;
        }
        return Text.AlignLeft;
    }

    function columnFontSize(c) {
        var col = tableColumns[c];
        return col && col.length > 3 && Number(col[3]) > 0 ? Number(col[3]) : fontSize;
    }

    function totalWidth() {
        var w = 0;
        for (var c = 0; c < columnCount; ++c)
            w += columnWidth(c);
        return w;
    }

    function cellText(row, c) {
        var r = tableData[row];
        if (!r || c >= r.length || r[c] === undefined || r[c] === null)
            return "";
        return String(r[c]);
    }

    function moveToIndex(row) {
        if (row >= 0 && row < rowCount)
            body.positionViewAtIndex(row, ListView.Contain);
    }

    Row {
        id: header
        visible: table.headerVisible
        height: visible ? table.headRowHeight : 0

        Repeater {
            model: table.columnCount
            Rectangle {
                objectName: "tableHeader_" + index
                width: table.columnWidth(index)
                height: header.height
                color: headerArea.pressed ? Style.selectionColor : Style.buttonColor
                border.color: Style.panelBorderColor

                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    text: table.columnTitle(index)
                    color: Style.textColor
                    font.family: Style.fontFamily
                    font.pixelSize: table.columnFontSize(index)
                    font.bold: true
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: table.columnAlignment(index)
                    elide: Text.ElideRight
                }

                MouseArea {
                    id: headerArea
                    anchors.fill: parent
                    onClicked: table.headerClicked(index)
                }
            }
        }
    }

    ListView {
        id: body
        y: header.height
        width: table.width
        height: table.height - header.height
        clip: true
        model: table.tableData
        boundsBehavior: Flickable.StopAtBounds

        delegate: Row {
            id: row
            property int rowIndex: index
            height: table.rowHeight

            Repeater {
                model: table.columnCount
                Rectangle {
                    objectName: "tableCell_" + index + "_" + row.rowIndex
                    width: table.columnWidth(index)
                    height: table.rowHeight
                    color: (table.highlightRowOnPress && table.highlightedRow === row.rowIndex) ? Style.listPressedColor
                         : (row.rowIndex % 2 ? Style.listAlternateColor : Style.listColor)
                    border.color: "#c8ced4"
                    border.width: 1

                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        text: table.cellText(row.rowIndex, index)
                        color: Style.listTextColor
                        font.family: Style.fontFamily
                        font.pixelSize: table.columnFontSize(index)
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: table.columnAlignment(index)
                        elide: Text.ElideRight
                    }

                    MouseArea {
                        anchors.fill: parent
                        onPressed: if (table.highlightRowOnPress) table.highlightedRow = row.rowIndex
                        onClicked: table.cellClicked(index, row.rowIndex)
                        onPressAndHold: table.cellPressAndHold(index, row.rowIndex)
                    }
                }
            }
        }
    }
}
