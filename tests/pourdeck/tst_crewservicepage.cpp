// The crew-service page as the pour program shows it in portion-control
// mode, in this process on the display: the window, the QML types and the
// context properties of the program's start-up, the pour pipeline's and the
// statistics' workers in their threads, and the hardware manager's stand-in
// on a private session bus. Touches are synthetic touch events of a test
// touch device. A screenshot of the page is left in the test's output
// folder (TIDEWELL_SCREENSHOT_DIR, default the temporary folder). The
// database folder is a small tmpfs in a mount namespace of the test's own,
// so that a case can fill the card.
//
// The page runs on an X server of the test's own: on a display shared with
// other tests, another window taking the focus deactivates the page's window,
// and Qt Quick cancels a touch held in a window that loses the focus, which
// ends a held pour early.
#include "crewfixture.h"
#include "crewservicecontroller.h"
#include "databasebase.h"
#include "elapsedtimer.h"
#include "mountns.h"
#include "multitouchhandler.h"
#include "ownxvfb.h"
#include "peerprocess.h"
#include "pourapplication.h"
#include "pourevent.h"
#include "poureventsignaler.h"
#include "pourpage.h"
#include "pourtest.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "qtquick2applicationviewer.h"
#include "scriptlauncher.h"
#include "secrets.h"
#include "selectionitem.h"
#include "sqlquery.h"
#include "statscontroller.h"
#include "tablecups.h"
#include "tabledictionary.h"
#include "tablewatermapping.h"
#include "testroot.h"
#include "valvekeep.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>
#include <memory>

using PourTest::PourPage;

class TstCrewServicePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void listsFilled();
    void cupPourReachesPeerAndFile();
    void heldPour();
    void pourKeepsItsDrink_data();
    void pourKeepsItsDrink();
    void reloadWithoutPour();
    void nextDrinkKept_data();
    void nextDrinkKept();
    void heldPourEndsWhenHidden_data();
    void heldPourEndsWhenHidden();
    void nothingChosen_data();
    void nothingChosen();
    void managerRefuses_data();
    void managerRefuses();
    void pourOverValveLimit_data();
    void pourOverValveLimit();
    void brandPictures_data();
    void brandPictures();
    void shownAgainWhileLocked();
    void lateResultDuringNextPour_data();
    void lateResultDuringNextPour();
    void pourOnFullCard();

private:
    QQuickItem* item(const QString& name) const { return PourPage::findItem(m_viewer->rootObject(), name); }
    // A touch of one finger on the middle of an item, pressed and lifted.
    void tap(QQuickItem* target);
    // The finger put down on the middle of an item; the point it touches.
    QPoint press(QQuickItem* target);
    void release(const QPoint& at);
    // No side pours, and the left side's choice is that brand alone.
    void idleWithLeftBrandOnly(const QString& label)
    {
        QTRY_VERIFY(item("leftPourButton"));
        QVERIFY(!m_crew->isPouring(0) && !m_crew->isPouring(1));
        QQuickItem* leftPanel = item("leftPanel");
        QVERIFY(leftPanel->setProperty("flavorSelected", QVariantList{}));
        QVERIFY(leftPanel->setProperty("waterIndex", -1));
        QVERIFY(QMetaObject::invokeMethod(leftPanel, "applySelection"));
        selectTile(QStringLiteral("leftBrand"), label);
    }
    // A held pour is over and the button pours again on the next touch.
    void pourButtonWorks(const QString& side);
    // A tile selected, touched only when it is not selected yet.
    void select(const QString& name);
    QString screenshot(const QString& name);
    // The tile of a list ("leftBrand", "rightFlavor", ...) with that label.
    QQuickItem* tile(const QString& prefix, const QString& label) const
    {
        for (int i = 0;; i++) {
            QQuickItem* t = item(prefix + QString::number(i));
            if (!t || t->property("label").toString() == label)
                return t;
        }
    }
    void selectTile(const QString& prefix, const QString& label)
    {
        QQuickItem* t = tile(prefix, label);
        QVERIFY2(t, qPrintable(prefix + label));
        select(t->objectName());
    }
    bool shown(const QString& prefix, const QString& label) const
    {
        QQuickItem* t = tile(prefix, label);
        return t && t->property("selected").toBool();
    }
    QString status(const QString& side) const { return item(side + QStringLiteral("Status"))->property("text").toString(); }
    // The uiMFVPour arguments the manager has seen so far (the lines stay unread).
    QStringList pourLines()
    {
        QStringList calls;
        for (const QString& line : m_valvekeep.pending())
            if (line.startsWith(QLatin1String("call uiMFVPour ")))
                calls << line.mid(int(strlen("call uiMFVPour ")));
        return calls;
    }
    // The same, once the manager has answered a ping (the lines are read).
    QStringList pourCallsSeen()
    {
        QStringList lines, calls;
        if (!m_valvekeep.sync(&lines))
            return {QStringLiteral("no pong")};
        for (const QString& line : qAsConst(lines))
            if (line.startsWith(QLatin1String("call uiMFVPour ")))
                calls << line.mid(int(strlen("call uiMFVPour ")));
        return calls;
    }
    static int valveTime(const char* name)
    {
        return DatabaseBase::genericGetColumn(QStringLiteral("SELECT msec FROM valveTime WHERE name = '%1'")
                                                  .arg(QLatin1String(name)))
            .toInt();
    }

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<DatabaseBase> m_db;
    PeerProcess m_valvekeep;
    PeerProcess m_wrenchdeck; // the service program: gives the screen back
    QTouchDevice* m_touch = nullptr;
    std::unique_ptr<PourTest::FreshConfig> m_config;
    std::unique_ptr<QtQuick2ApplicationViewer> m_viewer;
    std::unique_ptr<TableDictionary> m_dictionary;
    std::unique_ptr<TableWaterMapping> m_waterMapping;
    std::unique_ptr<TableCups> m_cups;
    std::unique_ptr<ScriptLauncher> m_launcher;
    std::unique_ptr<CrewServiceController> m_crew;
    std::unique_ptr<ElapsedTimer> m_left;
    std::unique_ptr<ElapsedTimer> m_right;
    QThread* m_valvekeepThread = nullptr;
    Valvekeep* m_valvekeepWorker = nullptr;
    StatsThread* m_statsThread = nullptr;
    StatsController* m_statsWorker = nullptr;
};

void TstCrewServicePage::initTestCase()
{
    m_root.reset(new TestRoot);
    QVERIFY(m_root->isValid());
    if (MountNs::active()) {
        const QString dir = TidewellPaths::databaseDir();
        QFile secrets(TidewellPaths::secretsFile());
        QVERIFY(secrets.open(QIODevice::ReadOnly));
        const QByteArray text = secrets.readAll();
        secrets.close();
        QVERIFY(MountNs::mountTmpfs(dir, 8 * 1024 * 1024));
        QVERIFY(secrets.open(QIODevice::WriteOnly));
        secrets.write(text);
        secrets.close();
        PourTest::LogCapture::instance().install();
    }
    QVERIFY(PourTest::prepareDatabase(QStringLiteral("oskan"), {{"portionControlEnabled", "true"},
                                                                {"brandsEnabled", "1"},
                                                                {"waterEnabled", "6"},
                                                                {"flavorsEnabled", "1"}}));
    m_db.reset(new DatabaseBase);
    QVERIFY(PourTest::setCrewFixture());
    SqlQuery::lockRetryMs = 50;
    QVERIFY(m_valvekeep.start({"--own", "valvekeep"}));
    QVERIFY(m_wrenchdeck.start({"--own", "wrenchdeck"}));
    m_touch = QTest::createTouchDevice();

    // The program's start-up, steps 6 to 12, for the portion-control page.
    EventSignaler* signaler = EventSignaler::createInstance();
    m_config.reset(new PourTest::FreshConfig);
    m_viewer.reset(new QtQuick2ApplicationViewer);
    m_dictionary.reset(new TableDictionary);
    m_waterMapping.reset(new TableWaterMapping);
    m_cups.reset(new TableCups);
    m_launcher.reset(new ScriptLauncher);
    Event* event = Event::instance();
    event->setViewer(m_viewer.get());
    m_valvekeepThread = new QThread;
    m_valvekeepWorker = new Valvekeep;
    m_valvekeepWorker->moveToThread(m_valvekeepThread);
    m_valvekeepThread->start();
    m_statsThread = new StatsThread(4500);
    m_statsWorker = new StatsController;
    m_statsWorker->moveToThread(m_statsThread);
    m_statsThread->start();
    m_crew.reset(new CrewServiceController);
    m_crew->setDatabaseBase(m_db.get());
    m_crew->setTableDictonary(m_dictionary.get());
    m_crew->setTableCups(m_cups.get());
    m_left.reset(new ElapsedTimer);
    m_right.reset(new ElapsedTimer);

    PourdeckContext objects;
    objects.systemConfig = m_config.get();
    objects.event = event;
    objects.viewer = m_viewer.get();
    objects.eventSignaler = signaler;
    objects.databaseBase = m_db.get();
    objects.dictionary = m_dictionary.get();
    objects.waterMapping = m_waterMapping.get();
    objects.scriptLauncher = m_launcher.get();
    objects.crewServiceController = m_crew.get();
    objects.elapsedTimerLeft = m_left.get();
    objects.elapsedTimerRight = m_right.get();
    publishPourdeckContext(m_viewer->rootContext(), objects);
    m_viewer->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    event->setUIFlags(Event::UI_FLAGS_PORTION_CONTROL);
    m_viewer->setSource(QUrl(QStringLiteral("qrc:/Pourdeck/qml/CrewService/main.qml")));
    m_viewer->setPosition(0, 0);
    m_viewer->show();
    QCOMPARE(m_viewer->status(), QQuickView::Ready);
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
}

void TstCrewServicePage::cleanupTestCase()
{
    m_viewer.reset();
    m_crew.reset();
    for (QThread* t : {static_cast<QThread*>(m_statsThread), m_valvekeepThread}) {
        if (!t)
            continue;
        t->requestInterruption();
        t->quit();
        QVERIFY(t->wait(10000));
    }
    delete m_statsWorker;
    delete m_statsThread;
    delete m_valvekeepWorker;
    delete m_valvekeepThread;
}

// A pour that a failed case left running does not spill into the next.
void TstCrewServicePage::cleanup()
{
    for (uint side : {0u, 1u})
        if (m_crew->isPouring(side))
            m_crew->stopPour(side, 0);
    m_valvekeep.send("reply uiMFVPour 3");
    QVERIFY(m_valvekeep.sync());
}

void TstCrewServicePage::tap(QQuickItem* target)
{
    QVERIFY(target);
    release(press(target));
}

QPoint TstCrewServicePage::press(QQuickItem* target)
{
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::touchEvent(m_viewer.get(), m_touch).press(0, at, static_cast<QWindow*>(nullptr));
    return at;
}

void TstCrewServicePage::release(const QPoint& at)
{
    QTest::touchEvent(m_viewer.get(), m_touch).release(0, at, static_cast<QWindow*>(nullptr));
}

void TstCrewServicePage::select(const QString& name)
{
    QQuickItem* tile = item(name);
    QVERIFY(tile);
    if (!tile->property("selected").toBool())
        tap(tile);
    QTRY_VERIFY(tile->property("selected").toBool());
}

QString TstCrewServicePage::screenshot(const QString& name)
{
    QString dir = qEnvironmentVariable("TIDEWELL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QString path = dir + QStringLiteral("/") + name;
    m_viewer->grabWindow().save(path);
    return path;
}

void TstCrewServicePage::listsFilled()
{
    QCOMPARE(m_viewer->position(), QPoint(0, 0));
    // The page reloads on start: both sides' lists are drawn.
    QTRY_VERIFY(item("leftBrand7"));
    QVERIFY(!item("leftBrand8"));
    QVERIFY(item("rightBrand3"));
    QVERIFY(item("leftWater0") && item("rightWater0"));
    QVERIFY(item("leftFlavor2") && item("rightFlavor0"));
    QVERIFY(item("leftCup2") && item("rightCup2"));
    QCOMPARE(m_crew->brands(0).size(), 8);
    QCOMPARE(item("leftBrand6")->property("label").toString(), PourTest::kDadsRootBeer);
    QVERIFY(item("leftBrand3")->property("soldOut").toBool()); // valve 25
    QVERIFY(!item("leftCup2")->property("active").toBool());   // a disabled cup
    qInfo() << "screenshot:" << screenshot(QStringLiteral("crewservice-lists.png"));
}

// A cup is touched with a brand and a flavour selected: the pour reaches the
// hardware manager, stops by itself, and its statistics and valve times
// reach the file.
void TstCrewServicePage::cupPourReachesPeerAndFile()
{
    QTRY_VERIFY(item("leftCup0"));
    m_valvekeep.clear();
    QSignalSpy stopped(m_crew.get(), &CrewServiceController::pourStopped);
    tap(item("leftBrand1"));   // Tea, valve 2, plain water: 524
    tap(item("leftFlavor0"));  // Cherry, flavour valve 1: bit 24
    QTRY_VERIFY(item("leftBrand1")->property("selected").toBool());
    QVERIFY(m_crew->brands(0).at(1)->selected());
    QElapsedTimer seen;        // the page's valve times cannot exceed what the test sees
    seen.start();
    tap(item("leftCup0"));     // 2.5 s
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVConfig")), QStringLiteral("call uiMFVConfig 150 300 0"));
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour")),
             QStringLiteral("call uiMFVPour 130 %1 0").arg(524 + (1 << 24)));
    QTRY_VERIFY(m_crew->isPouring(0));
    qInfo() << "screenshot:" << screenshot(QStringLiteral("crewservice-pouring.png"));
    // The cup's time is counted in timer ticks, which a loaded machine
    // delivers late: the pour may last well beyond its 2.5 s.
    QVERIFY(stopped.wait(30000));
    const qint64 pourSeen = seen.elapsed();
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour")), QStringLiteral("call uiMFVPour 0 0 0"));

    QTRY_COMPARE_WITH_TIMEOUT(
        DatabaseBase::genericGetMapList(
            QStringLiteral("SELECT s.syrup_id, s.flavor_combination, c.count, c.time FROM pourStatisticsCounts c "
                           "JOIN pourStatistics s ON s.id = c.pour_statistics_id"))
            .toList(),
        (QVariantList{QVariant(QVariantList{2, "8", 1, 2500})}), 30000);
    // The page's valve times: the side's valves were open as long as the pour.
    QTRY_VERIFY_WITH_TIMEOUT(
        DatabaseBase::genericGetColumn(QStringLiteral("SELECT msec FROM valveTime WHERE name = 'F1'")).toInt() > 0,
        30000);
    const int s2 = DatabaseBase::genericGetColumn(QStringLiteral("SELECT msec FROM valveTime WHERE name = 'S2'")).toInt();
    QVERIFY2(s2 >= 2400 && s2 <= pourSeen, qPrintable(QStringLiteral("%1 of %2").arg(s2).arg(pourSeen)));
    QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT msec FROM valveTime WHERE name = 'PW1'")).toInt(), s2);
    QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT msec FROM valveTime WHERE name = 'S3'")).toInt(), 0);
    QTRY_VERIFY(item("leftStatus")->property("text").toString().startsWith("Last pour"));
}

// The pour button pours while it is held: held 400 ms after the page shows
// the pour running, the pour lasts until the release and counts at least
// those 400 ms.
void TstCrewServicePage::heldPour()
{
    QTRY_VERIFY(item("rightPourButton"));
    m_valvekeep.clear();
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    tap(item("rightBrand0"));  // Dad's Root Beer, right valve 1, carbonated: 259
    QVERIFY(!m_crew->isPouring(1));
    const QPoint at = press(item("rightPourButton"));
    QTRY_COMPARE(item("rightStatus")->property("text").toString(), QStringLiteral("Pouring..."));
    QTest::qWait(400);
    const bool pouredWhileHeld = m_crew->isPouring(1) && stat.isEmpty();
    QVERIFY(PourTest::pourRequestsTaken());
    release(at);
    QVERIFY2(pouredWhileHeld, "the pour stopped while the button was held");
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVConfig")), QStringLiteral("call uiMFVConfig 150 300 1"));
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour")), QStringLiteral("call uiMFVPour 130 259 1"));
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour")), QStringLiteral("call uiMFVPour 0 0 1"));
    QTRY_COMPARE(stat.count(), 1);
    QCOMPARE(stat.at(0).at(0).toString(), QStringLiteral("3"));
    QVERIFY2(stat.at(0).at(3).toInt() >= 400, qPrintable(stat.at(0).at(3).toString()));
    QVERIFY(!m_crew->isPouring(1));
}

// A pour of Tea (brand 2) with Cherry (flavour 8) on the left while the
// service program gives the screen back (the page is told to refresh): the
// pour is counted under the drink it poured, the crew's selection stays on
// the screen while it pours, and the changes the service program made show
// once the pour is over.
void TstCrewServicePage::pourKeepsItsDrink_data()
{
    QTest::addColumn<bool>("cup");
    QTest::addColumn<QString>("renamed"); // the new name the service program gave Lime
    QTest::newRow("held, pour window shown again") << false << QStringLiteral("Lime Zest");
    QTest::newRow("cup S, service menu and back") << true << QStringLiteral("Key Lime");
}

void TstCrewServicePage::pourKeepsItsDrink()
{
    QFETCH(bool, cup);
    QFETCH(QString, renamed);
    QTRY_VERIFY(item("leftPourButton"));
    QVERIFY(!m_crew->isPouring(0) && !m_crew->isPouring(1));
    if (cup) {
        // Cup S lasts 10 s here instead of 2.5 s, so that the screen's round
        // trip through the service menu ends well within it on a loaded machine.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE cups SET time = '10' WHERE id = 1")));
        m_crew->reload();
        QTRY_VERIFY(item("leftCup0"));
    }
    auto restoreCup = qScopeGuard([&] {
        if (cup && !m_crew->isPouring(0)) {
            DatabaseBase::genericQuery(QStringLiteral("UPDATE cups SET time = '2.5' WHERE id = 1"));
            m_crew->reload();
        }
    });
    const QString countsOfTeaCherry = QStringLiteral(
        "SELECT coalesce(sum(c.count), 0) FROM pourStatisticsCounts c JOIN pourStatistics s "
        "ON s.id = c.pour_statistics_id WHERE s.syrup_id = 2 AND s.flavor_combination = '8'");
    const int countedBefore = DatabaseBase::genericGetColumn(countsOfTeaCherry).toInt();
    select(QStringLiteral("leftBrand1"));  // Tea
    select(QStringLiteral("leftFlavor0")); // Cherry
    m_valvekeep.clear();
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    QSignalSpy refreshed(Event::instance(), &Event::refreshPourdeck);
    bool pouringAtRefresh = false;
    QObject guard;
    connect(Event::instance(), &Event::refreshPourdeck, &guard,
            [&] { pouringAtRefresh = m_crew->isPouring(0); });

    // The service program has changed a flavour's name meanwhile.
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE syrups SET name = ? WHERE id = 9"), QVariantList{renamed}));

    QPoint at;
    if (cup) {
        tap(item("leftCup0"));
        // The service menu takes the screen while the cup pours.
        Event::instance()->menuClicked();
        QVERIFY(!m_viewer->isVisible());
    } else {
        at = press(item("leftPourButton"));
        QTRY_COMPARE(item("leftStatus")->property("text").toString(), QStringLiteral("Pouring..."));
    }
    // The service program shows the pour window again.
    m_wrenchdeck.send(QStringLiteral("emit showPourdeck"));
    QTRY_COMPARE(refreshed.count(), 1);
    QTRY_VERIFY(m_viewer->isVisible());
    QVERIFY2(pouringAtRefresh, "the pour was over before the page was told to refresh");
    const bool selectionShown = item("leftBrand1")->property("selected").toBool()
                                && item("leftFlavor0")->property("selected").toBool();
    const bool heldOn = m_crew->isPouring(0);
    QVERIFY(PourTest::pourRequestsTaken());
    if (!cup)
        release(at);

    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour")),
             QStringLiteral("call uiMFVPour 130 %1 0").arg(524 + (1 << 24)));
    QTRY_COMPARE_WITH_TIMEOUT(stat.count(), 1, 60000);
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour"), 30000), QStringLiteral("call uiMFVPour 0 0 0"));
    QCOMPARE(stat.at(0).at(0).toString(), QStringLiteral("2"));
    QCOMPARE(stat.at(0).at(1).toString(), QStringLiteral("8"));
    QTRY_COMPARE_WITH_TIMEOUT(DatabaseBase::genericGetColumn(countsOfTeaCherry).toInt(), countedBefore + 1, 30000);
    QVERIFY2(selectionShown, "the selection left the screen while the side poured");
    QVERIFY2(heldOn, "the pour ended when the pour window was shown again");
    // The refresh is not lost: the page shows the new name once the pour is over.
    QTRY_COMPARE(item("leftFlavor1")->property("label").toString(), renamed);
    QVERIFY(!m_crew->isPouring(0));
}

// With no pour running, the page reloads at once when the screen comes back:
// a brand and a flavour the service program added are shown.
void TstCrewServicePage::reloadWithoutPour()
{
    QTRY_VERIFY(item("leftBrand0"));
    QVERIFY(!m_crew->isPouring(0) && !m_crew->isPouring(1));
    QVERIFY(DatabaseBase::genericQuery(
        QStringLiteral("INSERT INTO syrups (id, type, name, imageName, ratio, leftValves, rightValves, waterValves, "
                       "coverflowOrderLeft, coverflowOrderRight, calories) VALUES "
                       "(14, 'brand', 'Lemonade', 'lemonade.png', '5.0', '9', '', 'PW', 10, 0, ''), "
                       "(15, 'flavor', 'Mint', 'mint.png', '5.0', '2', '3', 'NW', 0, 0, '')")));
    QSignalSpy refreshed(Event::instance(), &Event::refreshPourdeck);
    m_wrenchdeck.send(QStringLiteral("emit showPourdeck"));
    QTRY_COMPARE(refreshed.count(), 1);
    QTRY_COMPARE(item("leftBrand0")->property("label").toString(), QStringLiteral("Lemonade"));
    QCOMPARE(item("leftBrand1")->property("label").toString(), QStringLiteral("House"));
    QCOMPARE(item("leftFlavor1")->property("label").toString(), QStringLiteral("Mint"));
    QCOMPARE(item("rightFlavor1")->property("label").toString(), QStringLiteral("Mint"));
    QCOMPARE(m_crew->brands(0).at(0)->id(), QStringLiteral("14"));
}

// Both sides pour while the service program gives the screen back, so the
// page's refresh waits. The left pour ends first and the crew picks the
// left's next drink while the right cup still pours; the refresh that runs
// when the cup ends keeps that choice (what is still on sale of it), and the
// next left pour is counted under it.
void TstCrewServicePage::nextDrinkKept_data()
{
    QTest::addColumn<QString>("soldOutLeft"); // what the service program set meanwhile
    QTest::addColumn<bool>("brandKept");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("flavors");
    QTest::newRow("Cola with Cherry") << QStringLiteral("0") << true << QStringLiteral("1") << QStringLiteral("8");
    // Cola is left valve 3 (bit 10): sold out now, so only Cherry stays chosen.
    QTest::newRow("Cola sold out meanwhile") << QString::number(1 << 10) << false << QString() << QStringLiteral("8");
}

void TstCrewServicePage::nextDrinkKept()
{
    QFETCH(QString, soldOutLeft);
    QFETCH(bool, brandKept);
    QFETCH(QString, brand);
    QFETCH(QString, flavors);
    QTRY_VERIFY(item("leftPourButton"));
    QVERIFY(!m_crew->isPouring(0) && !m_crew->isPouring(1));
    // Cup S lasts 10 s here, so that the right pours through the left's pour
    // and the crew's next choice on a loaded machine.
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE cups SET time = '10' WHERE id = 1")));
    m_crew->reload();
    QTRY_VERIFY(item("rightCup0"));
    auto restore = qScopeGuard([&] {
        m_dictionary->setDictionaryValue(QStringLiteral("soldOutLeft"), QStringLiteral("0"));
        DatabaseBase::genericQuery(QStringLiteral("UPDATE cups SET time = '2.5' WHERE id = 1"));
        if (!m_crew->isPouring(0) && !m_crew->isPouring(1))
            m_crew->reload();
    });
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    // No flavour left chosen on the left by the rows before.
    QQuickItem* leftPanel = item("leftPanel");
    QVERIFY(leftPanel->setProperty("flavorSelected", QVariantList{}));
    QVERIFY(QMetaObject::invokeMethod(leftPanel, "applySelection"));
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    QSignalSpy brandsChanged(m_crew.get(), &CrewServiceController::brandsChanged);
    selectTile(QStringLiteral("leftBrand"), QStringLiteral("Tea"));
    selectTile(QStringLiteral("rightBrand"), PourTest::kDadsRootBeer);
    tap(item("rightCup0"));
    QTRY_VERIFY(m_crew->isPouring(1));
    const QPoint at = press(item("leftPourButton"));
    QTRY_VERIFY(m_crew->isPouring(0));
    QVERIFY(m_dictionary->setDictionaryValue(QStringLiteral("soldOutLeft"), soldOutLeft));
    m_wrenchdeck.send(QStringLiteral("emit showPourdeck"));
    QTRY_VERIFY(item("crewServicePage")->property("reloadPending").toBool());
    QVERIFY(PourTest::pourRequestsTaken());
    release(at);
    QTRY_COMPARE(stat.count(), 1);
    selectTile(QStringLiteral("leftBrand"), QStringLiteral("Cola"));
    selectTile(QStringLiteral("leftFlavor"), QStringLiteral("Cherry"));
    const bool rightPouredOn = m_crew->isPouring(1);
    QTRY_COMPARE_WITH_TIMEOUT(stat.count(), 2, 60000);
    QTRY_COMPARE(brandsChanged.count(), 1);
    QVERIFY2(rightPouredOn, "the right cup was over before the left's next drink was chosen");
    QCOMPARE(stat.at(0).at(0).toString(), QStringLiteral("2"));
    QCOMPARE(stat.at(1).at(0).toString(), QStringLiteral("3"));
    QCOMPARE(shown(QStringLiteral("leftBrand"), QStringLiteral("Cola")), brandKept);
    QVERIFY2(shown(QStringLiteral("leftFlavor"), QStringLiteral("Cherry")), "the left's next drink was cleared by the refresh");
    tap(item("leftCup1")); // None: stops at once
    QVERIFY(PourTest::pourRequestsTaken());
    QTRY_COMPARE(stat.count(), 3);
    QCOMPARE(stat.at(2).at(0).toString(), brand);
    QCOMPARE(stat.at(2).at(1).toString(), flavors);
}

void TstCrewServicePage::pourButtonWorks(const QString& side)
{
    const uint address = side == QLatin1String("left") ? 0 : 1;
    QTRY_VERIFY2(!m_crew->isPouring(address), "the held pour ran on");
    const QPoint at = press(item(side + QStringLiteral("PourButton")));
    QTRY_VERIFY2(m_crew->isPouring(address), "the button poured no more");
    QVERIFY(PourTest::pourRequestsTaken());
    const int stopsBefore = pourLines().count(QStringLiteral("0 0 %1").arg(address));
    release(at);
    QTRY_VERIFY2(!m_crew->isPouring(address), "the next pour did not end on release");
    // The stop goes out from the pour worker: the next row starts once the
    // manager has it, so that it does not come in during that row.
    QTRY_VERIFY_WITH_TIMEOUT(pourLines().count(QStringLiteral("0 0 %1").arg(address)) > stopsBefore, 10000);
}

// The service menu takes the screen while the left pour button is held: the
// pour ends when the window hides, whether or not the window had the focus,
// and the button pours again once the screen is back.
void TstCrewServicePage::heldPourEndsWhenHidden_data()
{
    QTest::addColumn<bool>("active");
    QTest::newRow("window active") << true;
    QTest::newRow("window not active") << false;
}

void TstCrewServicePage::heldPourEndsWhenHidden()
{
    QFETCH(bool, active);
    idleWithLeftBrandOnly(QStringLiteral("Tea"));
    if (QTest::currentTestFailed())
        return;
    // Another program's window: the one the finger is lifted on.
    QWindow menu;
    menu.resize(200, 200);
    if (active) {
        m_viewer->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_viewer.get()));
    } else {
        // The page's window is kept from taking the focus back.
        m_viewer->setFlags(m_viewer->flags() | Qt::WindowDoesNotAcceptFocus);
        menu.show();
        menu.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&menu));
        QTRY_VERIFY(!m_viewer->isActive());
    }
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    const QPoint at = press(item("leftPourButton"));
    QTRY_VERIFY(m_crew->isPouring(0));
    QCOMPARE(m_viewer->isActive(), active);
    QVERIFY(PourTest::pourRequestsTaken());
    Event::instance()->menuClicked();
    QVERIFY(!m_viewer->isVisible());
    QTRY_VERIFY2(!m_crew->isPouring(0), "the held pour ran on behind the service menu");
    // The hidden window has lost the focus (the window system tells so a
    // little later), so that the focus does not leave the window once more
    // after it is back.
    QTRY_VERIFY(!m_viewer->isActive());
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::touchEvent(&menu, m_touch).release(0, at, static_cast<QWindow*>(nullptr));
    menu.hide();
    QSignalSpy refreshed(Event::instance(), &Event::refreshPourdeck);
    m_wrenchdeck.send(QStringLiteral("emit showPourdeck"));
    QTRY_COMPARE(refreshed.count(), 1);
    QTRY_VERIFY(m_viewer->isVisible());
    m_viewer->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_viewer.get()));
    pourButtonWorks(QStringLiteral("left"));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(stat.count(), 2);
    QCOMPARE(stat.at(0).at(0).toString(), QStringLiteral("2"));
}

// "Hold to pour" or a cup with nothing chosen on the side: no pour reaches
// the manager, nothing is counted, and the page says to choose a drink.
void TstCrewServicePage::nothingChosen_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("hold to pour") << QStringLiteral("leftPourButton");
    QTest::newRow("cup") << QStringLiteral("leftCup0");
}

void TstCrewServicePage::nothingChosen()
{
    QFETCH(QString, button);
    QTRY_VERIFY(item(button));
    QVERIFY(!m_crew->isPouring(0) && !m_crew->isPouring(1));
    QQuickItem* leftPanel = item("leftPanel");
    QVERIFY(leftPanel->setProperty("brandIndex", -1));
    QVERIFY(leftPanel->setProperty("waterIndex", -1));
    QVERIFY(leftPanel->setProperty("flavorSelected", QVariantList{}));
    QVERIFY(QMetaObject::invokeMethod(leftPanel, "applySelection"));
    QVERIFY(m_valvekeep.sync());
    m_valvekeep.clear();
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);

    const QPoint at = press(item(button));
    auto lift = qScopeGuard([&] { release(at); });
    QTRY_COMPARE(status("left"), QStringLiteral("Choose a drink first"));
    const bool pouring = m_crew->isPouring(0);
    lift.dismiss();
    release(at);
    QVERIFY2(!pouring, "a pour started with nothing chosen");
    QCOMPARE(pourCallsSeen(), QStringList());
    QCOMPARE(stat.count(), 0);
}

// The manager refuses the pour, or confirms its stop only on the third
// attempt. A refused pour ends while the button is still held, is not
// counted and adds no valve time, and the page says so; the stop is sent
// again until it is confirmed.
void TstCrewServicePage::managerRefuses_data()
{
    QTest::addColumn<QStringList>("script"); // the manager's answers
    QTest::addColumn<QString>("shown");      // the side's status at the end (its start)
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("stops");
    QTest::addColumn<bool>("counted");

    QTest::newRow("refuses every pour") << QStringList{"reply uiMFVPour 1"} << QStringLiteral("Not poured") << 2
                                        << 5 << false;
    QTest::newRow("stop refused twice") << QStringList{"next uiMFVPour 3", "next uiMFVPour 1", "next uiMFVPour 1"}
                                        << QStringLiteral("Last pour") << 1 << 3 << true;
}

void TstCrewServicePage::managerRefuses()
{
    QFETCH(QStringList, script);
    QFETCH(QString, shown);
    QFETCH(int, starts);
    QFETCH(int, stops);
    QFETCH(bool, counted);
    idleWithLeftBrandOnly(QStringLiteral("Tea")); // valve 2 and plain water: 524
    if (QTest::currentTestFailed())
        return;
    for (const QString& line : script)
        m_valvekeep.send(line);
    QVERIFY(m_valvekeep.sync());
    m_valvekeep.clear();
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    const int s2 = valveTime("S2");

    const QPoint at = press(item("leftPourButton"));
    auto lift = qScopeGuard([&] { release(at); });
    QVERIFY(!m_valvekeep.waitFor(QStringLiteral("call uiMFVPour 130 524 0")).isNull());
    if (!counted) {
        // The pour ends while the button is still held.
        QTRY_VERIFY(status("left").startsWith(shown));
        QVERIFY(!m_crew->isPouring(0));
    }
    lift.dismiss();
    release(at);
    QTRY_VERIFY_WITH_TIMEOUT(pourLines().count(QStringLiteral("0 0 0")) >= stops, 10000);
    QTRY_VERIFY(status("left").startsWith(shown));
    const QStringList calls = pourLines();
    QCOMPARE(calls.count(QStringLiteral("130 524 0")), starts - 1); // the first one was read above
    QCOMPARE(calls.count(QStringLiteral("0 0 0")), stops);
    if (counted) {
        QTRY_COMPARE(stat.count(), 1);
        QTRY_VERIFY(valveTime("S2") > s2);
    } else {
        QCOMPARE(stat.count(), 0);
        // The statistics worker has written what it was given.
        QVERIFY(QMetaObject::invokeMethod(m_statsWorker, [] {}, Qt::BlockingQueuedConnection));
        QCOMPARE(valveTime("S2"), s2);
    }
}

// A pour held or a cup timed beyond the 13 s that a start opens the valves
// for: the pour ends when the valves close, and what is counted is no more
// than they were commanded open.
void TstCrewServicePage::pourOverValveLimit_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("held 16 s") << QStringLiteral("leftPourButton");
    QTest::newRow("cup of 16 s") << QStringLiteral("leftCup0");
}

void TstCrewServicePage::pourOverValveLimit()
{
    QFETCH(QString, button);
    if (button == QLatin1String("leftCup0")) {
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE cups SET time = '16' WHERE id = 1")));
        m_crew->reload();
    }
    auto restoreCup = qScopeGuard([&] {
        DatabaseBase::genericQuery(QStringLiteral("UPDATE cups SET time = '2.5' WHERE id = 1"));
        if (!m_crew->isPouring(0) && !m_crew->isPouring(1))
            m_crew->reload();
    });
    idleWithLeftBrandOnly(QStringLiteral("Tea"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_valvekeep.sync());
    m_valvekeep.clear();
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    const int s2 = valveTime("S2");

    // The pour button is held, a cup is tapped.
    const bool held = button == QLatin1String("leftPourButton");
    const QPoint at = press(item(button));
    auto lift = qScopeGuard([&] { release(at); });
    if (!held) {
        lift.dismiss();
        release(at);
    }
    QTRY_VERIFY(m_crew->isPouring(0));
    // 16 s, unless the pour ends first.
    QTRY_VERIFY_WITH_TIMEOUT(!m_crew->isPouring(0), 16000);
    if (held) {
        lift.dismiss();
        release(at);
    }
    QTRY_COMPARE(stat.count(), 1);
    const int counted = stat.at(0).at(3).toInt();
    QVERIFY2(counted <= CrewServiceController::hardwarePourMs, qPrintable(QString::number(counted)));
    QTRY_COMPARE(valveTime("S2"), s2 + counted);
    QCOMPARE(status("left"), QStringLiteral("Last pour %1 s").arg(counted / 1000.0, 0, 'f', 1));
    QCOMPARE(pourCallsSeen(), (QStringList{"130 524 0", "0 0 0"}));
}

// Brand pictures whose names hold "#", "?", "%" or a space are shown.
void TstCrewServicePage::brandPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("#") << QStringLiteral("Frost #1");
    QTest::newRow("?") << QStringLiteral("Citrus?");
    QTest::newRow("%41, not A") << QStringLiteral("Berry%41");
    QTest::newRow("space") << QStringLiteral("Blue wave");
}

void TstCrewServicePage::brandPictures()
{
    QFETCH(QString, name);
    const QString file = PourTest::brandPicture(name);
    QFile::remove(file);
    QVERIFY(QFile::copy(PourTest::brandPicture(QStringLiteral("frost_cola")), file));
    auto restore = qScopeGuard([&] {
        QFile::remove(file);
        DatabaseBase::genericQuery(
            QStringLiteral("UPDATE syrups SET imageName = '/opt/Tidewell/Pictures/Shared/Brands/citrus_chill.png' "
                           "WHERE id = 2"));
        m_crew->reload();
    });
    // As the service program stores it: the installed path.
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE syrups SET imageName = ? WHERE id = 2"),
                                       QVariantList{"/opt/Tidewell/Pictures/Shared/Brands/" + name + ".png"}));
    QTRY_VERIFY(!m_crew->isPouring(0) && !m_crew->isPouring(1));
    m_crew->reload();
    QQuickItem* tea = nullptr;
    QTRY_VERIFY((tea = tile(QStringLiteral("leftBrand"), QStringLiteral("Tea"))));
    QQuickItem* picture = nullptr;
    for (QQuickItem* child : tea->childItems())
        if (QByteArray(child->metaObject()->className()).startsWith("QQuickImage"))
            picture = child;
    QVERIFY(picture);
    QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
}

// The service program gives the screen back while another program holds
// the store (for 30 s at most): the page shows at once with its lists and
// the crew's choice, says it is loading, pours, and reads the store once the
// lock is gone.
void TstCrewServicePage::shownAgainWhileLocked()
{
    idleWithLeftBrandOnly(QStringLiteral("Tea"));
    if (QTest::currentTestFailed())
        return;
    Event::instance()->menuClicked();
    QVERIFY(!m_viewer->isVisible());
    PourTest::LockHolder lock;
    QVERIFY(lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase(), 10000, 30));
    m_wrenchdeck.send(QStringLiteral("emit showPourdeck"));
    QTRY_VERIFY(m_viewer->isVisible());
    QVERIFY2(lock.holding(), "the page waited for the lock");
    QQuickItem* note = item("loadingNote");
    QVERIFY(note);
    QTRY_VERIFY(note->isVisible());
    QVERIFY(shown(QStringLiteral("leftBrand"), QStringLiteral("Tea")));

    // What the cases before sent has reached the manager.
    QVERIFY(QMetaObject::invokeMethod(m_valvekeepWorker, [] {}, Qt::BlockingQueuedConnection));
    QVERIFY(m_valvekeep.sync());
    m_valvekeep.clear();
    const QPoint at = press(item("leftPourButton"));
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour")), QStringLiteral("call uiMFVPour 130 524 0"));
    release(at);
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour")), QStringLiteral("call uiMFVPour 0 0 0"));
    QVERIFY(lock.holding());
    lock.release();
    QTRY_VERIFY_WITH_TIMEOUT(!note->isVisible(), 10000);
    QVERIFY(shown(QStringLiteral("leftBrand"), QStringLiteral("Tea")));
}

// A tap, then the next pour held before the manager has answered the tap's
// start. The tap's late answer (confirmed or refused) is about the pour
// before: while the next one runs the side still says "Pouring...", and that
// one is counted when it ends.
void TstCrewServicePage::lateResultDuringNextPour_data()
{
    QTest::addColumn<QStringList>("script"); // the manager's answers
    QTest::addColumn<int>("counted");        // pours counted in all

    QTest::newRow("the tap confirmed late") << QStringList{"delay uiMFVPour 1500"} << 2;
    QTest::newRow("the tap refused late") << QStringList{"delay uiMFVPour 1500", "next uiMFVPour 1"} << 1;
}

void TstCrewServicePage::lateResultDuringNextPour()
{
    QFETCH(QStringList, script);
    QFETCH(int, counted);
    idleWithLeftBrandOnly(QStringLiteral("Tea")); // valve 2 and plain water: 524
    if (QTest::currentTestFailed())
        return;
    auto undo = qScopeGuard([&] {
        m_valvekeep.send(QStringLiteral("delay uiMFVPour 0"));
        m_valvekeep.sync();
    });
    for (const QString& line : script)
        m_valvekeep.send(line);
    QVERIFY(m_valvekeep.sync());
    m_valvekeep.clear();
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    QSignalSpy done(m_crew.get(), &CrewServiceController::pourCounted);
    QSignalSpy failed(m_crew.get(), &CrewServiceController::pourFailed);
    QSignalSpy results(EventSignaler::createInstance(), &EventSignaler::pourResult);

    QPoint at = press(item("leftPourButton"));
    QVERIFY(!m_valvekeep.waitFor(QStringLiteral("call uiMFVPour 130 524 0")).isNull());
    release(at);
    QVERIFY(!m_valvekeep.waitFor(QStringLiteral("call uiMFVPour 0 0 0")).isNull());
    at = press(item("leftPourButton"));
    auto lift = qScopeGuard([&] { release(at); });
    QVERIFY(!m_valvekeep.waitFor(QStringLiteral("call uiMFVPour 130 524 0")).isNull());
    QVERIFY2(done.count() + failed.count() == 0, "the tap was answered before the next pour started");
    QTRY_VERIFY_WITH_TIMEOUT(done.count() + failed.count() >= 1, 10000);
    QVERIFY(m_crew->isPouring(0));
    QCOMPARE(status("left"), QStringLiteral("Pouring..."));
    lift.dismiss();
    release(at);
    QTRY_VERIFY_WITH_TIMEOUT(stat.count() >= counted, 10000);
    QTRY_VERIFY(status("left").startsWith(QStringLiteral("Last pour")));
    QCOMPARE(stat.count(), counted);
    // The last stop and its late answer belong to this case: the next case's
    // script for the manager must not meet them.
    QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 4, 10000);
}

// The card is full while three drinks are poured: each reaches the
// manager, and each is counted, with its valves' time, once there is room
// again; the full card is said, not every statement that met it.
void TstCrewServicePage::pourOnFullCard()
{
    if (!MountNs::active())
        QSKIP(qPrintable(MountNs::whyNot()));
    QTRY_VERIFY(item("leftCup0"));
    idleWithLeftBrandOnly(QStringLiteral("Tea")); // valve 2 and plain water: 524
    if (QTest::currentTestFailed())
        return;
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM pourStatisticsCounts")));
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE valveTime SET msec = 0")));
    QFile filler(TidewellPaths::databaseDir() + QStringLiteral("filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    auto removeFiller = qScopeGuard([&filler] { filler.remove(); });
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    PourTest::LogCapture::instance().clear();
    m_valvekeep.clear();

    // Every drink reaches the manager: its start and its stop.
    for (int i = 0; i < 3; ++i) {
        QSignalSpy stopped(m_crew.get(), &CrewServiceController::pourStopped);
        tap(item("leftCup0")); // 2.5 s
        QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour")),
                 QStringLiteral("call uiMFVPour 130 524 0"));
        QVERIFY(stopped.wait(30000));
        QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFVPour")), QStringLiteral("call uiMFVPour 0 0 0"));
    }
    QVERIFY(filler.remove());
    removeFiller.dismiss();
    const QString totals = QStringLiteral("SELECT sum(c.count), sum(c.time) FROM pourStatisticsCounts c "
                                          "JOIN pourStatistics s ON s.id = c.pour_statistics_id "
                                          "WHERE s.syrup_id = 2 AND s.flavor_combination = '0'");
    QTRY_COMPARE_WITH_TIMEOUT(DatabaseBase::genericGetMapList(totals).toList(),
                              (QVariantList{QVariant(QVariantList{3, 7500})}), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(valveTime("S2") >= 3 * 2400, 30000);
    QStringList said;
    static const QRegularExpression storeLine(
        QStringLiteral("Store:|SQLERROR|query failed|genericQuery|Stat:|not written|full"));
    for (const PourTest::LogCapture::Line& l : PourTest::LogCapture::instance().lines())
        if (storeLine.match(l.text).hasMatch())
            said << l.text;
    QVERIFY2(said.size() <= 4, qPrintable(QStringLiteral("%1 lines, first: %2")
                                              .arg(said.size())
                                              .arg(said.mid(0, 4).join(QLatin1String(" | ")))));
}

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    // Before any thread starts: the database folder is a tmpfs of the
    // test's own.
    MountNs::enter();
    OwnXvfb xvfb("1920x1200x24", 100);
    if (!xvfb.isValid()) {
        fprintf(stderr, "the test's own Xvfb did not start\n");
        return 1;
    }
    QSqlCipher::registerDriver();
    Application app(argc, argv);
    Q_INIT_RESOURCE(pourdeck);
    PourTest::registerPourTypes();
    TstCrewServicePage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crewservicepage.moc"
