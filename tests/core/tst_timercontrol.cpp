// The screen-sleep schedule with the clock set by the test, in a zone with
// daylight-saving changes (Europe/Berlin); the display commands are
// recorded by a fake "xset" first on PATH. The screen does not blank while
// the program runs work, and when the last work ends the schedule follows
// the settings store.
#include "clock.h"
#include "fakebin.h"
#include "tabledictionary.h"
#include "qsqlcipherdriver.h"
#include "runningwork.h"
#include "testroot.h"
#include "timercontrol.h"

#include <QtTest>

#include <ctime>

namespace {

const QString kOff = QStringLiteral("-dpms s off");
const QString kOn = QStringLiteral("+dpms s on");
const QString kTimeout = QStringLiteral("s 60 60");
const int kHour = 3600 * 1000;

void setNow(const QTime& t)
{
    Clock::setNow(QDateTime(QDate(2024, 6, 3), t));
}

// The schedule as the sleep page leaves it: stored, then handed over.
void storeAndArm(TimerControl& control, const QString& start, const QString& end)
{
    QVERIFY(TableDictionary::setDictionaryValue("sleepModeEnabled", "true"));
    QVERIFY(TableDictionary::setDictionaryValue("sleepStartTime", start));
    QVERIFY(TableDictionary::setDictionaryValue("sleepEndTime", end));
    control.onSleepModeChange(true, start, end);
}

} // namespace

class TestSleepSchedule : public QObject
{
    Q_OBJECT

    TestRoot* m_root = nullptr;
    TableDictionary* m_dictionary = nullptr;
    FakeBin* m_bin = nullptr;

    QStringList takeCalls()
    {
        const QStringList calls = m_bin->calls("xset");
        m_bin->clear("xset");
        return calls;
    }
    // Delivers the 0 ms timers the schedule arms for "at once".
    static void runPending() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QSqlCipher::registerDriver();
        m_root = new TestRoot;
        QVERIFY(m_root->isValid());
        m_dictionary = new TableDictionary;
        QVERIFY(TableDictionary::initializeTable());
        m_bin = new FakeBin;
        m_bin->addRecorder("xset");
    }
    void init() { m_bin->clear("xset"); }
    void cleanupTestCase()
    {
        Clock::reset();
        delete m_bin;
        delete m_dictionary;
        delete m_root;
    }

    void parseTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("7:30 PM") << "7:30 PM" << QTime(19, 30);
        QTest::newRow("12:00 PM") << "12:00 PM" << QTime(12, 0);
        QTest::newRow("12:00 AM") << "12:00 AM" << QTime(0, 0);
        QTest::newRow("00:00 AM") << "00:00 AM" << QTime(0, 0);
        QTest::newRow("19:30") << "19:30" << QTime(19, 30);
        QTest::newRow("19:0") << "19:0" << QTime(19, 0);
        QTest::newRow("garbage") << "x:y" << QTime(0, 0);
    }
    void parseTimes()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        QCOMPARE(TimerControl::returnQTimeObject(text), time);
    }

    void secondsToNext()
    {
        setNow(QTime(12, 0, 0));
        QCOMPARE(TimerControl::getSecsToSleep(QTime(12, 0, 0)), 0);
        QCOMPARE(TimerControl::getSecsToSleep(QTime(11, 59, 59)), 86399);
        QCOMPARE(TimerControl::getSecsToSleep(QTime(22, 0)), 10 * 3600);
        // A stored time that is no time of day ("25:00") reads as midnight.
        QCOMPARE(TimerControl::getSecsToSleep(TimerControl::returnQTimeObject("25:00")), 12 * 3600);
    }

    // Construction switches blanking off.
    void constructedOff()
    {
        TimerControl control;
        QCOMPARE(takeCalls(), QStringList{kOff});
        QVERIFY(!control.startTimer().isActive());
        QVERIFY(!control.endTimer().isActive());
    }

    // 22:00 to 06:00 set at noon: a 10 h wait, 8 h of sleep, then 16 h.
    void nightWindowFullCycle()
    {
        TimerControl control;
        takeCalls();
        setNow(QTime(12, 0));
        control.onSleepModeChange(true, "22:00", "6:0");
        QCOMPARE(takeCalls(), QStringList{kOff});
        QVERIFY(control.startTimer().isActive());
        QCOMPARE(control.startTimer().interval(), 10 * kHour);
        QVERIFY(!control.endTimer().isActive());

        setNow(QTime(22, 0));
        control.startSleepAction();
        QCOMPARE(takeCalls(), (QStringList{kOn, kTimeout}));
        QVERIFY(!control.startTimer().isActive());
        QCOMPARE(control.endTimer().interval(), 8 * kHour);

        setNow(QTime(6, 0));
        control.endSleepAction();
        QCOMPARE(takeCalls(), QStringList{kOff});
        QVERIFY(!control.endTimer().isActive());
        QCOMPARE(control.startTimer().interval(), 16 * kHour);
    }

    // Where the clock stands when the schedule is set: what runs at once
    // (the recorded xset calls) and which timer waits how long.
    void setAt_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("sleeping"); // else waiting for the start
        QTest::addColumn<int>("waitSecs");

        const QStringList sleepAtOnce{kOff, kOn, kTimeout};
        QTest::newRow("22-06 at 23:00") << "22:00" << "6:00" << QTime(23, 0) << sleepAtOnce << true << 7 * 3600;
        QTest::newRow("22-06 at 05:00") << "22:00" << "6:00" << QTime(5, 0) << sleepAtOnce << true << 3600;
        QTest::newRow("22-06 at 22:00") << "22:00" << "6:00" << QTime(22, 0) << sleepAtOnce << true << 8 * 3600;
        QTest::newRow("22-06 at 21:59:59") << "22:00" << "6:00" << QTime(21, 59, 59) << QStringList{kOff} << false << 1;
        QTest::newRow("22-06 at 06:00:01") << "22:00" << "6:00" << QTime(6, 0, 1) << QStringList{kOff} << false
                                           << 16 * 3600 - 1;
        QTest::newRow("13-14 at 13:30") << "13:00" << "14:00" << QTime(13, 30) << sleepAtOnce << true << 1800;
        QTest::newRow("13-14 at 13:00") << "13:00" << "14:00" << QTime(13, 0) << sleepAtOnce << true << 3600;
        QTest::newRow("01-06 at 14:00") << "1:00" << "6:00" << QTime(14, 0) << QStringList{kOff} << false << 11 * 3600;
        QTest::newRow("12h texts at 20:00") << "7:30 PM" << "6:15 AM" << QTime(20, 0) << sleepAtOnce << true
                                            << 10 * 3600 + 15 * 60;
        // At the end time: sleep on at once, then off at once, then the wait
        // for the next start.
        QTest::newRow("22-06 at 06:00") << "22:00" << "6:00" << QTime(6, 0) << (QStringList{kOff, kOn, kTimeout, kOff})
                                        << false << 16 * 3600;
        QTest::newRow("13-14 at 14:00") << "13:00" << "14:00" << QTime(14, 0)
                                        << (QStringList{kOff, kOn, kTimeout, kOff}) << false << 23 * 3600;
    }
    void setAt()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QTime, now);
        QFETCH(QStringList, calls);
        QFETCH(bool, sleeping);
        QFETCH(int, waitSecs);

        TimerControl control;
        takeCalls();
        setNow(now);
        control.onSleepModeChange(true, start, end);
        runPending();
        runPending();
        QCOMPARE(takeCalls(), calls);
        const QTimer& running = sleeping ? control.endTimer() : control.startTimer();
        const QTimer& idle = sleeping ? control.startTimer() : control.endTimer();
        QVERIFY(running.isActive());
        QVERIFY(!idle.isActive());
        QCOMPARE(running.interval(), waitSecs * 1000);
    }

    // Inside the window the screen blanks only while no work runs: work
    // begun before the window keeps blanking off until it ends, work begun
    // inside the window turns it off until it ends.
    void blankingWaitsForWork_data()
    {
        QTest::addColumn<bool>("workFirst");
        QTest::addColumn<QList<QStringList>>("calls"); // after each step
        const QStringList on{kOn, kTimeout};
        // Steps: the work begins, the window begins, the work ends, the
        // window ends; or the window first.
        QTest::newRow("work begun before the window") << true
                                                      << QList<QStringList>{{}, {}, on, {kOff}};
        QTest::newRow("work begun inside the window") << false
                                                      << QList<QStringList>{on, {kOff}, on, {kOff}};
    }
    void blankingWaitsForWork()
    {
        QFETCH(bool, workFirst);
        QFETCH(QList<QStringList>, calls);
        TimerControl control;
        setNow(QTime(12, 0));
        storeAndArm(control, "22:00", "6:00");
        takeCalls();
        RunningWork* work = RunningWork::getInstance();
        int ticket = 0;
        QList<QStringList> seen;
        setNow(QTime(22, 0));
        if (workFirst) {
            ticket = work->begin(QStringLiteral("software installation"));
            seen << takeCalls();
            control.startSleepAction();
            seen << takeCalls();
        } else {
            control.startSleepAction();
            seen << takeCalls();
            ticket = work->begin(QStringLiteral("software installation"));
            seen << takeCalls();
        }
        work->end(ticket);
        seen << takeCalls();
        setNow(QTime(6, 0));
        control.endSleepAction();
        seen << takeCalls();
        QCOMPARE(seen, calls);
        // Outside the window work changes nothing.
        work->end(work->begin(QStringLiteral("media copy")));
        QCOMPARE(takeCalls(), QStringList());
    }

    // Each timer waits until the wall clock shows its time, also across a
    // daylight-saving change: the eves of both changes against an ordinary
    // day. A time the spring day skips starts at the first moment after the
    // gap; a time the autumn day shows twice waits for its second showing
    // when the first is past.
    void wallClockWaits_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QDateTime>("armedAt");
        QTest::addColumn<bool>("sleeping"); // the end timer waits, else the start timer
        QTest::addColumn<int>("waitSecs");

        const auto at = [](int month, int day, int hour) { return QDateTime(QDate(2024, month, day), QTime(hour, 0)); };
        QTest::newRow("ordinary eve: end") << "22:00" << "6:00" << at(6, 3, 22) << true << 8 * 3600;
        QTest::newRow("spring eve: end") << "22:00" << "6:00" << at(3, 30, 22) << true << 7 * 3600;
        QTest::newRow("autumn eve: end") << "22:00" << "6:00" << at(10, 26, 22) << true << 9 * 3600;
        QTest::newRow("ordinary day: start") << "4:00" << "6:00" << at(6, 3, 12) << false << 16 * 3600;
        QTest::newRow("spring eve: start") << "4:00" << "6:00" << at(3, 30, 12) << false << 15 * 3600;
        QTest::newRow("autumn eve: start") << "4:00" << "6:00" << at(10, 26, 12) << false << 17 * 3600;
        QTest::newRow("spring: skipped start") << "2:30" << "6:00" << at(3, 30, 12) << false << 14 * 3600;
        // 02:10 after the clocks went back: 02:30 comes again in 20 minutes.
        QTest::newRow("autumn: repeated start")
            << "2:30" << "6:00" << QDateTime(QDate(2024, 10, 27), QTime(1, 10), Qt::UTC) << false << 20 * 60;
        // 02:10 before the clocks go back: the first 02:30 comes in 20 minutes.
        QTest::newRow("autumn: repeated start, first showing")
            << "2:30" << "6:00" << QDateTime(QDate(2024, 10, 27), QTime(0, 10), Qt::UTC) << false << 20 * 60;
        QTest::newRow("autumn eve: end in the repeated hour") << "22:00" << "2:30" << at(10, 26, 22) << true
                                                               << 4 * 3600 + 30 * 60;
    }
    void wallClockWaits()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QDateTime, armedAt);
        QFETCH(bool, sleeping);
        QFETCH(int, waitSecs);

        TimerControl control;
        Clock::setNow(armedAt);
        control.onSleepModeChange(true, start, end);
        runPending();
        const QTimer& running = sleeping ? control.endTimer() : control.startTimer();
        const QTimer& idle = sleeping ? control.startTimer() : control.endTimer();
        QVERIFY(running.isActive());
        QVERIFY(!idle.isActive());
        QCOMPARE(running.interval() / 1000, waitSecs);
    }

    // While work runs the settings are replaced (as a restore does); when
    // the last work ends the schedule is the stored one: what runs then
    // (the xset calls) and which timer waits how long. A schedule equal to
    // the armed one, also in other texts, keeps its timers and gets its
    // blanking back; keys the store does not have change nothing.
    void followsStoreWhenWorkEnds_data()
    {
        QTest::addColumn<QStringList>("stored"); // enabled, start, end; empty: keys missing
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("startWaitSecs"); // -1: not running
        QTest::addColumn<int>("endWaitSecs");

        QTest::newRow("restored to off") << QStringList{"false", "00:00 AM", "00:00 AM"} << QStringList{kOff, kOff}
                                         << -1 << -1;
        QTest::newRow("another window") << QStringList{"true", "13:00", "14:00"} << QStringList{kOff} << 1800 << -1;
        QTest::newRow("same window, 12-hour texts")
            << QStringList{"TRUE", "12:00 PM", "1:00 PM"} << QStringList{kOn, kTimeout} << -1 << 1800;
        QTest::newRow("keys missing") << QStringList{} << QStringList{kOn, kTimeout} << -1 << 1800;
    }
    void followsStoreWhenWorkEnds()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, calls);
        QFETCH(int, startWaitSecs);
        QFETCH(int, endWaitSecs);

        TimerControl control;
        setNow(QTime(12, 30));
        storeAndArm(control, "12:00", "13:00");
        runPending();
        RunningWork* work = RunningWork::getInstance();
        const int ticket = work->begin(QStringLiteral("restore defaults"));
        const QStringList keys{"sleepModeEnabled", "sleepStartTime", "sleepEndTime"};
        if (stored.isEmpty()) {
            QVERIFY(TableDictionary::genericQuery(
                "DELETE FROM dictionary WHERE name IN ('sleepModeEnabled', 'sleepStartTime', 'sleepEndTime')"));
        }
        for (int i = 0; i < stored.size(); ++i)
            QVERIFY(TableDictionary::setDictionaryValue(keys.at(i), stored.at(i)));
        takeCalls();
        work->end(ticket);
        runPending();
        QCOMPARE(takeCalls(), calls);
        QCOMPARE(control.startTimer().isActive() ? control.startTimer().interval() / 1000 : -1, startWaitSecs);
        QCOMPARE(control.endTimer().isActive() ? control.endTimer().interval() / 1000 : -1, endWaitSecs);
        QVERIFY(TableDictionary::initializeTable()); // the keys back
    }

    // The wall clock is set while the schedule waits (network time after a
    // start at 1970 or at a stale clock, or a clock set back): within the
    // watch period the schedule follows the new time: what runs then and
    // which timer waits how long. A clock moved within the window runs no
    // display command, it only waits anew.
    void followsClockSet_data()
    {
        QTest::addColumn<QDateTime>("armedAt");
        QTest::addColumn<QDateTime>("setTo");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("sleeping"); // the end timer waits, else the start timer
        QTest::addColumn<int>("waitSecs");
        QTest::addColumn<bool>("settled"); // the armed timers ran before the clock was set

        const auto at = [](int year, int month, int day, int hour, int minute = 0) {
            return QDateTime(QDate(year, month, day), QTime(hour, minute));
        };
        QTest::newRow("start at 1970 in the window, set to noon")
            << at(1970, 1, 1, 0) << at(2024, 6, 3, 12) << QStringList{kOff} << false << 10 * 3600 << true;
        // A busy start: the clock is set before the start of the sleep runs.
        QTest::newRow("set to noon before the start of the sleep ran")
            << at(1970, 1, 1, 0) << at(2024, 6, 3, 12) << QStringList{} << false << 10 * 3600 << false;
        QTest::newRow("stale afternoon, set to 22:30")
            << at(2024, 5, 31, 14) << at(2024, 6, 3, 22, 30) << QStringList{kOn, kTimeout} << true
            << 7 * 3600 + 1800 << true;
        QTest::newRow("asleep at 23:00, set back to 19:00")
            << at(2024, 6, 3, 23) << at(2024, 6, 3, 19) << QStringList{kOff} << false << 3 * 3600 << true;
        QTest::newRow("moved within the window")
            << at(2024, 6, 3, 23) << at(2024, 6, 4, 1) << QStringList{} << true << 5 * 3600 << true;
    }
    void followsClockSet()
    {
        QFETCH(QDateTime, armedAt);
        QFETCH(QDateTime, setTo);
        QFETCH(QStringList, calls);
        QFETCH(bool, sleeping);
        QFETCH(int, waitSecs);
        QFETCH(bool, settled);

        TimerControl control;
        control.setClockWatchInterval(50);
        Clock::setMonotonicMs(1000000); // no time passes but what the test sets
        Clock::setNow(armedAt);
        control.onSleepModeChange(true, "22:00", "6:00");
        if (settled)
            runPending();
        takeCalls();
        Clock::setNow(setTo);
        const QTimer& running = sleeping ? control.endTimer() : control.startTimer();
        const QTimer& idle = sleeping ? control.startTimer() : control.endTimer();
        QTRY_VERIFY_WITH_TIMEOUT(running.isActive() && running.interval() / 1000 == waitSecs, 10000);
        QVERIFY(!idle.isActive());
        QCOMPARE(takeCalls(), calls);
        Clock::reset();
    }

    // A display command waits with the events flowing: while the start's
    // command still runs, the wall clock is set back out of the window, or
    // work begins. Blanking ends off (the last command sent is "-dpms s
    // off"), and after the clock was set back only the start timer waits.
    void interruptedDisplayCommand_data()
    {
        QTest::addColumn<bool>("clockSetBack"); // else work begins
        QTest::newRow("clock set back to 19:00") << true;
        QTest::newRow("work begun") << false;
    }
    void interruptedDisplayCommand()
    {
        QFETCH(bool, clockSetBack);
        // The start's "+dpms s on" runs until the test lets it end (at most 15 s).
        const QString go = m_bin->dir() + QStringLiteral("/go");
        m_bin->addScript("xset", QStringLiteral("[ \"$*\" = \"+dpms s on\" ] || exit 0\n"
                                                "i=0\n"
                                                "while [ ! -e %1 ] && [ $i -lt 300 ]; do sleep 0.05; i=$((i+1)); done")
                                     .arg(go));
        RunningWork* work = RunningWork::getInstance();
        int ticket = 0;
        auto restore = qScopeGuard([&] {
            if (ticket)
                work->end(ticket);
            m_bin->addRecorder("xset");
            QFile::remove(go);
            Clock::reset();
        });

        TimerControl control;
        control.setClockWatchInterval(50);
        Clock::setMonotonicMs(1000000);
        Clock::setNow(QDateTime(QDate(2024, 6, 3), QTime(12, 0)));
        storeAndArm(control, "22:00", "6:00");
        runPending();
        // 22:00 comes; both clocks move on together.
        Clock::setMonotonicMs(1000000 + 10 * qint64(kHour));
        Clock::setNow(QDateTime(QDate(2024, 6, 3), QTime(22, 0)));
        takeCalls();

        QTimer meanwhile;
        meanwhile.setInterval(20);
        bool acted = false;
        connect(&meanwhile, &QTimer::timeout, this, [&] {
            if (!m_bin->calls("xset").contains(kOn))
                return;
            if (!acted) {
                acted = true;
                if (clockSetBack)
                    Clock::setNow(QDateTime(QDate(2024, 6, 3), QTime(19, 0)));
                else
                    ticket = work->begin(QStringLiteral("software installation"));
                return;
            }
            // The schedule has seen it: the start's command may end.
            if (!clockSetBack || control.startTimer().isActive()) {
                QFile marker(go);
                marker.open(QIODevice::WriteOnly);
                meanwhile.stop();
            }
        });
        meanwhile.start();
        control.startSleepAction();
        QVERIFY(acted);
        const QStringList calls = takeCalls();
        QVERIFY2(!calls.isEmpty() && calls.last() == kOff, qPrintable(calls.join(QStringLiteral(" | "))));
        if (clockSetBack) {
            QVERIFY(control.startTimer().isActive());
            QCOMPARE(control.startTimer().interval() / 1000, 3 * 3600);
            QVERIFY(!control.endTimer().isActive());
        } else {
            QVERIFY(control.endTimer().isActive());
            work->end(ticket);
            ticket = 0;
            QCOMPARE(takeCalls(), (QStringList{kOn, kTimeout}));
        }
    }

    // Disabling stops both timers and leaves blanking off.
    void disable()
    {
        TimerControl control;
        setNow(QTime(23, 0));
        control.onSleepModeChange(true, "22:00", "6:00");
        runPending();
        QVERIFY(control.endTimer().isActive());
        takeCalls();
        control.onSleepModeChange(false, "", "");
        QCOMPARE(takeCalls(), (QStringList{kOff, kOff}));
        QVERIFY(!control.startTimer().isActive());
        QVERIFY(!control.endTimer().isActive());
    }

    // Start-up reads the schedule from the settings store.
    void initializeFromSettings()
    {
        QVERIFY(TableDictionary::setDictionaryValue("sleepModeEnabled", "TRUE"));
        QVERIFY(TableDictionary::setDictionaryValue("sleepStartTime", "10:00 PM"));
        QVERIFY(TableDictionary::setDictionaryValue("sleepEndTime", "6:00 AM"));
        TimerControl control;
        setNow(QTime(12, 0));
        takeCalls();
        control.initializeSleepMode();
        QCOMPARE(takeCalls(), (QStringList{kOff, kOff}));
        QCOMPARE(control.startTimer().interval(), 10 * kHour);

        QVERIFY(TableDictionary::setDictionaryValue("sleepModeEnabled", "false"));
        TimerControl off;
        off.initializeSleepMode();
        QVERIFY(!off.startTimer().isActive());
    }
};

QTEST_GUILESS_MAIN(TestSleepSchedule)
#include "tst_timercontrol.moc"
