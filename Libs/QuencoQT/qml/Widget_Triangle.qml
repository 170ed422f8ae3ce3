import QtQuick 2.15

// An arrow head. arrowType takes the values of Enums.ArrowType: 1 up, 2 down,
// 3 left (the default), 4 right; 0 draws nothing.
Canvas {
    id: triangle

    property int arrowType: 3
    property color color: "white"

    width: 20
    height: 20
    onArrowTypeChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d");
        ctx.reset();
        if (arrowType < 1 || arrowType > 4)
            return;
        var w = width, h = height;
        ctx.fillStyle = triangle.color;
        ctx.beginPath();
        if (arrowType === 1) {
            ctx.moveTo(0, h); ctx.lineTo(w, h); ctx.lineTo(w / 2, 0);
        } else if (arrowType === 2) {
            ctx.moveTo(0, 0); ctx.lineTo(w, 0); ctx.lineTo(w / 2, h);
        } else if (arrowType === 3) {
            ctx.moveTo(w, 0); ctx.lineTo(w, h); ctx.lineTo(0, h / 2);
        } else {
            ctx.moveTo(0, 0); ctx.lineTo(0, h); ctx.lineTo(w, h / 2);
        }
        ctx.closePath();
        ctx.fill();
    }
}
