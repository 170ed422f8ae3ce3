// Start-up and shutdown of the pour program, in its fixed order.
#include "busquitcheck.h"
#include "crewservicecontroller.h"
#include "databasebase.h"
#include "elapsedtimer.h"
#include "logger.h"
#include "multitouchhandler.h"
#include "pourapplication.h"
#include "pourqml.h"
#include "pourevent.h"
#include "poureventsignaler.h"
#include "pourqueue.h"
#include "qsqlcipherdriver.h"
#include "qtquick2applicationviewer.h"
#include "scriptlauncher.h"
#include "selectionitem.h"
#include "sqlquery.h"
#include "statscontroller.h"
#include "storehealth.h"
#include "storeworker.h"
#include "tablecups.h"
#include "tabledictionary.h"
#include "tablewatermapping.h"
#include "tempcontroller.h"
#include "tidewellpaths.h"
#include "uiconfig.h"
#include "valvekeep.h"
#include "zemloenums.h"

#include <QCursor>
#include <QDebug>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <pthread.h>
#include <sched.h>

namespace {

const char* const kMainPage = "qrc:/Pourdeck/qml/main.qml";
const char* const kPortionControlPage = "qrc:/Pourdeck/qml/CrewService/main.qml";
const char* const kLoadingPage = "qrc:/Pourdeck/qml/Loading.qml";

// A worker's own bound at quit is the application's thread-stop bound less
// this: the time a starved thread needs to notice the end of its bound and
// finish (the last statement or call, the queued events after it).
const int kThreadStopMarginMs = 1500;

// The GUI thread only; the worker threads were started before with normal
// priority. Without the privilege the request is refused, and the program
// runs on at normal priority. TIDEWELL_NO_RT set skips the request (tests
// and runs on a development machine).
void raiseGuiThreadPriority()
{
    if (!qEnvironmentVariableIsEmpty("TIDEWELL_NO_RT"))
        return;
    sched_param param{};
    param.sched_priority = 99;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// The settings start-up needs, read without waiting for the store; false
// when another connection holds it (nothing is decided then).
bool readStartSettings(QString* portionControl)
{
    static bool configRefused = false;
    SqlQuery::NoLockWait noWait;
    TableDictionary dictionary;
    // A cheap first read: while the store stays locked, the configuration
    // is not built on refused reads again and again.
    TableDictionary::getDictionaryValue(QStringLiteral("systemType"));
    if (noWait.refused())
        return false;
    if (configRefused)
        UiConfig::getInstance()->initializeAgain();
    else
        UiConfig::getInstance();
    *portionControl = TableDictionary::getDictionaryValue(QStringLiteral("portionControlEnabled"));
    configRefused = noWait.refused();
    return !configRefused;
}

// Start-up while another program holds the store: a loading page on the
// whole screen (unless the program starts hidden) and the event loop, so the
// bus endpoint answers, until the settings could be read. The window's
// hide and show requests act on the loading page meanwhile. False when the
// program was asked to quit; *shown tells whether the page is to be shown.
bool waitForStartSettings(QString* portionControl, bool hidden, bool* shown)
{
    qDebug() << "Pourdeck: the store is locked; start-up shows the loading page until it can be read";
    QQuickView loading;
    loading.setResizeMode(QQuickView::SizeRootObjectToView);
    loading.setSource(QUrl(QString::fromLatin1(kLoadingPage)));
    loading.setColor(Qt::black);
    loading.setGeometry(QGuiApplication::primaryScreen()->geometry());
    loading.setCursor(QCursor(Qt::BlankCursor));
    loading.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Event* event = Event::instance();
    event->setViewer(&loading);
    if (hidden)
        event->showWrenchdeckReceived();
    else
        loading.show();

    QEventLoop loop;
    bool quit = false;
    QObject::connect(event, &Event::shutTheAppDown, &loop, [&] {
        quit = true;
        loop.quit();
    });
    QTimer retry;
    retry.setInterval(SqlQuery::lockRetryMs);
    QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
        if (readStartSettings(portionControl))
            loop.quit();
    });
    retry.start();
    loop.exec();
    *shown = loading.isVisible();
    if (!quit)
        qDebug() << "Pourdeck: the store could be read; start-up goes on";
    return !quit;
}

} // namespace

int main(int argc, char* argv[])
{
    // 1. The portion-control types.
    registerPourdeckSdkTypes();

    // The log handler reads a setting before the application object exists.
    QSqlCipher::registerDriver();

    // 2. The log handler, then its settings key. The GUI thread never waits
    // for the store: a key that cannot be read at once is read by the store
    // worker.
    qInstallMessageHandler(myMessageHandler);
    // The store's check comes before anything reads it; a store that
    // cannot be used is left alone and the program runs without it.
    StoreHealth::check();
    Logger::getLogDevMessagesWithoutWaiting();

    Q_INIT_RESOURCE(pourdeck);

    // 3. The application object; it creates the bus endpoint.
    Application app(argc, argv);
    // SIGTERM (a reboot, an update), SIGINT and SIGHUP quit as quitApp
    // does: the statistics kept for a full card get their last write, and
    // what is still kept is logged.
    app.catchStopSignals();

    // 4. The enumerations of the pages.
    registerPourdeckEnums();

    // 5. The system type and the other settings start-up needs, read
    // without waiting for the store (see waitForStartSettings).
    const bool startHidden = argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("hide");
    bool shown = !startHidden;
    QString portionControl;
    if (!readStartSettings(&portionControl) && !waitForStartSettings(&portionControl, startHidden, &shown)) {
        Logger::eventLoopEnded();
        BusQuitCheck::flushReplies();
        StoreWorker::stop();
        Event::destroyInstance();
        return 0;
    }
    UiConfig* systemConfig = UiConfig::getInstance();
    const int systemType = systemConfig->property("systemType").toInt();
    qDebug().noquote() << QStringLiteral("Pourdeck v%1, type: %2")
                              .arg(QString::fromLatin1(Application::version()),
                                   QString::fromLatin1(
                                       QMetaEnum::fromType<UiConfig::SystemType>().valueToKey(systemType)));

    // 6. The pour pipeline's singletons.
    PourQueue::getInstance();
    EventSignaler* eventSignaler = EventSignaler::createInstance();

    // 7. The window, the table objects and the launcher; the bus endpoint
    // gets the window.
    auto* viewer = new QtQuick2ApplicationViewer;
    auto* databaseBase = new DatabaseBase;
    auto* tableDictionary = new TableDictionary;
    auto* tableWaterMapping = new TableWaterMapping;
    auto* tableCups = new TableCups;
    auto* scriptLauncher = new ScriptLauncher;
    Event* event = Event::createInstance();
    event->setViewer(viewer);

    // 8. The valve-board model only: the Valvekeep worker in its own thread,
    // stopped by quitApp once it has closed the valves that may be open (a
    // hung manager is given the application's thread-stop bound less a
    // margin for a loaded machine). Elsewhere pour requests reach no worker.
    ValvekeepThread* valvekeepThread = nullptr;
    Valvekeep* valvekeep = nullptr;
    if (systemType == UiConfig::OSKAN) {
        valvekeep = new Valvekeep;
        valvekeepThread = new ValvekeepThread(valvekeep, qMax(0, app.threadStopTimeoutMs() - kThreadStopMarginMs));
        valvekeepThread->start(QThread::InheritPriority);
        app.appendThread(valvekeepThread);
    }
    // 8 (continued). The statistics collector in its own thread, stopped by
    // quitApp after it has written what was queued (a locked database is
    // waited for as long as the Valvekeep worker's stops are).
    StatsThread* statsThread = nullptr;
    StatsController* statsController = nullptr;
    if (systemType == UiConfig::OSKAN) {
        statsThread = new StatsThread(qMax(0, app.threadStopTimeoutMs() - kThreadStopMarginMs));
        statsController = new StatsController;
        statsController->moveToThread(statsThread);
        statsThread->start(QThread::InheritPriority);
        app.appendThread(statsThread);
    }

    // 9. The portion-control back end, on every system type.
    auto* crewServiceController = new CrewServiceController;
    crewServiceController->setDatabaseBase(databaseBase);
    crewServiceController->setTableDictonary(tableDictionary);
    crewServiceController->setTableCups(tableCups);

    // 10. QML types, then the objects of the pages.
    registerPourdeckItemTypes();
    auto* elapsedTimerLeft = new ElapsedTimer;
    auto* elapsedTimerRight = new ElapsedTimer;

    PourdeckContext objects;
    objects.systemConfig = systemConfig;
    objects.event = event;
    objects.viewer = viewer;
    objects.eventSignaler = eventSignaler;
    objects.databaseBase = databaseBase;
    objects.dictionary = tableDictionary;
    objects.waterMapping = tableWaterMapping;
    objects.scriptLauncher = scriptLauncher;
    objects.crewServiceController = crewServiceController;
    objects.elapsedTimerLeft = elapsedTimerLeft;
    objects.elapsedTimerRight = elapsedTimerRight;
    publishPourdeckContext(viewer->rootContext(), objects);

    // 11. No cursor; a frameless window over everything else.
    viewer->setCursor(QCursor(Qt::BlankCursor));
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    viewer->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    // 12. The root page and the window's place.
    if (portionControl == QLatin1String("true")) {
        event->setUIFlags(Event::UI_FLAGS_PORTION_CONTROL);
        viewer->setSource(QUrl(QString::fromLatin1(kPortionControlPage)));
        viewer->setClearBeforeRendering(true);
        viewer->setPosition(0, 0);
    } else {
        viewer->setSource(QUrl(QString::fromLatin1(kMainPage)));
        viewer->setClearBeforeRendering(true);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (systemType == UiConfig::OSKAN)
            viewer->setPosition(0, screen->size().height() - 280);
        else if (systemType == UiConfig::ZEMLO)
            viewer->setPosition(0, screen->virtualSize().height() - 361);
    }

    // 13. Shown, unless started with "hide" (or hidden while start-up waited
    // for the store): then the service program has the screen and the page
    // releases what it shows.
    if (!shown)
        event->showWrenchdeckReceived();
    else
        viewer->show();

    // 14. Real-time scheduling for the GUI thread.
    raiseGuiThreadPriority();

    // 15. The event loop, then the teardown.
    const int exitCode = app.exec();
    Logger::eventLoopEnded();
    BusQuitCheck::flushReplies();
    // What the GUI thread handed to the store worker (short-log rows), within
    // its bound.
    StoreWorker::stop();

    // quitApp has stopped the worker; one still closing the valves gets
    // the rest of its bound before its objects go.
    bool workerStopped = true;
    if (valvekeepThread) {
        valvekeepThread->requestInterruption();
        valvekeepThread->quit();
        workerStopped = valvekeepThread->wait(app.threadStopTimeoutMs());
        if (workerStopped) {
            delete valvekeep;
            delete valvekeepThread;
        } else {
            qWarning() << "Pourdeck: the Valvekeep worker did not stop; its objects are left";
        }
    }
    // The statistics worker has written what was queued within the bound
    // (or dropped it with a log line).
    if (statsThread) {
        statsThread->requestInterruption();
        statsThread->quit();
        if (statsThread->wait(app.threadStopTimeoutMs())) {
            delete statsController;
            delete statsThread;
        } else {
            qWarning() << "Pourdeck: the statistics worker did not stop; its objects are left";
        }
    }
    if (workerStopped)
        Event::destroyInstance();
    EventSignaler::destroyInstance();
    delete viewer;
    delete elapsedTimerLeft;
    delete elapsedTimerRight;
    delete crewServiceController;
    delete scriptLauncher;
    delete tableCups;
    delete tableWaterMapping;
    delete tableDictionary;
    delete databaseBase;
    return exitCode;
}
