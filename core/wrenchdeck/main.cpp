// Start-up and shutdown of the service program, in its fixed order. Steps
// whose objects are not part of the program yet are left out.
#include "application.h"
#include "databasehelper.h"
#include "databasemaintenance.h"
#include "logger.h"
#include "qsqlcipherdriver.h"
#include "qtquick2applicationviewer.h"
#include "tableflavorcombos.h"
#include "tablemanufacturersetup.h"
#include "tablemessages.h"
#include "tidewellpaths.h"
#include "uiconfig.h"

#include <QCursor>
#include <QDebug>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QQmlContext>
#include <QUrl>

int main(int argc, char* argv[])
{
    // The log handler reads a setting before the application object exists, and Qt cannot load driver plug-ins before then.
    QSqlCipher::registerDriver();

    // 1. The log handler, then its settings key.
    qInstallMessageHandler(myMessageHandler);
    Logger::getLogDevMessages();

    // 2. The application object.
    Application app(argc, argv);

    // 3. Every table up to the defaults database; start-up goes on whatever
    // the result.
    DatabaseHelper databaseHelper;
    databaseHelper.initializeDatabase();

    // 4. QML types and metatypes.
    qmlRegisterUncreatableType<UiConfig>("MyLibrary", 2, 0, "SystemType",
                                         QStringLiteral("Cannot create SystemType enum"));

    // 5. The system configuration.
    UiConfig* systemConfig = UiConfig::getInstance();
    const int systemType = systemConfig->property("systemType").toInt();
    qDebug().noquote() << QStringLiteral("Wrenchdeck v%1, type: %2")
                              .arg(QString::fromLatin1(Application::version()),
                                   QString::fromLatin1(QMetaEnum::fromType<UiConfig::SystemType>().valueToKey(systemType)));

    // 6. The table objects.
    TableMessages tableMessages;
    TableFlavorCombos tableFlavorCombos;
    TableManufacturerSetup tableManufacturerSetup;

    // 8. The database maintenance: one trim of each now, then hourly.
    DatabaseMaintenance databaseMaintenance;
    databaseMaintenance.cleanMarketingData();
    databaseMaintenance.cleanMessages();

    // 15. The viewer and its root context.
    QtQuick2ApplicationViewer viewer;
    QQmlContext* context = viewer.rootContext();

    // 16. The objects of the pages.
    context->setContextProperty(QStringLiteral("systemConfig"), systemConfig);
    context->setContextProperty(QStringLiteral("qenDatabaseHelper"), &databaseHelper);
    context->setContextProperty(QStringLiteral("qenTableMessages"), &tableMessages);
    context->setContextProperty(QStringLiteral("qenTableFlavorCombos"), &tableFlavorCombos);
    context->setContextProperty(QStringLiteral("qenTableManufacturerSetup"), &tableManufacturerSetup);

    // 20. The window.
    const uint width = systemConfig->property("screenWidth").toUInt();
    uint height = systemConfig->property("screenHeight").toUInt();
    // The Zemlo's screen runs at 1080 lines; a stored 1440 is overridden
    // for this run only (saveToDb does not store the height).
    if (systemConfig->getSystemType() == UiConfig::ZEMLO && height == 1440) {
        systemConfig->setScreenHeight(1080);
        systemConfig->saveToDb();
        height = 1080;
    }
    viewer.setMinimumSize(QSize(int(width), int(height)));
    viewer.setPosition(0, 0);
    if (argc == 1) {
        viewer.setCursor(QCursor(Qt::BlankCursor));
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        viewer.setFlags(viewer.flags() | Qt::FramelessWindowHint);
    }
    viewer.setSource(QUrl(QStringLiteral("qrc:/Wrenchdeck/qml/main.qml")));
    viewer.setClearBeforeRendering(true);
    viewer.showExpanded();

    // 21. The event loop.
    const int exitCode = app.exec();
    Logger::eventLoopEnded();
    return exitCode;
}
