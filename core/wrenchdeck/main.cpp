// Start-up and shutdown of the service program, in its fixed order.
#include "application.h"
#include "autoupdater.h"
#include "busquitcheck.h"
#include "databasehelper.h"
#include "databasemaintenance.h"
#include "engineeringpassword.h"
#include "enums.h"
#include "event.h"
#include "eventsignaler.h"
#include "filehelper.h"
#include "idletimer.h"
#include "logger.h"
#include "marketingdataexport.h"
#include "pagepaths.h"
#include "qmlsystemmessagescontroller.h"
#include "qsqlcipherdriver.h"
#include "quencocomport.h"
#include "qmlcontext.h"
#include "qmltypes.h"
#include "qtquick2applicationviewer.h"
#include "rebooter.h"
#include "runningwork.h"
#include "scriptlauncher.h"
#include "screenshot.h"
#include "settings.h"
#include "storehealth.h"
#include "systemmessagesext.h"
#include "tablecups.h"
#include "tabledictionary.h"
#include "tableflavorcombos.h"
#include "tablemanufacturersetup.h"
#include "tablemessages.h"
#include "tablemodel.h"
#include "tableplaylist.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tabletranslations.h"
#include "tablevalves.h"
#include "tablewatermapping.h"
#include "tidewellpaths.h"
#include "timercontrol.h"
#include "uiconfig.h"
#include "versions.h"
#include "zemloconfigqml.h"
#include "zemlocontrol.h"
#include "zemloeventpublisher.h"
#include "zemloenums.h"
#include "zemlomessage.h"
#include "zemlomerchthread.h"

#include <QCursor>
#include <QDebug>
#include <QMetaEnum>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

int main(int argc, char* argv[])
{
    // The log handler reads a setting before the application object exists,
    // and Qt cannot load driver plug-ins before then.
    QSqlCipher::registerDriver();

    // 1. The log handler, the store's check (before anything reads it),
    // then the handler's settings key.
    qInstallMessageHandler(myMessageHandler);
    StoreHealth::check();
    Logger::getLogDevMessages();

    // 2. The application object.
    Application app(argc, argv);
    // SIGTERM (a reboot, an update), SIGINT and SIGHUP quit as quitApp does,
    // so the teardown below runs: the store work still queued is written
    // (or named in the log) and the controller's threads are joined. One
    // arriving before the event loop runs is acted on once it does.
    QObject::connect(&app, &SingleApplication::stopSignalled, &app, &Application::quitApp);
    app.catchStopSignals();

    // 3. Every table up to the defaults database; start-up goes on whatever
    // the result (on a store that cannot be used, nothing is done).
    DatabaseHelper databaseHelper;
    databaseHelper.initializeDatabase();

    // 4. QML types and metatypes.
    registerWrenchdeckTypes();

    // 5. The system configuration.
    UiConfig* systemConfig = UiConfig::getInstance();
    const int systemType = systemConfig->property("systemType").toInt();
    qDebug().noquote() << QStringLiteral("Wrenchdeck v%1, type: %2")
                              .arg(QString::fromLatin1(Application::version()),
                                   QString::fromLatin1(QMetaEnum::fromType<UiConfig::SystemType>().valueToKey(systemType)));

    // 6. The table objects, then the engineering password (the tables seed
    // the random generator it draws its challenge from).
    TableTranslations tableTranslations;
    TableDictionary tableDictionary;
    TableStats tableStats;
    TablePlaylist tablePlaylist;
    TableSyrups tableSyrups;
    TableMessages tableMessages;
    TableWaterMapping tableWaterMapping;
    TableFlavorCombos tableFlavorCombos;
    TableValves tableValves;
    TableCups tableCups;
    TableManufacturerSetup tableManufacturerSetup;
    EngineeringPassword engineeringPassword;

    // 7. The playlist relay of the pages: never freed.
    EventSignaler* eventSignaler = EventSignaler::getInstance();

    // The sales-data export.
    MarketingDataExport marketingDataExport;

    // 8. The database maintenance: one trim of each now, then hourly.
    DatabaseMaintenance databaseMaintenance;
    databaseMaintenance.cleanMarketingData();
    databaseMaintenance.cleanMessages();

    // 9. The extended system-message log: never freed; daily clean-up.
    auto* sysMessage = new SystemMessagesExt();
    sysMessage->startCleanUpTimer();
    sysMessage->logEvent(SysMsgsEnums::SM_MOD_WRENCHDECK, SysMsgsEnums::SM_SEV_CRITICAL,
                         SysMsgsEnums::SM_ID_MODULE_START,
                         systemConfig->getSystemModel() + QStringLiteral(" v") + QLatin1String(Application::version()));

    // 10. The file helper, the version helper and the screen capture.
    FileHelper fileHelper;
    Versions versions;
    Screenshot screenshot(TidewellPaths::screenshotDir(), QStringLiteral("Tidewell"));

    // 11. The idle services; AutoUpdater and Rebooter listen to the idle timer
    // and wait while the program runs work.
    RunningWork* runningWork = RunningWork::getInstance();
    IdleTimer::getInstance();
    AutoUpdater* autoUpdater = AutoUpdater::getInstance();
    Rebooter* rebooter = Rebooter::getInstance();
    // The bus endpoint takes its name and opens the snapshot socket when it
    // is built.
    Event* event = Event::getInstance();

    // 12. Connections.
    QObject::connect(event, &Event::shutTheAppDown, &app, &Application::quitApp);
    QObject::connect(event, &Event::activityDetected, IdleTimer::getInstance(), &IdleTimer::restart);
    QObject::connect(eventSignaler, &EventSignaler::signalSetPlaylist, event, &Event::sendVideoPlaylist);

    // 13. The locale of the user-interface language.
    Settings settings;
    settings.setLanguage(TableDictionary::getDictionaryValue(QStringLiteral("language")));

    // 14. The launcher, the controller API and the screen-sleep schedule.
    ScriptLauncher scriptLauncher;
    // The controller API starts the controller worker itself; it stops and
    // joins its threads when main destroys it after the event loop.
    // Its merchandiser status and snapshots go out through the bus endpoint.
    ZemloEventPublisher zemloPublisher;
    ZemloControl zemloControl(&zemloPublisher);
    TimerControl timerControl;
    timerControl.initializeSleepMode();
    // The install tree's paths for the pages' fixed system paths.
    PagePaths pagePaths;

    // 15. The viewer and its root context.
    QtQuick2ApplicationViewer viewer;
    QQmlContext* context = viewer.rootContext();

    // 16. The objects of the pages.
    WrenchdeckContext objects;
    objects.zemloControl = &zemloControl;
    objects.systemConfig = systemConfig;
    objects.autoUpdater = autoUpdater;
    objects.rebooter = rebooter;
    objects.event = event;
    objects.settings = &settings;
    objects.eventSignaler = eventSignaler;
    objects.databaseHelper = &databaseHelper;
    objects.translations = &tableTranslations;
    objects.dictionary = &tableDictionary;
    objects.stats = &tableStats;
    objects.messages = &tableMessages;
    objects.playlist = &tablePlaylist;
    objects.syrups = &tableSyrups;
    objects.waterMapping = &tableWaterMapping;
    objects.flavorCombos = &tableFlavorCombos;
    objects.valves = &tableValves;
    objects.cups = &tableCups;
    objects.manufacturerSetup = &tableManufacturerSetup;
    objects.engineeringPassword = &engineeringPassword;
    objects.marketingDataExport = &marketingDataExport;
    objects.scriptLauncher = &scriptLauncher;
    objects.versions = &versions;
    objects.fileHelper = &fileHelper;
    objects.screenshot = &screenshot;
    objects.timerControl = &timerControl;
    objects.sysMessage = sysMessage;
    objects.pagePaths = &pagePaths;
    objects.runningWork = runningWork;
    publishWrenchdeckObjects(context, objects);

    // 17. Install paths and constants of the pages.
    publishWrenchdeckConstants(context);

    // 18. Join the stored Wi-Fi network; the key is never logged.
    const QString ssid = TableDictionary::getDictionaryValue(QStringLiteral("SSID"));
    const QString wifiKey = TableDictionary::getDictionaryValue(QStringLiteral("wifiKey"));
    if (ssid != QLatin1String("SSID")
        && TableDictionary::getDictionaryValue(QStringLiteral("wifiEnabled")) == QLatin1String("1")) {
        qDebug() << "Setting up wifi" << ssid;
        scriptLauncher.launchScript(QStringLiteral("hidden.py"), {ssid, wifiKey}, QList<int>{1});
    }

    // 19. Window scale of the pages.
    publishWrenchdeckWindowScale(context);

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
    if (argc > 1)
        event->loadUI();

    // 21. The event loop.
    const int exitCode = app.exec();
    Logger::eventLoopEnded();
    BusQuitCheck::flushReplies();
    return exitCode;
}
