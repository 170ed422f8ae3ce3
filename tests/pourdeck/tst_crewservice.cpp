// The portion-control back end over a fixture database, with the pour
// pipeline's worker and the statistics worker in their threads and the
// hardware manager's stand-in (tidewell-testpeer) on a private session bus:
// the lists a reload builds, the masks and calls of a pour, cup timing, a
// manager that answers late, refuses or never answers, and pours while
// another process holds the database locked.
#include "crewfixture.h"
#include "crewservicecontroller.h"
#include "peerprocess.h"
#include "pourapplication.h"
#include "pourevent.h"
#include "poureventsignaler.h"
#include "pourqueue.h"
#include "pourtest.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "secrets.h"
#include "sqlquery.h"
#include "statscontroller.h"
#include "tablecups.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "valvekeep.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using PourTest::LogCapture;

namespace {

// "name=pourValve", with "!" when sold out.
QStringList describe(const QList<SelectionItem*>& items)
{
    QStringList out;
    for (const SelectionItem* i : items)
        out << QStringLiteral("%1=%2%3").arg(i->name()).arg(i->pourValve()).arg(i->soldOut() ? "!" : "");
    return out;
}

// The uiMFVPour arguments the manager has seen so far (the lines stay unread).
QStringList pourLines(PeerProcess& peer)
{
    QStringList calls;
    for (const QString& line : peer.pending())
        if (line.startsWith(QLatin1String("call uiMFVPour ")))
            calls << line.mid(int(strlen("call uiMFVPour ")));
    return calls;
}

SelectionItem* byName(const QList<SelectionItem*>& items, const QString& name)
{
    for (SelectionItem* i : items)
        if (i->name() == name)
            return i;
    return nullptr;
}

void setSettings(const QStringList& values)
{
    static const char* const keys[] = {"brandsEnabled", "waterEnabled", "flavorsEnabled", "soldOutLeft",
                                       "soldOutRight"};
    for (int i = 0; i < values.size(); ++i)
        TableDictionary::setDictionaryValue(QString::fromLatin1(keys[i]), values.at(i));
}

} // namespace

class TstCrewService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void reloadLists_data();
    void reloadLists();
    void namesAreBound();
    void flavorsDisabledKeepsItems();
    void pourMaskAndConfig_data();
    void pourMaskAndConfig();
    void cups();
    void otherAddress();
    void managerAnswers_data();
    void managerAnswers();
    void pourWhileDatabaseLocked();

private:
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<DatabaseBase> m_db;
    std::unique_ptr<CrewServiceController> m_crew;
    PeerProcess m_valvekeep;
    QThread* m_valvekeepThread = nullptr;
    Valvekeep* m_valvekeepWorker = nullptr;
    StatsThread* m_statsThread = nullptr;
    StatsController* m_statsWorker = nullptr;
};

void TstCrewService::initTestCase()
{
    m_root.reset(new TestRoot);
    QVERIFY(m_root->isValid());
    QVERIFY(PourTest::prepareDatabase(QStringLiteral("oskan"),
                                      {{"valveWaterPreTime", "150"},
                                       {"valveWaterPostTime", "300"},
                                       {"valveCarbWaterPostTime", "450"}}));
    m_db.reset(new DatabaseBase);
    QVERIFY(PourTest::setCrewFixture());
    SqlQuery::lockRetryMs = 50;
    LogCapture::instance().install();
    QVERIFY(m_valvekeep.start({"--own", "valvekeep"}));

    EventSignaler::createInstance();
    m_valvekeepThread = new QThread;
    m_valvekeepWorker = new Valvekeep;
    m_valvekeepWorker->moveToThread(m_valvekeepThread);
    m_valvekeepThread->start();
    m_statsThread = new StatsThread(4500);
    m_statsWorker = new StatsController;
    m_statsWorker->moveToThread(m_statsThread);
    m_statsThread->start();
    m_crew.reset(new CrewServiceController);
}

void TstCrewService::init()
{
    // The statistics of the case before are written first: a reload that
    // meets that write keeps the lists (and selection) it had.
    QVERIFY(QMetaObject::invokeMethod(m_statsWorker, [] {}, Qt::BlockingQueuedConnection));
    setSettings({"1", "6", "1", "0", "0"});
    m_valvekeep.send("reply uiMFVPour 3");
    m_valvekeep.send("delay uiMFVPour 0");
    QVERIFY(m_valvekeep.sync());
    m_valvekeep.clear();
    LogCapture::instance().clear();
}

void TstCrewService::cleanupTestCase()
{
    m_crew.reset();
    for (QThread* t : {static_cast<QThread*>(m_statsThread), m_valvekeepThread}) {
        t->requestInterruption();
        t->quit();
        QVERIFY(t->wait(10000));
    }
    delete m_statsWorker;
    delete m_statsThread;
    delete m_valvekeepWorker;
    delete m_valvekeepThread;
}

void TstCrewService::reloadLists_data()
{
    QTest::addColumn<QStringList>("settings"); // brands, water, flavors enabled; sold-out left, right
    QTest::addColumn<QStringList>("leftBrands");
    QTest::addColumn<QStringList>("rightBrands");
    QTest::addColumn<QStringList>("leftWaters");
    QTest::addColumn<QStringList>("rightWaters");
    QTest::addColumn<QStringList>("leftFlavors");

    const QString inj = PourTest::kInjection;
    const QString dad = PourTest::kDadsRootBeer;
    // The last one has no name: empty id and picture, no valve, sold out.
    const QStringList allLeftBrands = {"House=268", "Tea=524", "Cola=1036", "Big=3!", "Zero=12!", inj + "=8204",
                                       dad + "=4099", "=0!"};
    const QStringList allRightBrands = {dad + "=259", "House=524", "Tea=2060", "Zero=1036"};
    const QStringList leftFlavors = {"Cherry=16777216", "Lime=134217728", "Mega=0!"};

    // Valve 3 (bit 10) and flavour valve 4 (bit 21) sold out on the left;
    // all of the right side sold out.
    QStringList soldOut = allLeftBrands;
    soldOut[2] = "Cola=1036!";
    QTest::newRow("all, sold-out masks")
        << QStringList{"1", "6", "1", "2098176", "-1"} << soldOut
        << QStringList{dad + "=259!", "House=524!", "Tea=2060!", "Zero=1036!"}
        << QStringList{"House=268", "Sparkling=16387", "Still=32780"}
        << QStringList{"House=524!", "Sparkling=65539!", "Still=131084!"}
        << QStringList{"Cherry=16777216", "Lime=134217728!", "Mega=0!"};
    QTest::newRow("brands 0, plain water") << QStringList{"0", "2", "1", "0", "0"} << QStringList{"House=268"}
                                           << QStringList{"House=524"} << QStringList{"House=268", "Still=32780"}
                                           << QStringList{"House=524", "Still=131084"} << leftFlavors;
    QTest::newRow("carbonated water") << QStringList{"1", "4", "1", "0", "0"} << allLeftBrands << allRightBrands
                                      << QStringList{"House=268", "Sparkling=16387"}
                                      << QStringList{"House=524", "Sparkling=65539"} << leftFlavors;
    QTest::newRow("no water; a mask that is no number") << QStringList{"1", "0", "1", "many", "0"} << allLeftBrands
                                                        << allRightBrands << QStringList{"House=268"}
                                                        << QStringList{"House=524"} << leftFlavors;
}

void TstCrewService::reloadLists()
{
    QFETCH(QStringList, settings);
    QFETCH(QStringList, leftBrands);
    QFETCH(QStringList, rightBrands);
    QFETCH(QStringList, leftWaters);
    QFETCH(QStringList, rightWaters);
    QFETCH(QStringList, leftFlavors);
    setSettings(settings);
    QSignalSpy brands(m_crew.get(), &CrewServiceController::brandsChanged);
    QSignalSpy cups(m_crew.get(), &CrewServiceController::cupsChanged);
    m_crew->reload();
    QCOMPARE(brands.count(), 1);
    QCOMPARE(cups.count(), 1);
    QCOMPARE(describe(m_crew->brands(0)), leftBrands);
    QCOMPARE(describe(m_crew->brands(1)), rightBrands);
    QCOMPARE(describe(m_crew->waters(0)), leftWaters);
    QCOMPARE(describe(m_crew->waters(1)), rightWaters);
    QCOMPARE(describe(m_crew->flavors(0)), leftFlavors);
    QCOMPARE(describe(m_crew->flavors(1)).size(), 1);
    QCOMPARE(m_crew->waterPreTime(), 150u);
    QCOMPARE(m_crew->carbWaterPostTime(), 450u);
    // Each side has items of its own.
    QVERIFY(m_crew->waters(0).first() != m_crew->waters(1).first());
    // The oversized valves: one log line each, no shift beyond the mask.
    QCOMPARE(LogCapture::instance().count("valve 25 of \"Big\" is beyond the valve mask"),
             settings.at(0) == "1" ? 1 : 0);
    QCOMPARE(LogCapture::instance().count("flavor valve 9 of \"Mega\" is beyond the valve mask"), 1);
    // The cups, the same rows on both sides.
    QCOMPARE(m_crew->cups(0).size(), 3);
    QCOMPARE(m_crew->cups(1).size(), 3);
    QCOMPARE(m_crew->cups(0).at(0)->name(), QStringLiteral("S"));
    QCOMPARE(m_crew->cups(0).at(0)->pourTime(), 2.5f);
    QVERIFY(!m_crew->cups(1).at(2)->enabled());
    QVERIFY(m_crew->cups(0).at(0) != m_crew->cups(1).at(0));
}

// A name with apostrophes, or with SQL in it, is an ordinary item: its id,
// picture and valve are found, and the syrups table is untouched.
void TstCrewService::namesAreBound()
{
    m_crew->reload();
    SelectionItem* dad = byName(m_crew->brands(0), PourTest::kDadsRootBeer);
    QVERIFY(dad);
    QCOMPARE(dad->id(), QStringLiteral("3"));
    QCOMPARE(dad->image(), QStringLiteral("/opt/Tidewell/Pictures/Shared/Brands/berry_blast.png"));
    QVERIFY(!dad->soldOut());
    SelectionItem* inj = byName(m_crew->brands(0), PourTest::kInjection);
    QVERIFY(inj);
    QCOMPARE(inj->id(), QStringLiteral("5"));
    QCOMPARE(inj->image(), QStringLiteral("inj.png"));
    QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM syrups")).toInt(), 13);
    // The brand without a name.
    SelectionItem* missing = m_crew->brands(0).last();
    QVERIFY(missing->name().isEmpty() && missing->id().isEmpty() && missing->image().isEmpty());
    QCOMPARE(missing->pourValve(), 0u);
    QVERIFY(missing->soldOut());
    // Item writes emit nothing: the page keeps its own selection state.
    QSignalSpy selected(dad, &SelectionItem::selectedChanged);
    dad->setSelected(true);
    QCOMPARE(selected.count(), 0);
    dad->setSelected(false);
}

void TstCrewService::flavorsDisabledKeepsItems()
{
    m_crew->reload();
    const QList<SelectionItem*> before = m_crew->flavors(0);
    QCOMPARE(before.size(), 3);
    TableDictionary::setDictionaryValue(QStringLiteral("flavorsEnabled"), QStringLiteral("0"));
    QSignalSpy flavors(m_crew.get(), &CrewServiceController::flavorsChanged);
    QSignalSpy all(m_crew.get(), &CrewServiceController::brandsChanged);
    m_crew->reload();
    QCOMPARE(flavors.count(), 1);
    QCOMPARE(m_crew->flavors(0), before);
    QCOMPARE(describe(m_crew->flavors(0)), (QStringList{"Cherry=16777216", "Lime=134217728", "Mega=0!"}));
}

void TstCrewService::pourMaskAndConfig_data()
{
    QTest::addColumn<uint>("side");
    QTest::addColumn<QStringList>("selected"); // brand, water, flavours by name
    QTest::addColumn<QString>("config");       // uiMFVConfig arguments
    QTest::addColumn<QString>("pour");         // uiMFVPour arguments
    QTest::addColumn<QString>("flavorIds");

    // Cola: valve 3 (bit 10) with plain water (bits 2, 3).
    QTest::newRow("valve 3 with plain water") << 0u << QStringList{"Cola"} << "150 300 0" << "130 1036 0" << "";
    QTest::newRow("with carbonated water")
        << 0u << QStringList{"Cola", "Sparkling"} << "150 450 0" << "130 17423 0" << "";
    QTest::newRow("flavours") << 0u << QStringList{"Tea", "Cherry", "Lime"} << "150 300 0"
                              << QString("130 %1 0").arg(524 + 16777216 + 134217728) << "8,9";
    QTest::newRow("right side") << 1u << QStringList{PourTest::kDadsRootBeer} << "150 450 1" << "130 259 1" << "";
    // Nothing to pour: no pour starts, and the stop (always sent) counts nothing.
    QTest::newRow("nothing selected") << 1u << QStringList{} << "" << "" << "";
}

void TstCrewService::pourMaskAndConfig()
{
    QFETCH(uint, side);
    QFETCH(QStringList, selected);
    QFETCH(QString, config);
    QFETCH(QString, pour);
    QFETCH(QString, flavorIds);
    m_crew->reload();
    QString brandId;
    for (const QString& name : selected) {
        SelectionItem* item = byName(m_crew->brands(side), name);
        if (item && brandId.isEmpty())
            brandId = item->id();
        if (!item)
            item = byName(m_crew->waters(side), name);
        if (!item)
            item = byName(m_crew->flavors(side), name);
        QVERIFY2(item, qPrintable(name));
        item->setSelected(true);
    }
    QSignalSpy started(m_crew.get(), &CrewServiceController::pourStarted);
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    m_crew->startPour(side);
    QCOMPARE(m_crew->isPouring(side), !pour.isEmpty());
    QVERIFY(!m_crew->isPouring(1 - side));
    QCOMPARE(started.count(), pour.isEmpty() ? 0 : 1);
    if (!pour.isEmpty()) {
        QCOMPARE(started.at(0).at(0).toUInt(), side);
        // The configuration reaches the manager first, then the pour.
        QString line = m_valvekeep.waitFor(QStringLiteral("call uiMFV"));
        QCOMPARE(line, QStringLiteral("call uiMFVConfig ") + config);
        line = m_valvekeep.waitFor(QStringLiteral("call uiMFV"));
        QCOMPARE(line, QStringLiteral("call uiMFVPour ") + pour);
    }

    // From QML: stopPour(address, msec) counts one pour.
    QVERIFY(QMetaObject::invokeMethod(m_crew.get(), "stopPour", Q_ARG(uint, side), Q_ARG(int, 1800)));
    QVERIFY(!m_crew->isPouring(side));
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFV")), QStringLiteral("call uiMFVPour 0 0 %1").arg(side));
    if (pour.isEmpty()) {
        QVERIFY(m_valvekeep.sync());
        QCOMPARE(stat.count(), 0);
        return;
    }
    QTRY_COMPARE(stat.count(), 1);
    QCOMPARE(stat.at(0), (QList<QVariant>{brandId, flavorIds, 1, 1800}));
}

void TstCrewService::cups()
{
    m_crew->reload();
    SelectionItem* tea = byName(m_crew->brands(0), QStringLiteral("Tea"));
    QVERIFY(tea);
    tea->setSelected(true);
    QSignalSpy started(m_crew.get(), &CrewServiceController::pourStarted);
    QSignalSpy stopped(m_crew.get(), &CrewServiceController::pourStopped);
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);

    // 2.5 s: 25 steps of 100 ms, stopped on the 26th tick, 2500 ms.
    QElapsedTimer clock;
    clock.start();
    m_crew->startPour(0, m_crew->cups(0).at(0));
    // A second cup pour on the pouring side is ignored.
    m_crew->startPour(0, m_crew->cups(0).at(1));
    QCOMPARE(started.count(), 1);
    QVERIFY(stopped.wait(10000));
    const qint64 took = clock.elapsed();
    QTRY_COMPARE(stat.count(), 1);
    QCOMPARE(stat.at(0), (QList<QVariant>{QStringLiteral("2"), QString(), 1, 2500}));
    QVERIFY2(took >= 2400, qPrintable(QString::number(took)));
    QVERIFY(!m_crew->isPouring(0));
    QVERIFY(!m_valvekeep.waitFor(QStringLiteral("call uiMFVPour 130 524 0")).isNull());
    QVERIFY(!m_valvekeep.waitFor(QStringLiteral("call uiMFVPour 0 0 0")).isNull());

    // 0 s: stopped on the first tick, 0 ms; the side takes a cup again.
    stat.clear();
    m_crew->startPour(0, m_crew->cups(0).at(1));
    QVERIFY(PourTest::pourRequestsTaken());
    QVERIFY(stopped.wait(5000));
    QTRY_COMPARE(stat.count(), 1);
    QCOMPARE(stat.at(0), (QList<QVariant>{QStringLiteral("2"), QString(), 1, 0}));
    QCOMPARE(started.count(), 2);

    // A cup on one side does not hold up the other; the page's stop ends
    // the cup pour at once.
    SelectionItem* rightTea = byName(m_crew->brands(1), QStringLiteral("Tea"));
    QVERIFY(rightTea);
    rightTea->setSelected(true);
    stat.clear();
    m_crew->startPour(1, m_crew->cups(1).at(0));
    m_crew->startPour(0, m_crew->cups(0).at(1));
    QVERIFY(PourTest::pourRequestsTaken());
    QTRY_COMPARE(stopped.count(), 3);
    QVERIFY(m_crew->isPouring(1));
    m_crew->stopPour(1, 300);
    QVERIFY(!m_crew->isPouring(1));
    QTRY_COMPARE(stat.count(), 2);
    QCOMPARE(stat.at(0).at(3).toInt() + stat.at(1).at(3).toInt(), 300);
    QTest::qWait(300); // a stopped cup timer ticks no more
    QCOMPARE(stat.count(), 2);
    tea->setSelected(false);
    rightTea->setSelected(false);
}

// A side other than 0 and 1 has nothing to pour: no pour starts and
// nothing is counted; its stop still reaches the relay.
void TstCrewService::otherAddress()
{
    m_crew->reload();
    for (SelectionItem* i : m_crew->brands(0))
        i->setSelected(true);
    QSignalSpy pours(EventSignaler::createInstance(), &EventSignaler::signalStartPour);
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    m_crew->startPour(2);
    m_crew->startPour(2, m_crew->cups(0).at(0)); // no cup timer for it
    QVERIFY(!m_crew->isPouring(2));
    m_crew->stopPour(2, 500);
    QCOMPARE(m_valvekeep.waitFor(QStringLiteral("call uiMFV")), QStringLiteral("call uiMFVPour 0 0 2"));
    QCOMPARE(pours.count(), 1);
    QCOMPARE(pours.at(0), (QList<QVariant>{0u, 2u}));
    QCOMPARE(stat.count(), 0);
    for (SelectionItem* i : m_crew->brands(0))
        i->setSelected(false);
}

// A tap of 0.33 s on Cola while the manager answers late, refuses or never
// answers: a start is not sent again once the crew has ended the pour, the
// stop goes out and is sent again until confirmed, and the pour is counted
// only when its start was confirmed, for the time the crew poured.
void TstCrewService::managerAnswers_data()
{
    QTest::addColumn<QStringList>("script"); // the manager's answers
    QTest::addColumn<int>("starts");         // starts the manager sees
    QTest::addColumn<int>("stops");          // and stops
    QTest::addColumn<bool>("counted");
    QTest::addColumn<QString>("failure");    // what the crew is told, if anything

    const QString notPoured = QStringLiteral("Not poured");
    QTest::newRow("confirms after 1.2 s") << QStringList{"delay uiMFVPour 1200"} << 1 << 1 << true << QString();
    // The stops of the failed pour are refused too: sent five times.
    QTest::newRow("refuses every pour") << QStringList{"reply uiMFVPour 1"} << 2 << 5 << false << notPoured;
    QTest::newRow("never answers the start") << QStringList{"next uiMFVPour none"} << 1 << 1 << false << notPoured;
    QTest::newRow("confirms the stop the third time")
        << QStringList{"next uiMFVPour 3", "next uiMFVPour 1", "next uiMFVPour 1"} << 1 << 3 << true << QString();
    QTest::newRow("refuses every stop") << QStringList{"next uiMFVPour 3", "reply uiMFVPour 1"} << 1 << 5 << true
                                        << QStringLiteral("Stop not confirmed");
}

void TstCrewService::managerAnswers()
{
    QFETCH(QStringList, script);
    QFETCH(int, starts);
    QFETCH(int, stops);
    QFETCH(bool, counted);
    QFETCH(QString, failure);
    for (const QString& line : script)
        m_valvekeep.send(line);
    QVERIFY(m_valvekeep.sync());
    m_crew->reload();
    SelectionItem* cola = byName(m_crew->brands(0), QStringLiteral("Cola"));
    QVERIFY(cola);
    cola->setSelected(true);
    auto unselect = qScopeGuard([cola] { cola->setSelected(false); });
    QSignalSpy stat(EventSignaler::createInstance(), &EventSignaler::signalCollectPourStat);
    QSignalSpy valveStat(EventSignaler::createInstance(), &EventSignaler::signalCollectValveStat);
    QSignalSpy failed(m_crew.get(), SIGNAL(pourFailed(uint, QString)));

    bool released = false;
    m_crew->startPour(0);
    QVERIFY(PourTest::pourRequestsTaken());
    QTimer::singleShot(330, [&] {
        // As the page: a release ends only a pour that still runs.
        if (m_crew->isPouring(0))
            m_crew->stopPour(0, 330);
        released = true;
    });
    QTRY_VERIFY(released);
    if (!counted)
        QCOMPARE(stat.count(), 0);
    const QString start = QStringLiteral("130 1036 0");
    const QString stop = QStringLiteral("0 0 0");
    QTRY_VERIFY_WITH_TIMEOUT(pourLines(m_valvekeep).count(stop) >= stops, 10000);
    QStringList calls = pourLines(m_valvekeep);
    QCOMPARE(calls.count(start), starts);
    // No start after the first stop.
    QCOMPARE(calls.lastIndexOf(start), starts - 1);
    QCOMPARE(calls.indexOf(stop), starts);
    if (counted) {
        QTRY_COMPARE_WITH_TIMEOUT(stat.count(), 1, 10000);
        QCOMPARE(stat.at(0).at(3).toInt(), 330);
        QTRY_COMPARE(valveStat.count(), 1);
        QCOMPARE(valveStat.at(0), (QList<QVariant>{0, 1036, 330}));
    } else {
        QCOMPARE(stat.count(), 0);
        QCOMPARE(valveStat.count(), 0);
    }
    // The crew is told once the answers are in.
    if (!failure.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 2 * Event::valvekeepCallTimeoutMs + 5000);
        QCOMPARE(failed.at(0).at(0).toUInt(), 0u);
        QVERIFY2(failed.at(0).at(1).toString().startsWith(failure), qPrintable(failed.at(0).at(1).toString()));
    }
    calls = pourLines(m_valvekeep);
    QCOMPARE(calls.count(start), starts);
    QCOMPARE(calls.count(stop), stops);
    QCOMPARE(failed.count(), failure.isEmpty() ? 0 : 1);
    if (!counted) {
        QCOMPARE(stat.count(), 0);
        QCOMPARE(valveStat.count(), 0);
    }
}

// Another process holds the write lock: a pour and its stop reach the
// manager while the lock lasts, this thread never waits for it, and the
// statistics, which met the lock, land once it goes.
void TstCrewService::pourWhileDatabaseLocked()
{
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM pourStatisticsCounts")));
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE valveTime SET msec = 0")));
    m_crew->reload();
    SelectionItem* cola = byName(m_crew->brands(0), QStringLiteral("Cola"));
    QVERIFY(cola);
    cola->setSelected(true);
    const auto pour = [this](int msec) {
        m_crew->startPour(0);
        const bool started = !m_valvekeep.waitFor(QStringLiteral("call uiMFVPour 130 1036 0"), 15000).isNull();
        // The controller counts the valve times too.
        m_crew->stopPour(0, msec);
        return started && !m_valvekeep.waitFor(QStringLiteral("call uiMFVPour 0 0 0"), 15000).isNull();
    };
    QVERIFY(pour(1000));
    QTRY_COMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM pourStatisticsCounts")).toInt(),
                 1);
    LogCapture::instance().clear();

    // The tool ends after 60 s at most (the waits below take 45 s at most):
    // were this thread to wait for the lock, it would go on only then, and
    // find the lock gone.
    PourTest::LockHolder lock;
    QVERIFY(lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase(), 10000, 60));
    QVERIFY(pour(2000));
    const auto metLock = [](QThread* thread) {
        for (const LogCapture::Line& l : LogCapture::instance().lines())
            if (l.thread == thread && l.text.contains(QLatin1String("database is locked")))
                return true;
        return false;
    };
    // The statistics worker meets the lock before it goes; this thread did not.
    QTRY_VERIFY_WITH_TIMEOUT(metLock(m_statsThread), 15000);
    QVERIFY(lock.holding());
    QVERIFY(!metLock(QThread::currentThread()));
    lock.release();
    QTRY_COMPARE_WITH_TIMEOUT(
        DatabaseBase::genericGetColumn(QStringLiteral("SELECT time FROM pourStatisticsCounts")).toInt(), 3000, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        DatabaseBase::genericGetColumn(QStringLiteral("SELECT msec FROM valveTime WHERE name = 'S3'")).toInt(), 3000,
        10000);
    QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT msec FROM valveTime WHERE name = 'PW1'")).toInt(),
             3000);
    cola->setSelected(false);
}

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QSqlCipher::registerDriver();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    TstCrewService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crewservice.moc"
