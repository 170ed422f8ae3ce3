// Start-up and shutdown of the service program, in its fixed order. Steps
// whose objects are not part of the program yet are left out.
#include "application.h"
#include "databasehelper.h"
#include "databasemaintenance.h"
#include "event.h"
#include "logger.h"
#include "qsqlcipherdriver.h"
#include "qtquick2applicationviewer.h"
#include "tablecups.h"
#include "tablemessages.h"
#include "tablemodel.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tablevalves.h"
#include "tablewatermapping.h"
#include "tidewellpaths.h"

#include <QCursor>
#include <QDebug>
#include <QQmlContext>
#include <QtQml>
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

    // 4. QML types.
    qmlRegisterType<TableModel>("MyLibrary", 2, 0, "TableModel");

    // 6. The table objects.
    TableStats tableStats;
    TableSyrups tableSyrups;
    TableMessages tableMessages;
    TableWaterMapping tableWaterMapping;
    TableValves tableValves;
    TableCups tableCups;

    // 8. The database maintenance: one trim of each now, then hourly.
    DatabaseMaintenance databaseMaintenance;
    databaseMaintenance.cleanMarketingData();
    databaseMaintenance.cleanMessages();

    // 11. Singletons: the bus endpoint takes its name and opens the snapshot
    // socket when it is built.
    Event* event = Event::getInstance();

    // 12. Connections.
    QObject::connect(event, &Event::shutTheAppDown, &app, &Application::quitApp);

    // 15. The viewer and its root context.
    QtQuick2ApplicationViewer viewer;
    QQmlContext* context = viewer.rootContext();

    // 16. The objects of the pages.
    context->setContextProperty(QStringLiteral("event"), event);
    context->setContextProperty(QStringLiteral("qenDatabaseHelper"), &databaseHelper);
    context->setContextProperty(QStringLiteral("qenTableStats"), &tableStats);
    context->setContextProperty(QStringLiteral("qenTableMessages"), &tableMessages);
    context->setContextProperty(QStringLiteral("qenTableSyrups"), &tableSyrups);
    context->setContextProperty(QStringLiteral("qenTableWaterMapping"), &tableWaterMapping);
    context->setContextProperty(QStringLiteral("qenTableValves"), &tableValves);
    context->setContextProperty(QStringLiteral("qenTableCups"), &tableCups);

    // 20. The window.
    const int width = 1920;
    const int height = 1080;
    viewer.setMinimumSize(QSize(width, height));
    viewer.setPosition(0, 0);
    if (argc == 1) {
        viewer.setCursor(QCursor(Qt::BlankCursor));
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        viewer.setFlags(viewer.flags() | Qt::FramelessWindowHint);
    }
    viewer.setSource(QUrl(QStringLiteral("qrc:/Wrenchdeck/qml/main.qml")));
    viewer.setClearBeforeRendering(true);
    viewer.showExpanded();
    if (argc > 1)
        event->loadUI();

    // 21. The event loop.
    const int exitCode = app.exec();
    Logger::eventLoopEnded();
    return exitCode;
}
