// Idle timer, automatic update window and daily reboot, with the clock set
// by the test and "reboot" replaced by a recording fake on PATH; both wait
// while the program runs work.
#include "autoupdater.h"
#include "clock.h"
#include "fakebin.h"
#include "idletimer.h"
#include "rebooter.h"
#include "runningwork.h"
#include "tabledictionary.h"
#include "qsqlcipherdriver.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QSignalSpy>
#include <QtTest>

#include <climits>

namespace {

QStringList g_log;
QtMessageHandler g_previous = nullptr;
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    g_log << msg;
    g_previous(type, context, msg);
}

void setNow(int day, int hour, int minute = 0)
{
    Clock::setNow(QDateTime(QDate(2024, 3, day), QTime(hour, minute)));
}

void announceIdle()
{
    emit IdleTimer::getInstance()->systemIdle();
}

// The store refuses every write of `key`, as a full or read-only disk does,
// until allowWrites().
bool refuseWrites(const QString& key)
{
    bool ok = true;
    for (const char* op : {"UPDATE", "INSERT"}) {
        ok = DatabaseBase::genericQuery(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON dictionary WHEN NEW.name = %2 "
                                                       "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                                            .arg(QLatin1String(op), DatabaseBase::quoted(key)))
             && ok;
    }
    return ok;
}

bool allowWrites()
{
    return DatabaseBase::genericQuery(QStringLiteral("DROP TRIGGER IF EXISTS refuse_UPDATE"))
           && DatabaseBase::genericQuery(QStringLiteral("DROP TRIGGER IF EXISTS refuse_INSERT"));
}

// One run of a work that may replace the settings (a restore): `replace`
// runs while it does.
template<typename F>
void asWork(F replace)
{
    RunningWork* work = RunningWork::getInstance();
    const int ticket = work->begin(QStringLiteral("restore defaults"));
    replace();
    work->end(ticket);
}

} // namespace

class TestIdleServices : public QObject
{
    Q_OBJECT

    TestRoot* m_root = nullptr;
    TableDictionary* m_dictionary = nullptr;
    FakeBin* m_bin = nullptr;

private slots:
    void initTestCase()
    {
        QSqlCipher::registerDriver();
        m_root = new TestRoot;
        QVERIFY(m_root->isValid());
        m_dictionary = new TableDictionary;
        QVERIFY(TableDictionary::initializeTable());
        // The program's idle timer, with the default interval: it stays
        // quiet while the tests announce idleness themselves.
        QCOMPARE(IdleTimer::getInstance()->intervalMs(), 120000);
        m_bin = new FakeBin;
        m_bin->addRecorder("reboot");
        g_previous = qInstallMessageHandler(captureLog);
    }
    void init()
    {
        g_log.clear();
        m_bin->clear("reboot");
        QFile::remove(TidewellPaths::lastRebootDateFile()); // no reboot recorded yet
    }
    void cleanupTestCase()
    {
        Clock::reset();
        qInstallMessageHandler(g_previous);
        delete m_bin;
        delete m_dictionary;
        delete m_root;
    }

    // Any value of `systemIdleTime` gives an interval the timer can run
    // without spinning.
    void idleIntervalBounded_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("plain") << "45" << 45000;
        QTest::newRow("zero") << "0" << 120000;
        QTest::newRow("negative") << "-5" << 120000;
        QTest::newRow("text") << "abc" << 120000;
        QTest::newRow("empty") << "" << 120000;
        QTest::newRow("huge") << "99999999999" << (INT_MAX / 1000) * 1000;
        QTest::newRow("beyond 64 bits") << "999999999999999999999999" << (INT_MAX / 1000) * 1000;
    }
    void idleIntervalBounded()
    {
        QFETCH(QString, stored);
        QFETCH(int, intervalMs);
        QVERIFY(TableDictionary::setDictionaryValue("systemIdleTime", stored));
        IdleTimer timer;
        QSignalSpy idle(&timer, &IdleTimer::systemIdle);
        QCOMPARE(timer.intervalMs(), intervalMs);
        QTest::qWait(100);
        QCOMPARE(idle.size(), 0);
    }

    // Activity clears the idle flag and pushes the next announcement a full
    // interval away; without activity the announcement repeats.
    void activityDelaysIdle()
    {
        QVERIFY(TableDictionary::setDictionaryValue("systemIdleTime", "1"));
        IdleTimer timer;
        QSignalSpy idle(&timer, &IdleTimer::systemIdle);
        QTest::qWait(700);
        timer.restart();
        idle.clear();
        QVERIFY(!timer.isIdle());
        QVERIFY(timer.elapsed() < 500);
        QVERIFY(!idle.wait(600)); // the first interval would have ended here
        QVERIFY(idle.wait(2000));
        QVERIFY(timer.isIdle());
        QVERIFY(idle.wait(2000));
        QCOMPARE(idle.size(), 2);
    }

    void updateWindow_data()
    {
        QTest::addColumn<QString>("hourMin");
        QTest::addColumn<QString>("hourMax");
        QTest::addColumn<QList<int>>("hours");
        QTest::newRow("across midnight") << "22" << "2" << QList<int>{0, 1, 2, 22, 23};
        QTest::newRow("one hour") << "3" << "3" << QList<int>{3};
        QTest::newRow("day") << "9" << "17" << QList<int>{9, 10, 11, 12, 13, 14, 15, 16, 17};
        QTest::newRow("text reads as midnight") << "x" << "0" << QList<int>{0};
        QTest::newRow("disabled") << "-1" << "2" << QList<int>{};
    }
    void updateWindow()
    {
        QFETCH(QString, hourMin);
        QFETCH(QString, hourMax);
        QFETCH(QList<int>, hours);
        QVERIFY(TableDictionary::setDictionaryValue("autoUpdateHourMin", hourMin));
        QVERIFY(TableDictionary::setDictionaryValue("autoUpdateHourMax", hourMax));
        AutoUpdater updater;
        QSignalSpy update(&updater, &AutoUpdater::startUpdate);
        QList<int> offered;
        for (int hour = 0; hour < 24; ++hour) {
            setNow(1, hour, 30);
            const int before = update.size();
            announceIdle();
            if (update.size() > before)
                offered << hour;
        }
        QCOMPARE(offered, hours);

        // disable() stops the offers until enable() reads the window again.
        updater.disable();
        if (!hours.isEmpty()) {
            setNow(1, hours.first(), 0);
            const int before = update.size();
            announceIdle();
            QCOMPARE(update.size(), before);
            updater.enable();
            announceIdle();
            QCOMPARE(update.size(), before + 1);
        }
    }

    // The disabled notice is written at most once per ten minutes, as the
    // minute of its next turn (which wraps past the hour) says.
    void disabledNoticeThrottled()
    {
        QVERIFY(TableDictionary::setDictionaryValue("autoUpdateHourMin", "-1"));
        AutoUpdater updater;
        QList<int> noticed;
        for (int minute : {5, 10, 14, 15, 30, 52, 53, 54}) {
            g_log.clear();
            setNow(1, 4, minute);
            announceIdle();
            if (g_log.contains("AUTO UPDATE DISABLED"))
                noticed << minute;
        }
        QCOMPARE(noticed, (QList<int>{5, 15, 30, 52, 53, 54}));
    }

    // One reboot a day at `rebootHour`, through the "reboot" found on PATH.
    void dailyReboot()
    {
        QVERIFY(TableDictionary::setDictionaryValue("rebootHour", "3"));
        QVERIFY(TableDictionary::setDictionaryValue("lastRebootDay", "0"));
        QVERIFY(TableDictionary::setDictionaryValue("portionControlEnabled", "false"));
        Rebooter rebooter;

        setNow(5, 2, 59);
        announceIdle();
        QCOMPARE(m_bin->calls("reboot").size(), 0);
        setNow(5, 3, 0);
        announceIdle();
        QCOMPARE(m_bin->calls("reboot").size(), 1);
        QCOMPARE(TableDictionary::getDictionaryValue("lastRebootDay"), QString("5"));
        setNow(5, 3, 40); // still idle, same day
        announceIdle();
        QCOMPARE(m_bin->calls("reboot").size(), 1);
        setNow(6, 3, 10);
        announceIdle();
        QCOMPARE(m_bin->calls("reboot").size(), 2);

        // The whole date is compared: the 6th of the next month reboots.
        Clock::setNow(QDateTime(QDate(2024, 4, 6), QTime(3, 0)));
        announceIdle();
        QCOMPARE(m_bin->calls("reboot").size(), 3);

        rebooter.disable();
        setNow(7, 3, 0);
        announceIdle();
        QCOMPARE(m_bin->calls("reboot").size(), 3);
        QVERIFY(g_log.contains("REBOOT DISABLED"));
        QVERIFY(rebooter.isRebootValid());
    }

    // The date of the last daily reboot is state of this machine: a store
    // that gets another `lastRebootDay` (a restored backup, Restore
    // Defaults) does not bring a second reboot that day, and a month later
    // the same day of the month reboots. A tree with no recorded date keeps
    // comparing the stored day of the month.
    void rebootDateIsMachineState_data()
    {
        QTest::addColumn<bool>("rebootedBefore"); // rebooted 2027-05-14 at 12:00
        QTest::addColumn<QString>("storedDay");   // lastRebootDay then; empty: as left
        QTest::addColumn<QDateTime>("startAt");   // a new start, idle at once
        QTest::addColumn<int>("reboots");         // by that start

        const QDateTime later(QDate(2027, 5, 14), QTime(12, 40));
        QTest::newRow("restore defaults writes 0") << true << "0" << later << 0;
        QTest::newRow("restored backup's day 11") << true << "11" << later << 0;
        QTest::newRow("a month later, same day") << true << "" << QDateTime(QDate(2027, 6, 14), QTime(12, 5)) << 1;
        QTest::newRow("no recorded date, day 14 stored") << false << "14" << later << 0;
        QTest::newRow("no recorded date, day 13 stored") << false << "13" << later << 1;
    }
    void rebootDateIsMachineState()
    {
        QFETCH(bool, rebootedBefore);
        QFETCH(QString, storedDay);
        QFETCH(QDateTime, startAt);
        QFETCH(int, reboots);
        QVERIFY(TableDictionary::setDictionaryValue("rebootHour", "12"));
        QVERIFY(TableDictionary::setDictionaryValue("lastRebootDay", "0"));
        QVERIFY(TableDictionary::setDictionaryValue("portionControlEnabled", "false"));
        if (rebootedBefore) {
            Rebooter before;
            Clock::setNow(QDateTime(QDate(2027, 5, 14), QTime(12, 0)));
            announceIdle();
            QCOMPARE(m_bin->calls("reboot").size(), 1);
            QCOMPARE(TableDictionary::getDictionaryValue("lastRebootDay"), QString("14"));
            m_bin->clear("reboot");
        }
        if (!storedDay.isEmpty())
            asWork([&] { QVERIFY(TableDictionary::setDictionaryValue("lastRebootDay", storedDay)); });
        Rebooter start;
        Clock::setNow(startAt);
        announceIdle();
        announceIdle();
        QCOMPARE(m_bin->calls("reboot").size(), reboots);
        if (reboots)
            QCOMPARE(TableDictionary::getDictionaryValue("lastRebootDay"), QString::number(startAt.date().day()));
    }

    // While work runs nothing reboots and no update is offered, also after
    // enable() (a return to the login); both come back with the first idle
    // announcement after the last work ended.
    void idleServicesWaitForWork_data()
    {
        QTest::addColumn<bool>("update"); // else the daily reboot
        QTest::newRow("daily reboot") << false;
        QTest::newRow("automatic update") << true;
    }
    void idleServicesWaitForWork()
    {
        QFETCH(bool, update);
        QVERIFY(TableDictionary::setDictionaryValue("rebootHour", "3"));
        QVERIFY(TableDictionary::setDictionaryValue("lastRebootDay", "0"));
        QVERIFY(TableDictionary::setDictionaryValue("portionControlEnabled", "false"));
        QVERIFY(TableDictionary::setDictionaryValue("autoUpdateHourMin", "3"));
        QVERIFY(TableDictionary::setDictionaryValue("autoUpdateHourMax", "3"));
        Rebooter rebooter;
        AutoUpdater updater;
        QSignalSpy offers(&updater, &AutoUpdater::startUpdate);
        const auto acted = [&] { return update ? int(offers.size()) : int(m_bin->calls("reboot").size()); };
        RunningWork* work = RunningWork::getInstance();
        setNow(12, 3, 0);

        const int installation = work->begin(QStringLiteral("software installation"));
        const int copy = work->begin(QStringLiteral("media copy"));
        QVERIFY(work->busy());
        rebooter.enable();
        updater.enable();
        if (update)
            rebooter.disable();
        else
            updater.disable();
        announceIdle();
        QCOMPARE(acted(), 0);
        work->end(installation);
        work->end(installation); // an ended ticket does nothing
        QVERIFY(work->isRunning(QStringLiteral("media copy")));
        announceIdle();
        QCOMPARE(acted(), 0);
        QSignalSpy allEnded(work, &RunningWork::allEnded);
        work->end(copy);
        QCOMPARE(allEnded.size(), 1);
        QVERIFY(!work->busy());
        QCOMPARE(acted(), 0); // not before the idle timer says so
        announceIdle();
        QCOMPARE(acted(), 1);
        QVERIFY(g_log.contains(update ? "Update waits for running work: software installation, media copy"
                                      : "Reboot waits for running work: software installation, media copy"));
    }

    // Program starts in the reboot hour: the reboot comes once its day is
    // recorded. While the store or the date file refuses the record no start
    // reboots (the refusal is logged); the first announcement after both
    // take it again reboots, once.
    void rebootDayRecorded_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("rebootsInRefusal"); // after three starts at 02:10, 02:20, 02:30
        QTest::addColumn<bool>("fileRefused");      // the date file, else the store refuses
        QTest::newRow("record refused") << true << 0 << false;
        QTest::newRow("record kept") << false << 1 << false;
        QTest::newRow("date file refused") << true << 0 << true;
    }
    void rebootDayRecorded()
    {
        QFETCH(bool, refused);
        QFETCH(int, rebootsInRefusal);
        QFETCH(bool, fileRefused);
        QVERIFY(TableDictionary::setDictionaryValue("rebootHour", "2"));
        QVERIFY(TableDictionary::setDictionaryValue("lastRebootDay", "0"));
        QVERIFY(TableDictionary::setDictionaryValue("portionControlEnabled", "false"));
        const QString dateFile = TidewellPaths::lastRebootDateFile();
        if (refused && fileRefused)
            QVERIFY(QDir().mkpath(dateFile)); // no file can take its place
        else if (refused)
            QVERIFY(refuseWrites("lastRebootDay"));
        for (int minute : {10, 20, 30}) {
            Rebooter start;
            setNow(14, 2, minute);
            announceIdle();
        }
        QVERIFY(allowWrites());
        QVERIFY(QDir().rmdir(dateFile) || !fileRefused);
        QCOMPARE(m_bin->calls("reboot").size(), rebootsInRefusal);
        QCOMPARE(g_log.contains("Reboot waits: the day of the reboot could not be recorded"), refused);
        QCOMPARE(TableDictionary::getDictionaryValue("lastRebootDay"), QString(refused ? "0" : "14"));

        Rebooter start;
        setNow(14, 2, 40);
        announceIdle();
        QCOMPARE(m_bin->calls("reboot").size(), 1);
        QCOMPARE(TableDictionary::getDictionaryValue("lastRebootDay"), QString("14"));
    }

    // Settings replaced while work runs (a restore): when the last work
    // ends both services read their keys again, a missing key as its
    // default; a service the menu switched off stays off until enable().
    void followStoreWhenWorkEnds_data()
    {
        QTest::addColumn<bool>("update"); // else the daily reboot
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<QStringList>("restored"); // hourMin, hourMax or rebootHour; empty: keys missing
        QTest::addColumn<int>("hour");             // where it acts after the work
        QTest::newRow("update window replaced") << true << false << QStringList{"5", "5"} << 5;
        QTest::newRow("update keys missing") << true << false << QStringList{} << 1;
        QTest::newRow("update switched off") << true << true << QStringList{"5", "5"} << 5;
        QTest::newRow("reboot hour replaced") << false << false << QStringList{"5"} << 5;
        QTest::newRow("reboot switched off") << false << true << QStringList{"5"} << 5;
    }
    void followStoreWhenWorkEnds()
    {
        QFETCH(bool, update);
        QFETCH(bool, switchedOff);
        QFETCH(QStringList, restored);
        QFETCH(int, hour);
        QVERIFY(TableDictionary::setDictionaryValue("rebootHour", update ? "-1" : "3"));
        QVERIFY(TableDictionary::setDictionaryValue("lastRebootDay", "0"));
        QVERIFY(TableDictionary::setDictionaryValue("portionControlEnabled", "false"));
        QVERIFY(TableDictionary::setDictionaryValue("autoUpdateHourMin", update ? "3" : "-1"));
        QVERIFY(TableDictionary::setDictionaryValue("autoUpdateHourMax", "3"));
        Rebooter rebooter;
        AutoUpdater updater;
        QSignalSpy offers(&updater, &AutoUpdater::startUpdate);
        const auto acted = [&] { return update ? int(offers.size()) : int(m_bin->calls("reboot").size()); };
        if (switchedOff) {
            rebooter.disable();
            updater.disable();
        }
        const QStringList keys =
            update ? QStringList{"autoUpdateHourMin", "autoUpdateHourMax"} : QStringList{"rebootHour"};
        asWork([&] {
            for (const QString& key : keys) {
                if (restored.isEmpty())
                    QVERIFY(TableDictionary::genericQuery("DELETE FROM dictionary WHERE name = ?", QVariantList{key}));
                else
                    QVERIFY(TableDictionary::setDictionaryValue(key, restored.at(keys.indexOf(key))));
            }
        });
        setNow(15, 3, 30);
        announceIdle();
        QCOMPARE(acted(), 0);
        setNow(15, hour, 30);
        announceIdle();
        QCOMPARE(acted(), switchedOff ? 0 : 1);
        if (switchedOff) {
            update ? updater.enable() : rebooter.enable();
            announceIdle();
            QCOMPARE(acted(), 1);
        }
    }

    // Portion control keeps the daily reboot off, though the settings still
    // allow one.
    void portionControlDisablesReboot()
    {
        QVERIFY(TableDictionary::setDictionaryValue("rebootHour", "3"));
        QVERIFY(TableDictionary::setDictionaryValue("lastRebootDay", "0"));
        QVERIFY(TableDictionary::setDictionaryValue("portionControlEnabled", "true"));
        Rebooter rebooter;
        rebooter.enable();
        setNow(9, 3, 0);
        announceIdle();
        QCOMPARE(m_bin->calls("reboot").size(), 0);
        QVERIFY(g_log.contains("Reboot disabled for portion control"));
        QVERIFY(rebooter.isRebootValid());

        QVERIFY(TableDictionary::setDictionaryValue("rebootHour", "-1"));
        QVERIFY(!rebooter.isRebootValid());
        QVERIFY(TableDictionary::setDictionaryValue("portionControlEnabled", "false"));
    }
};

QTEST_GUILESS_MAIN(TestIdleServices)
#include "tst_idleservices.moc"
