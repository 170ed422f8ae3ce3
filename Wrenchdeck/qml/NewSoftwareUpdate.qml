import QtQuick 2.15
import "../../Libs/QuencoQT/qml"
import "javascript/style.js" as Style

// "Software Update": installs the newest package of the update folder with
// the installer and restarts. The service menu asks it at every showing
// whether a package is waiting, and the automatic update runs it.
//
// A package "quenwick-<name>.tar.gz" carries the package name <name>; the
// lock file of an outside updater hides every package, and a package of the
// running version is deleted at the first check.
Widget_MenuPage {
    id: page

    pageTitle: qenTranslations.lookUp("Software Update") + qenTranslations.languageBinder

    // Full path of the chosen package.
    property string updateFilename: ""
    // A package other than the running version is ready.
    property bool newSoftwareAvail: false
    property string updateText: qenTranslations.lookUp("A new software update is available to install") + qenTranslations.languageBinder
    // The waits around the installation, in seconds: before the installer
    // starts and while a failure shows (installWait), and for each of the
    // closing messages (messageWait).
    property int installWait: 10
    property int messageWait: 5
    // How long each step of the installer (the import, the install) may run
    // before it is stopped and the installation fails, in seconds.
    property int installLimitSeconds: 3600

    // The installation runs (runUpdate, begun by this showing, an earlier
    // one or the automatic update): no second one starts meanwhile.
    readonly property string installWork: "software installation"
    readonly property bool installing: workRunning(installWork)
    // The package name of the installation that runs.
    property string installingName: ""
    // The showing (msgPopUp's token) of the last message that said why an
    // update did not install; 0 for none.
    property int failureMessage: 0

    property string updateFolder: TIDEWELL_LOCATION_SOFTWARE_UPDATE
    readonly property string installer: qenPaths.path("/usr/local/bin/quenco")
    readonly property string updateLock: qenPaths.path("/tmp/TidewellUpdate.lck")

    onShowMenuChanged: {
        if (!showMenu)
            return;
        if (installing) {
            updateText = qenTranslations.lookUp("Installing New Software") + " (" + installingName + ")..."
                         + qenTranslations.lookUp("Please wait");
            return;
        }
        checkForNewSoftware();
        updateText = qenTranslations.lookUp("A new software update is available to install") + "\n" + packageName(updateFilename);
        console.log("Software update ready: " + updateFilename);
    }

    // The text after the last "quenwick-" and before the following
    // ".tar.gz"; without "quenwick-", the whole path up to ".tar.gz".
    function packageName(path) {
        var marker = "quenwick-";
        var at = path.lastIndexOf(marker);
        var name = at >= 0 ? path.substring(at + marker.length) : path;
        var end = name.indexOf(".tar.gz");
        return end >= 0 ? name.substring(0, end) : name;
    }

    function checkForNewSoftware() {
        var files = qenFileHelper.getAllInFolder(updateFolder);
        if (files.length === 0 || qenFileHelper.isPathFile(updateLock)) {
            newSoftwareAvail = false;
            updateFilename = "";
            return;
        }
        console.log("Found update files (" + files.length + ")...");
        var best = 0;
        var chosen = files[0];
        for (var i = 0; i < files.length; ++i) {
            console.log(files[i]);
            var time = qenFileHelper.getFileTime(updateFolder + files[i]);
            if (time > best) {
                best = time;
                chosen = files[i];
            }
        }
        updateFilename = updateFolder + chosen;
        var version = qenVersions.getUIVersion();
        if (updateFilename.indexOf(version + ".tar.gz") >= 0) {
            console.log("Update file Version " + version + " is currently running, skipping update");
            deleteUpdateFiles();
        } else {
            newSoftwareAvail = true;
        }
    }

    function deleteUpdateFiles() {
        var files = qenFileHelper.getAllInFolder(updateFolder);
        for (var i = 0; i < files.length; ++i)
            qenFileHelper.deleteFile(updateFolder + files[i]);
    }

    function failUpdate(reason) {
        console.log("Software update failed: " + reason);
        failureMessage = msgPopUp.showMessage(qenTranslations.lookUp("Update File Corrupt or Incomplete"), 5000, false);
        qenScriptLauncher.sleep(installWait);
        deleteUpdateFiles();
    }

    // One installation at a time. The package chosen when it starts is the
    // one installed, whatever checks for new software run while it waits.
    function runUpdate(reboot) {
        if (installing) {
            console.log("Software update already running: " + installingName);
            return;
        }
        var file = updateFilename;
        var name = packageName(file);
        // The name goes to the installer as an argument: one that looks like
        // an option is no package name.
        if (name === "" || name.charAt(0) === "-") {
            console.log("Software update refused: package name \"" + name + "\"");
            failureMessage = msgPopUp.showMessage(qenTranslations.lookUp("Update File Corrupt or Incomplete"), 5000, false);
            deleteUpdateFiles();
            return;
        }
        installingName = name;
        var job = page.beginWork(installWork, false);
        try {
            install(file, name, reboot);
        } finally {
            page.endWork(job);
        }
    }

    function install(file, name, reboot) {
        msgPopUp.showMessage(qenTranslations.lookUp("Installing New Software") + " (" + name + ")" + "..."
                             + qenTranslations.lookUp("Please wait"), 0, true, true);
        qenScriptLauncher.sleep(installWait);
        var limitMs = installLimitSeconds * 1000;
        var imported = qenScriptLauncher.programOutcome(installer, ["import", file], limitMs);
        if (imported.ending === "timedOut") {
            failUpdate("the import did not end within " + installLimitSeconds + " s and was stopped");
            return;
        }
        deleteUpdateFiles();
        // An installer that did not start, crashed, exited with a status
        // other than 0 or ran past its bound failed as well as one that
        // reports "Error".
        var outcome = qenScriptLauncher.programOutcome(installer, ["install", name], limitMs);
        if (outcome.ending === "timedOut") {
            failUpdate("the installer did not end within " + installLimitSeconds + " s and was stopped");
            return;
        }
        if (String(outcome.output).indexOf("Error") >= 0) {
            failUpdate("the installer reported an error");
            return;
        }
        if (!outcome.succeeded) {
            failUpdate("the installer ended " + outcome.ending + " " + outcome.code);
            return;
        }
        msgPopUp.showMessage(qenTranslations.lookUp("Update Complete") + " (" + name + ")", 0, true);
        qenScriptLauncher.sleep(messageWait);
        msgPopUp.showMessage(qenTranslations.lookUp("System Restarting"), 0, true);
        qenScriptLauncher.sleep(messageWait);
        newSoftwareAvail = false;
        // The installer normally restarts the programs itself.
        if (reboot)
            rebooter.rebootNow();
        else
            qenScriptLauncher.launchScript("restart", ["OK"]);
    }

    Text {
        objectName: "updateText"
        anchors.centerIn: parent
        width: parent.width - 4 * Style.margin
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: page.updateText
        color: "white"
        font.family: Style.fontFamily
        font.pointSize: 18
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Style.margin
        spacing: Style.spacing

        Widget_Quenco_Button2 {
            objectName: "cancelButton"
            text: qenTranslations.lookUp("Cancel") + qenTranslations.languageBinder
            onClicked: page.exitMenu()
        }
        Widget_Quenco_Button2 {
            objectName: "installButton"
            enabled: !page.installing
            text: qenTranslations.lookUp("Install New Software") + qenTranslations.languageBinder
            onClicked: page.runUpdate(false)
        }
    }
}
