// The statistics collector on the real encrypted file: pour records and
// valve times sent through EventSignaler as the pages send them, written by
// the worker in its own thread and read back; a read that fails; and the
// program's quit while another process holds the database locked; and a
// full card, on a small tmpfs in a mount namespace of the test's own.
#include "mountns.h"
#include "poureventsignaler.h"
#include "pourtest.h"
#include "qsqlcipherdriver.h"
#include "secrets.h"
#include "singleapplication.h"
#include "sqlquery.h"
#include "statscontroller.h"
#include "tablestats.h"
#include "tablevalves.h"
#include "testroot.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using PourTest::LogCapture;

namespace {

using Row = QStringList; // syrup_id, flavor_combination, count, time, iot_synced, date

QList<Row> countRows()
{
    QList<Row> rows;
    const QVariantList all =
        DatabaseBase::genericGetMapList(
            QStringLiteral("SELECT s.syrup_id, s.flavor_combination, c.count, c.time, c.iot_synced, c.date "
                           "FROM pourStatisticsCounts c JOIN pourStatistics s ON s.id = c.pour_statistics_id "
                           "ORDER BY c.id"))
            .toList();
    for (const QVariant& r : all)
        rows << r.toStringList();
    return rows;
}

qint64 valveTime(const QString& name)
{
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT msec FROM valveTime WHERE name = ?"),
                                          QVariantList{name})
        .toLongLong();
}

QMap<QString, qint64> allValveTimes()
{
    QMap<QString, qint64> times;
    for (const QVariant& r : DatabaseBase::genericGetMapList(QStringLiteral("SELECT name, msec FROM valveTime"))
                                 .toList()) {
        const QVariantList row = r.toList();
        if (row.size() == 2)
            times[row.at(0).toString()] = row.at(1).toLongLong();
    }
    return times;
}

// Waits until the hour bucket is at least `seconds` away from its end, so
// that pours meant for one hour land in one hour.
void awayFromHourEnd(int seconds)
{
    const QTime t = QTime::currentTime();
    const int left = 3600 - (t.minute() * 60 + t.second());
    if (left <= seconds)
        QTest::qWait((left + 1) * 1000);
}

} // namespace

class TstStatsCollector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void valveTable();
    void flavorTexts_data();
    void flavorTexts();
    void pourHours();
    void valveTimes_data();
    void valveTimes();
    void valveTotalBeyond32Bits();
    void failedReadKeepsTotal();
    void valveWithoutRow();
    void lockedWhileQueued();
    void queuedBeforeQuitAreWritten();
    void quitDuringLongLock();
    void fullCardKeepsRecords();

private:
    void startWorker();
    void stopWorker();
    // Moves the database folder's files onto a tmpfs of their size plus
    // `room` on the same path (mount false: back off it). Every connection
    // is closed meanwhile; the worker is left stopped.
    bool moveDatabaseFolder(bool mount, qint64 room = 0);
    // Every request queued for the worker so far has been handled.
    void drain();

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<DatabaseBase> m_db;
    StatsThread* m_thread = nullptr;
    StatsController* m_worker = nullptr;
};

void TstStatsCollector::initTestCase()
{
    m_root.reset(new TestRoot);
    QVERIFY(m_root->isValid());
    QVERIFY(PourTest::prepareDatabase(QStringLiteral("oskan")));
    m_db.reset(new DatabaseBase);
    SqlQuery::lockRetryMs = 50;
    LogCapture::instance().install();
    EventSignaler::createInstance();
}

void TstStatsCollector::init()
{
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM pourStatisticsCounts")));
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM pourStatistics")));
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE valveTime SET msec = 0")));
    TableValves::readFault = nullptr;
    LogCapture::instance().clear();
    startWorker();
}

void TstStatsCollector::cleanup()
{
    TableValves::readFault = nullptr;
    stopWorker();
}

void TstStatsCollector::stopWorker()
{
    // Threads registered with the application stay (it keeps their
    // pointers); the others are stopped and freed here.
    auto* app = qobject_cast<SingleApplication*>(QCoreApplication::instance());
    if (m_thread && !m_thread->isFinished()) {
        m_thread->requestInterruption();
        m_thread->quit();
        QVERIFY(m_thread->wait(10000));
    }
    Q_UNUSED(app);
    delete m_worker;
    m_worker = nullptr;
    m_thread = nullptr; // freed by its parent, the test object
}

bool TstStatsCollector::moveDatabaseFolder(bool mount, qint64 room)
{
    stopWorker();
    m_db.reset();
    const QString dir = TidewellPaths::databaseDir();
    QTemporaryDir aside;
    qint64 size = 0;
    const QStringList files = QDir(dir).entryList(QDir::Files);
    for (const QString& f : files) {
        size += QFileInfo(dir + f).size();
        if (!QFile::copy(dir + f, aside.filePath(f)))
            return false;
    }
    const bool moved = mount ? MountNs::mountTmpfs(dir, size + room) : MountNs::unmount(dir);
    for (const QString& f : files) {
        QFile::remove(dir + f);
        if (!QFile::copy(aside.filePath(f), dir + f))
            return false;
    }
    m_db.reset(new DatabaseBase);
    return moved;
}

void TstStatsCollector::startWorker()
{
    auto* app = qobject_cast<SingleApplication*>(QCoreApplication::instance());
    // As the program does: the thread-stop bound less a margin for a loaded
    // machine.
    m_thread = new StatsThread(app->threadStopTimeoutMs() - 1500, this);
    m_worker = new StatsController;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

void TstStatsCollector::drain()
{
    QVERIFY(QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection));
}

void TstStatsCollector::valveTable()
{
    // The names are the rows of valveTime; the bits follow the valve board.
    const QList<int> bits = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 24, 25, 26, 27};
    QStringList left, right;
    for (int n = 1; n <= StatsController::valveCount; ++n) {
        QCOMPARE(StatsController::valveBit(n), bits.at(n - 1));
        left << StatsController::valveName(0, n);
        right << StatsController::valveName(1, n);
    }
    QCOMPARE(left.join(' '), QStringLiteral("CW1 CW2 PW1 PW2 S1 S2 S3 S4 S5 S6 S7 A1 A2 A3 F1 F2 F3 F4"));
    QCOMPARE(right.join(' '), QStringLiteral("CW3 CW4 PW3 PW4 S8 S9 S10 S11 S12 S13 S14 A4 A5 A6 F5 F6 F7 F8"));
    QVERIFY(StatsController::valveName(2, 1).isEmpty());
    QVERIFY(StatsController::valveName(0, 0).isEmpty());
    QVERIFY(StatsController::valveName(0, 19).isEmpty());
    QStringList stored = allValveTimes().keys();
    QStringList named = left + right;
    std::sort(stored.begin(), stored.end());
    std::sort(named.begin(), named.end());
    QCOMPARE(named, stored);
}

void TstStatsCollector::flavorTexts_data()
{
    QTest::addColumn<QString>("flavors");
    QTest::addColumn<QString>("combination");
    QTest::newRow("trailing comma") << "3,7," << "3,7";
    QTest::newRow("empty") << "" << "0";
    QTest::newRow("lone comma") << "," << "0";
    QTest::newRow("one id") << "4" << "4";
    QTest::newRow("empty part kept") << "3,,7" << ",3,7";
}

void TstStatsCollector::flavorTexts()
{
    QFETCH(QString, flavors);
    QFETCH(QString, combination);
    awayFromHourEnd(5);
    EventSignaler::createInstance()->collectPourStat(QStringLiteral("2"), flavors, 1, 1200);
    drain();
    const QList<Row> rows = countRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).mid(0, 5), (Row{"2", combination, "1", "1200", "0"}));
    QCOMPARE(rows.at(0).at(5), TableStats::hourBucket(QDateTime::currentDateTime()));
}

void TstStatsCollector::pourHours()
{
    awayFromHourEnd(5);
    const QDateTime now = QDateTime::currentDateTime();
    // A row of the hour before, as an earlier pour left it.
    const int pair = TableStats::insertPourStat(QStringLiteral("1"), {QStringLiteral("8")});
    QVERIFY(pair >= 0);
    QVERIFY(TableStats::insertPourStatCount(pair, now.addSecs(-3600), 4, 9000));
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE pourStatisticsCounts SET iot_synced = 1")));

    EventSignaler* signaler = EventSignaler::createInstance();
    signaler->collectPourStat(QStringLiteral("1"), QStringLiteral("8,"), 1, 2500);
    signaler->collectPourStat(QStringLiteral("1"), QStringLiteral("8"), 2, 1500);
    signaler->collectPourStat(QStringLiteral("3"), QString(), 1, 700);
    drain();

    const QList<Row> rows = countRows();
    QCOMPARE(rows.size(), 3);
    // The earlier hour keeps its row; this hour starts one, with both pours.
    QCOMPARE(rows.at(0).mid(0, 5), (Row{"1", "8", "4", "9000", "1"}));
    QCOMPARE(rows.at(1).mid(0, 5), (Row{"1", "8", "3", "4000", "0"}));
    QCOMPARE(rows.at(1).at(5), TableStats::hourBucket(now));
    QCOMPARE(rows.at(2).mid(0, 5), (Row{"3", "0", "1", "700", "0"}));
    QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM pourStatistics")).toInt(), 2);
}

void TstStatsCollector::valveTimes_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<QStringList>("added");

    const uint sample = 0x3u | (1u << 8) | (0xFu << 24);
    QTest::newRow("board 0") << 0 << sample << QStringList{"CW1", "CW2", "S1", "F1", "F2", "F3", "F4"};
    QTest::newRow("board 1") << 1 << sample << QStringList{"CW3", "CW4", "S8", "F5", "F6", "F7", "F8"};
    QTest::newRow("board 2") << 2 << sample << QStringList{};
    QTest::newRow("bit 5 is no valve") << 0 << (1u << 5) << QStringList{};
    QTest::newRow("waters and the A valves")
        << 1 << (0xCu | (0x7u << 15)) << QStringList{"PW3", "PW4", "A4", "A5", "A6"};
    QTest::newRow("bit 31 is no valve") << 0 << (1u << 31) << QStringList{};
}

void TstStatsCollector::valveTimes()
{
    QFETCH(int, board);
    QFETCH(uint, mask);
    QFETCH(QStringList, added);
    const QMap<QString, qint64> before = allValveTimes();
    EventSignaler::createInstance()->collectValveStat(board, int(mask), 250);
    EventSignaler::createInstance()->collectValveStat(board, int(mask), 250);
    drain();
    const QMap<QString, qint64> after = allValveTimes();
    QCOMPARE(after.keys(), before.keys());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QCOMPARE(it.value() - before.value(it.key()), added.contains(it.key()) ? 500 : 0);
}

void TstStatsCollector::valveTotalBeyond32Bits()
{
    const qint64 start = (qint64(1) << 31) - 100;
    QVERIFY(TableValves::setValveTime(QStringLiteral("S3"), start));
    for (int i = 0; i < 3; ++i)
        EventSignaler::createInstance()->collectValveStat(0, 1 << 10, 250);
    drain();
    QCOMPARE(valveTime(QStringLiteral("S3")), start + 750);
    // Far beyond: 2^40 ms still adds.
    QVERIFY(TableValves::setValveTime(QStringLiteral("S3"), qint64(1) << 40));
    EventSignaler::createInstance()->collectValveStat(0, 1 << 10, 1);
    drain();
    QCOMPARE(valveTime(QStringLiteral("S3")), (qint64(1) << 40) + 1);
}

void TstStatsCollector::failedReadKeepsTotal()
{
    QVERIFY(TableValves::setValveTime(QStringLiteral("S1"), 123456789));
    QVERIFY(TableValves::setValveTime(QStringLiteral("CW1"), 1000));
    TableValves::readFault = [](const QString& name) { return name == QLatin1String("S1"); };
    EventSignaler::createInstance()->collectValveStat(0, 0x1 | (1 << 8), 400);
    drain();
    TableValves::readFault = nullptr;
    // The failed read leaves the total as it was; the other valve adds.
    QCOMPARE(valveTime(QStringLiteral("S1")), 123456789);
    QCOMPARE(valveTime(QStringLiteral("CW1")), 1400);
    QCOMPARE(LogCapture::instance().count("Stat: valve S1 not read; 400 ms not added"), 1);
}

void TstStatsCollector::valveWithoutRow()
{
    QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM valveTime WHERE name = 'A2'")));
    EventSignaler::createInstance()->collectValveStat(0, 1 << 16, 300);
    drain();
    // The first read adds the row; the time is then written to it.
    QCOMPARE(DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM valveTime WHERE name = 'A2'"))
                 .toInt(),
             1);
    QCOMPARE(valveTime(QStringLiteral("A2")), 300);
}

// Another process holds the write lock: the requests wait for it and land
// when it is released, none lost.
void TstStatsCollector::lockedWhileQueued()
{
    awayFromHourEnd(10);
    PourTest::LockHolder lock;
    QVERIFY(lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase()));
    QElapsedTimer clock;
    clock.start();
    EventSignaler* signaler = EventSignaler::createInstance();
    signaler->collectPourStat(QStringLiteral("5"), QStringLiteral("9,"), 1, 3000);
    signaler->collectValveStat(1, 1 << 9, 3000);
    QTimer::singleShot(3000, [&lock] { lock.release(); });
    QTRY_VERIFY_WITH_TIMEOUT(!lock.holding(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(valveTime(QStringLiteral("S9")), 3000, 5000);
    QVERIFY2(clock.elapsed() < 3500 + 2000, qPrintable(QString::number(clock.elapsed())));
    const QList<Row> rows = countRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).mid(0, 5), (Row{"5", "9", "1", "3000", "0"}));
}

// Requests still queued when the program quits are written before the
// worker's thread ends.
void TstStatsCollector::queuedBeforeQuitAreWritten()
{
    awayFromHourEnd(10);
    auto* app = qobject_cast<SingleApplication*>(QCoreApplication::instance());
    app->appendThread(m_thread);
    PourTest::LockHolder lock;
    QVERIFY(lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase()));
    EventSignaler* signaler = EventSignaler::createInstance();
    for (int i = 0; i < 10; ++i) {
        signaler->collectPourStat(QStringLiteral("7"), QString(), 1, 100);
        signaler->collectValveStat(0, 1 << 14, 100);
    }
    // The lock goes while the program is quitting.
    QTimer::singleShot(800, [&lock] { lock.release(); });
    QElapsedTimer clock;
    clock.start();
    app->shutdownThreads();
    QVERIFY(m_thread->isFinished());
    QVERIFY2(clock.elapsed() < app->threadStopTimeoutMs(), qPrintable(QString::number(clock.elapsed())));
    const QList<Row> rows = countRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).mid(0, 5), (Row{"7", "0", "10", "1000", "0"}));
    QCOMPARE(valveTime(QStringLiteral("S7")), 1000);
    QCOMPARE(LogCapture::instance().count("dropped at quit"), 0);
}

// A lock held far beyond the bound: the program still ends within it, and
// each record it could not write is logged with its values.
void TstStatsCollector::quitDuringLongLock()
{
    auto* app = qobject_cast<SingleApplication*>(QCoreApplication::instance());
    app->appendThread(m_thread);
    PourTest::LockHolder lock;
    QVERIFY(lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase()));
    QTimer::singleShot(10000, [&lock] { lock.release(); });
    EventSignaler* signaler = EventSignaler::createInstance();
    signaler->collectPourStat(QStringLiteral("6"), QStringLiteral("10,11,"), 1, 4200);
    signaler->collectValveStat(1, 1 << 13, 4200);
    QElapsedTimer clock;
    clock.start();
    app->shutdownThreads();
    const qint64 took = clock.elapsed();
    QVERIFY(m_thread->isFinished());
    QVERIFY2(took <= app->threadStopTimeoutMs() + 500, qPrintable(QString::number(took)));
    QVERIFY2(took >= app->threadStopTimeoutMs() - 1500, qPrintable(QString::number(took)));
    QCOMPARE(LogCapture::instance().count(
                 "Stat: pour record dropped at quit: brand \"6\" flavors \"10,11\" count 1 msec 4200"),
             1);
    QCOMPARE(LogCapture::instance().count("Stat: valve S13 not read; 4200 ms not added"), 1);
    lock.release();
    QCOMPARE(countRows().size(), 0);
    QCOMPARE(valveTime(QStringLiteral("S13")), 0);
}

// The card fills up while pours are counted: the pours and valve times it
// refused are written, in full and once, when there is room again, and the
// full card is said once, not per statement.
void TstStatsCollector::fullCardKeepsRecords()
{
    if (!MountNs::active())
        QSKIP(qPrintable(MountNs::whyNot()));
    awayFromHourEnd(60);
    QVERIFY(moveDatabaseFolder(true, 512 * 1024));
    startWorker();
    QFile filler(TidewellPaths::databaseDir() + QStringLiteral("filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    drain(); // the worker's start is logged before the count begins
    LogCapture::instance().clear();

    EventSignaler* signaler = EventSignaler::createInstance();
    for (int i = 0; i < 3; ++i) {
        signaler->collectPourStat(QStringLiteral("4"), QStringLiteral("5,"), 1, 700);
        signaler->collectValveStat(0, 1 << 8, 700);
    }
    drain();
    QCOMPARE(countRows().size(), 0);
    QVERIFY(filler.remove());
    QTRY_COMPARE_WITH_TIMEOUT(valveTime(QStringLiteral("S1")), 2100, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(countRows().size(), 1, 30000);
    QCOMPARE(countRows().at(0).mid(0, 5), (Row{"4", "5", "3", "2100", "0"}));
    const QList<LogCapture::Line> lines = LogCapture::instance().lines();
    QStringList texts;
    for (const LogCapture::Line& l : lines)
        if (!l.text.startsWith(QLatin1String("threadDatabaseConnection")))
            texts << l.text;
    QVERIFY2(texts.size() <= 2, qPrintable(texts.mid(0, 6).join(QLatin1Char('\n'))));

    QVERIFY(moveDatabaseFolder(false));
    startWorker();
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before any thread starts: a full card is a tmpfs of the test's own.
    MountNs::enter();
    QSqlCipher::registerDriver();
    SingleApplication app(argc, argv);
    TstStatsCollector test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statscollector.moc"
