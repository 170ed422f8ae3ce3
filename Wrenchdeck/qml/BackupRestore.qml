import QtQuick 2.15

// Stand-in until the page is built: says that the function is not built yet.
Widget_NotBuiltPage {
    pageTitle: qenTranslations.lookUp("Backup & Restore") + qenTranslations.languageBinder
}
