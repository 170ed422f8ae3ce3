import QtQuick 2.15

// Stand-in until the page is built: says that the function is not built yet.
// It already owns the missing-drive notice that other pages show.
Widget_NotBuiltPage {
    id: page

    pageTitle: qenTranslations.lookUp("Backup & Restore") + qenTranslations.languageBinder

    // The notice "Please insert a USB memory stick and try again." with one
    // "Ok" button, over `host` (this page when none is given).
    function showMissingUSB(host) {
        var dialog = missingUSBComponent.createObject(host ? host : page);
        dialog.show();
        return dialog;
    }

    Component {
        id: missingUSBComponent
        Widget_ConfirmationDialog {
            id: missingUSB
            objectName: "missingUSB"
            label: qenTranslations.lookUp("Please insert a USB memory stick and try again.") + qenTranslations.languageBinder
            yesButtonText: qenTranslations.lookUp("Ok") + qenTranslations.languageBinder
            noButtonVisible: false
            onYes: {
                console.log("Missing USB acknowledged");
                missingUSB.destroy();
            }
        }
    }
}
