.pragma library
// Page turns for the manual viewer: two notifier objects, made once on the
// application object, each with one signal. nextPage() and prevPage() emit
// them; every Widget_FileView listens to both.

var nextNotifier = null;
var prevNotifier = null;

function make() {
    if (nextNotifier === null) {
        nextNotifier = Qt.createQmlObject("import QtQml 2.15; QtObject { signal nextPage() }", Qt.application, "qmlsignals.js");
        prevNotifier = Qt.createQmlObject("import QtQml 2.15; QtObject { signal prevPage() }", Qt.application, "qmlsignals.js");
    }
}

function next() {
    make();
    return nextNotifier;
}

function prev() {
    make();
    return prevNotifier;
}

function nextPage() {
    next().nextPage();
}

function prevPage() {
    prev().prevPage();
}
