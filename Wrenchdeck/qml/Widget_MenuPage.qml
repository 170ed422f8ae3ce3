import QtQuick 2.15
import "javascript/style.js" as Style

// Base of every service page. A page slides between activeMenuXPos (shown)
// and hiddenMenuXPos (hidden, and then invisible); showMenu says which one it
// is, and pages load their data when it turns true.
//
//     SomePage {                      // a file whose root is Widget_MenuPage
//         pageTitle: qenTranslations.lookUp("Some Page") + qenTranslations.languageBinder
//         onShowMenuChanged: if (showMenu) load()
//     }
//     somePage.showAsChild(serviceMenu)   // open it from the menu
//     somePage.exitMenu()                 // back to the menu
//
// A page that needs a larger frame (its visual parent) asks for it with
// resizeFrame or growFrame while it shows; the frame's size from before
// comes back when the page closes: exitMenu, or closePage when the root page
// sends the technician back to the login with pages open. A page that opened
// pages of its own over itself closes them on `closing`; a file chooser
// opened with openFileChooser closes with the page by itself, and so do the
// field keyboard's entry the page opened (ended as by its Cancel key) and
// the questions inside the page (items with closesWithPage, such as
// Widget_ConfirmationDialog). A page that another page covers (showAsChild),
// or that opens a chooser or importer over itself (openOver), ends its
// keyboard entry.
//
// A button that stores what the page's fields hold (Save) takes the entry
// still open on a field keyboard first, as its enter key would, and stores
// only when that went through:
//
//     onClicked: if (page.takeEntry()) page.save()
//
// A page looks at every write it makes and goes on only when it went
// through; stored() says so for it when it did not, and what would follow
// the write (its success message, leaving the page, a restart) is left out:
//
//     if (!page.stored(qenTableDictionary.setDictionaryValue(key, value)))
//         return;
//
// Work a page runs while events flow (a script, a network test, a copy, an
// installation) belongs to the program, not to one showing of the page: the
// program's runningWork knows it runs, and the idle services (reboot,
// automatic update, screen sleep) wait for it. The page begins and ends it
// here; with the shield on (the default) the page's choices take no touch
// until the work is done, for as long as the page shows as it did when the
// work began:
//
//     var job = page.beginWork("network test");
//     ... the work, events flowing ...
//     if (page.endWork(job))
//         ... the result, on the page that started it ...
//
// The page's Back (backControl) takes touches also under the shield: the
// page can be left at any time, as by a return to the login, and the work
// runs on.
//
// A page that is left (exitMenu, or closePage on a return to the login) lets
// go of its shield; shown again while the work still runs it takes touches,
// keeps its start controls off (workRunning(name)) and says that the work
// runs. endWork answers false then: the result no longer belongs on a page
// that shows afresh.
Rectangle {
    id: page

    property string pageTitle: ""
    property int hiddenMenuXPos: -2000
    property int activeMenuXPos: 0
    property var parentMenu: null
    property bool showMenu: false
    // Size given back to the visual parent on leaving (0: leave it alone), for
    // pages that widen their parent while they show; set by resizeFrame.
    property int myheight: 0
    property int mywidth: 0
    // The file chooser the page opened, while it is open.
    property var fileChooser: null
    // True while work that this showing of the page began runs with its
    // shield on (beginWork): nothing on the page takes a touch.
    property bool working: false
    // Counts the times the page closed; work remembers the showing it began in.
    property int showing: 0
    // The page's Back, which takes touches also while the page works (null:
    // nothing does).
    property Item backControl: null

    signal menuActivated()
    // The page closes: close what it opened over itself.
    signal closing()

    color: "transparent"
    x: showMenu ? activeMenuXPos : hiddenMenuXPos
    visible: x !== hiddenMenuXPos

    Behavior on x {
        NumberAnimation { duration: Style.slideDuration; easing.type: Easing.OutCubic }
    }

    // The root page is the topmost item with a title property; it shows the
    // title of the page in front.
    function rootPage() {
        var found = null;
        for (var item = page.parent; item; item = item.parent) {
            if (item.title !== undefined)
                found = item;
        }
        return found;
    }

    function setRootTitle(text) {
        var root = rootPage();
        if (root)
            root.title = text;
    }

    function showAsChild(menu) {
        if (menu !== undefined && menu !== null)
            parentMenu = menu;
        setRootTitle(pageTitle);
        if (parentMenu && parentMenu.showMenu !== undefined)
            parentMenu.showMenu = false;
        if (parentMenu)
            endKeyboardsOf(parentMenu);
        showMenu = true;
        menuActivated();
    }

    // The frame at frameWidth by frameHeight (0 keeps that side at its size
    // from before) until the page closes. Called again, as when the page
    // shows once more, it starts from the same size from before.
    function resizeFrame(frameWidth, frameHeight) {
        if (!parent)
            return;
        if (mywidth === 0 && myheight === 0) {
            mywidth = parent.width;
            myheight = parent.height;
        }
        parent.width = frameWidth > 0 ? frameWidth : mywidth;
        parent.height = frameHeight > 0 ? frameHeight : myheight;
    }

    // The frame larger by so many pixels than its size from before.
    function growFrame(byWidth, byHeight) {
        if (parent)
            resizeFrame((mywidth > 0 ? mywidth : parent.width) + byWidth,
                        (myheight > 0 ? myheight : parent.height) + byHeight);
    }

    // A file chooser (Widget_File_Select with these properties) over host,
    // this page when none is given, that hands the chosen file to chosen. It
    // closes with the page, also by a return to the login, so that nothing
    // is started from it without a login. Null when it could not be made.
    function openFileChooser(host, properties, chosen) {
        var created = openOver(Qt.resolvedUrl("../../Libs/QuencoQT/qml/Widget_File_Select.qml"), host, properties);
        if (created === null)
            return null;
        fileChooser = created;
        created.fileSelected.connect(chosen);
        created.Component.destruction.connect(function() {
            if (page.fileChooser === created)
                page.fileChooser = null;
        });
        return created;
    }

    // What the page opens over itself (a file chooser, the media importer):
    // the item of url (a full URL) made with properties inside host, this
    // page when none is given. As for a page of its own (showAsChild), the
    // field keyboard entry the page opened first ends as by its Cancel key:
    // its keys would lie over what now takes the touches. Null when it could
    // not be made.
    function openOver(url, host, properties) {
        var component = Qt.createComponent(url);
        var created = component.status === Component.Ready ? component.createObject(host ? host : page, properties)
                                                           : null;
        if (created === null) {
            console.warn("not available:", url, component.errorString());
            return null;
        }
        endKeyboardsOf(page);
        return created;
    }

    // The root page's field keyboards (none where the page is shown alone).
    function fieldKeyboards() {
        var list = [];
        if (typeof kb2 !== "undefined" && kb2)
            list.push(kb2);
        if (typeof keypad !== "undefined" && keypad)
            list.push(keypad);
        return list;
    }

    // Ends, as their Cancel key does, the field keyboard entries that item
    // (this page or a part of it) or an item inside it opened.
    function endKeyboardsOf(item) {
        var keyboards = fieldKeyboards();
        for (var i = 0; i < keyboards.length; ++i)
            keyboards[i].cancelFor(item);
    }

    // A page (or a part of one with takeEntry of its own) is what its fields
    // share: a field's keyboard shown for the next field of the same page
    // takes the entry of the one before as its enter key does
    // (Widget_Keyboard). A page fills its fields from the store when it is
    // opened (menuActivated), not when it shows again over a page of its
    // own, so that what was typed there stays.
    //
    // Takes, as their enter key does, the field keyboard entries that item
    // (this page when left out, or a part of it such as a sub-page) or an
    // item inside it opened: the text goes into the field and the page's own
    // handlers of submit() run; an entry nothing was typed in ends as by
    // Cancel. False when one of them refused the text (or asked again): then
    // nothing is to be stored.
    function takeEntry(item) {
        var owner = (item === undefined || item === null) ? page : item;
        var keyboards = fieldKeyboards();
        var taken = true;
        for (var i = 0; i < keyboards.length; ++i) {
            if (!keyboards[i].submitFor(owner))
                taken = false;
        }
        return taken;
    }

    // Closes the questions and pop-ups inside item that close with their page.
    function closeQuestionsIn(item) {
        var children = item.children;
        for (var i = 0; i < children.length; ++i) {
            var child = children[i];
            if (child.closesWithPage === true && typeof child.close === "function")
                child.close();
            closeQuestionsIn(child);
        }
    }

    // What item (this page or a part of it, such as a sub-page) opened over
    // the program ends: its field keyboard entry as by Cancel, its questions.
    function endOpenedBy(item) {
        endKeyboardsOf(item);
        closeQuestionsIn(item);
    }

    // The program's record of running work (none where the page is shown
    // alone).
    function runningWorkObject() {
        return (typeof runningWork !== "undefined" && runningWork) ? runningWork : null;
    }

    // Work of this name begins; the job it returns ends it (endWork). With
    // `shield` left out or true the page takes no touch until it ended.
    function beginWork(name, shield) {
        var work = runningWorkObject();
        var job = { name: name, ticket: work ? work.begin(name) : 0, showing: page.showing, shield: shield !== false };
        if (job.shield)
            working = true;
        return job;
    }

    // The job's work ended. True when the page still shows as it did when
    // the work began, so that its result belongs on the page.
    function endWork(job) {
        var work = runningWorkObject();
        if (work)
            work.end(job.ticket);
        var same = job.showing === page.showing;
        if (same && job.shield)
            working = false;
        return same;
    }

    // A program of the scripts folder run as work of this name (beginWork,
    // shielded unless `shield` is false), waited for with events flowing;
    // one still running after `limitSeconds` is stopped. The launcher's
    // outcome (programOutcome) with `here`: whether the page still shows as
    // it did when the work began (endWork). `ended`, when given, runs once
    // the program ended, before its work ends.
    function runAsWork(name, program, args, limitSeconds, shield, ended) {
        var job = beginWork(name, shield);
        var outcome = { ending: "notStarted", code: 0, succeeded: false, output: "" };
        try {
            outcome = qenScriptLauncher.programOutcome(program, args, limitSeconds * 1000);
        } finally {
            try {
                if (ended)
                    ended();
            } finally {
                outcome.here = endWork(job);
            }
        }
        if (outcome.ending === "timedOut")
            console.log("The " + name + " did not end within " + limitSeconds + " s and was stopped");
        return outcome;
    }

    // Whether work of this name runs, begun by any showing of any page (in
    // a binding, it follows the work).
    function workRunning(name) {
        var work = runningWorkObject();
        return work !== null && work.names.indexOf(name) >= 0;
    }

    // Closes the page, also when it is hidden under a page of its own: hidden,
    // what it opened closed, the frame at its size from before. The work it
    // runs goes on without its shield.
    function closePage() {
        ++showing;
        working = false;
        showMenu = false;
        var open = fileChooser;
        fileChooser = null;
        if (open)
            open.close();
        endOpenedBy(page);
        closing();
        if (parent) {
            if (mywidth > 0)
                parent.width = mywidth;
            if (myheight > 0)
                parent.height = myheight;
        }
        mywidth = 0;
        myheight = 0;
    }

    // Whether `written` (what a write to the database answered) is true. When
    // it is not, the failure is shown full-screen until the user closes it:
    // `failureText` when given (the page's own text), else "Save failed".
    function stored(written, failureText) {
        if (written === true)
            return true;
        var text = failureText === undefined ? qenTranslations.lookUp("Save failed") : failureText;
        console.log("not stored:", text);
        if (typeof msgPopUp !== "undefined" && msgPopUp)
            msgPopUp.showMessage(text, 0, true);
        return false;
    }

    // Whether the point (x, y) of the page lies on its Back, shown and on.
    function onBackControl(x, y) {
        var back = backControl;
        if (!back || !back.visible || !back.enabled)
            return false;
        var at = back.mapFromItem(page, x, y);
        return back.contains(at);
    }

    // Over the page while it works: touches end here, but for those on the
    // page's Back, which go on to it.
    MouseArea {
        objectName: "workingShield"
        anchors.fill: parent
        z: 10000
        visible: page.working
        onPressed: mouse.accepted = !page.onBackControl(mouse.x, mouse.y)
    }

    function exitMenu() {
        closePage();
        if (parentMenu) {
            if (parentMenu.showMenu !== undefined)
                parentMenu.showMenu = true;
            if (parentMenu.pageTitle !== undefined)
                setRootTitle(parentMenu.pageTitle);
        }
    }
}
