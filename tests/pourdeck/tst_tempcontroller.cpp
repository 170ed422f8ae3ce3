// The temperature watch on sensor files the test writes under its install
// tree: thresholds, latched short-log entries, core numbering, and missing
// or garbage files.
#include "pourtest.h"
#include "qsqlcipherdriver.h"
#include "secrets.h"
#include "systemmessage.h"
#include "tempcontroller.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QGuiApplication>
#include <QtTest>

#include <memory>

using PourTest::LogCapture;

namespace {

// One call of getCurrentTemp: the files before it (a null text: no file),
// the result, and the short-log entries it adds ("Type text").
struct Step
{
    QByteArray system;
    QList<QPair<QByteArray, QByteArray>> cores; // (crit, input) of temp0, temp1, ...
    int result;
    QStringList logged;
};

const QByteArray kNone; // no file

QByteArray milli(double celsius)
{
    return QByteArray::number(qRound64(celsius * 1000)) + '\n';
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TstTempController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void steps_data();
    void steps();
    void noFloodWhileHot();
    void hotWhileLocked();

private:
    static void writeSensors(const Step& step);
    static void resetLog();

    std::unique_ptr<TestRoot> m_root;
};

void TstTempController::initTestCase()
{
    m_root.reset(new TestRoot);
    QVERIFY(m_root->isValid());
    QVERIFY(PourTest::prepareDatabase(QString()));
    LogCapture::instance().install();
}

void TstTempController::writeSensors(const Step& step)
{
    QVERIFY(PourTest::writeFile(TidewellPaths::systemTemperatureFile(), step.system));
    for (int j = 0; j < TempController::maxCores; ++j) {
        const auto core = step.cores.value(j, {kNone, kNone});
        QVERIFY(PourTest::writeFile(TidewellPaths::coreTemperatureFile(j, "crit"), core.first));
        QVERIFY(PourTest::writeFile(TidewellPaths::coreTemperatureFile(j, "input"), core.second));
    }
}

void TstTempController::resetLog()
{
    PourTest::clearShortLog();
    QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
    SystemMessage::Status::_messages.clear();
}

void TstTempController::steps_data()
{
    QTest::addColumn<QList<Step>>("steps");
    const QPair<QByteArray, QByteArray> cool{milli(100), milli(40)};

    QTest::newRow("system thresholds and latch") << QList<Step>{
        {milli(69.999), {}, 0, {}},
        {milli(70.0), {}, 1, {"Warning System Hot [70]"}},
        {milli(72), {}, 1, {}},
        {milli(65), {}, 0, {}},
        {milli(71), {}, 1, {"Warning System Hot [71]"}},
        {milli(71.5), {}, 1, {}},
    };
    QTest::newRow("system overheating at once") << QList<Step>{
        {milli(76), {}, 2, {"Warning System Hot [76]", "Critical System Overheating [76]"}},
        {milli(74), {}, 1, {}},
        {milli(77), {}, 2, {"Critical System Overheating [77]"}},
    };
    QTest::newRow("core thresholds and latches") << QList<Step>{
        {milli(40), {{milli(100), milli(89.9)}}, 0, {}},
        {milli(40), {{milli(100), milli(90.0)}}, 1, {"Warning CPU 0 Hot [90]"}},
        {milli(40), {{milli(100), milli(95.0)}}, 2, {"Warning CPU 0 Overheating [95]"}},
        {milli(40), {{milli(100), milli(96)}}, 2, {}},
        {milli(40), {{milli(100), milli(94)}}, 1, {}},
        {milli(40), {{milli(100), milli(95.5)}}, 2, {"Warning CPU 0 Overheating [95.5]"}},
    };
    QTest::newRow("system overheating stays whatever the cores") << QList<Step>{
        {milli(75), {cool, cool}, 2, {"Warning System Hot [75]", "Critical System Overheating [75]"}},
    };
    QTest::newRow("cores numbered by position among those that count") << QList<Step>{
        {milli(40), {{kNone, kNone}, {milli(100), milli(92)}}, 1, {"Warning CPU 0 Hot [92]"}},
        {milli(40), {cool, {milli(100), milli(93)}, {milli(80), milli(76)}}, 2,
         {"Warning CPU 1 Hot [93]", "Warning CPU 2 Hot [76]", "Warning CPU 2 Overheating [76]"}},
    };
    QTest::newRow("core with one file missing does not count") << QList<Step>{
        {milli(40), {{milli(100), kNone}, {kNone, milli(99)}}, 0, {}},
    };
    QTest::newRow("no system file: nothing read, nothing logged") << QList<Step>{
        {kNone, {{milli(100), milli(99)}}, 0, {}},
    };
    // A critical limit that is no positive number would put the thresholds
    // at -10 and -5 degrees: such a core does not count.
    QTest::newRow("garbage or non-positive limit excludes the core") << QList<Step>{
        {milli(40), {{"abc\n", milli(50)}, {"0\n", milli(50)}, {"-5000\n", milli(50)}, {"", milli(50)}}, 0, {}},
    };
    QTest::newRow("garbage readings read as zero") << QList<Step>{
        {"hot\n", {{milli(100), "warm\n"}}, 0, {}},
        {QByteArray("72000\0junk", 10), {}, 1, {"Warning System Hot [72]"}},
    };
}

void TstTempController::steps()
{
    QFETCH(QList<Step>, steps);
    resetLog();
    TempController controller;
    QStringList expected;
    int n = 0;
    for (const Step& step : steps) {
        writeSensors(step);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(controller.getCurrentTemp(), step.result);
        expected << step.logged;
        QStringList logged;
        for (const QStringList& row : PourTest::shortLog()) {
            QCOMPARE(row.value(1), QStringLiteral("Pourdeck"));
            logged << row.value(0) + ' ' + row.value(2);
        }
        QVERIFY2(logged == expected, qPrintable(QStringLiteral("step %1: %2").arg(n).arg(logged.join(", "))));
        ++n;
    }
}

// Polled every 10 s for hours: a lasting hot state, or broken sensor files,
// add nothing to the short log and no log line after the first.
void TstTempController::noFloodWhileHot()
{
    resetLog();
    TempController controller;
    writeSensors({milli(80), {{milli(100), milli(97)}, {"garbage", "junk"}}, 2, {}});
    QCOMPARE(controller.getCurrentTemp(), 2);
    const int rows = PourTest::shortLog().size();
    QCOMPARE(rows, 4);
    LogCapture::instance().clear();
    for (int i = 0; i < 200; ++i)
        QCOMPARE(controller.getCurrentTemp(), 2);
    QCOMPARE(PourTest::shortLog().size(), rows);
    QCOMPARE(LogCapture::instance().lines().size(), 0);

    writeSensors({kNone, {}, 0, {}});
    for (int i = 0; i < 200; ++i)
        QCOMPARE(controller.getCurrentTemp(), 0);
    QCOMPARE(PourTest::shortLog().size(), rows);
    QCOMPARE(LogCapture::instance().lines().size(), 0);
}

// Another program holds the store (for 30 s at most): the poll gives its
// level while the lock lasts, and the entry is written once it is gone.
void TstTempController::hotWhileLocked()
{
    resetLog();
    TempController controller;
    writeSensors({milli(71), {}, 1, {}});
    PourTest::LockHolder lock;
    QVERIFY(lock.hold(TidewellPaths::liveDatabaseFile(), Secrets::databasePassphrase(), 10000, 30));
    QCOMPARE(controller.getCurrentTemp(), 1);
    QVERIFY2(lock.holding(), "the poll waited for the lock");
    lock.release();
    QCOMPARE(PourTest::shortLog(), (QList<QStringList>{{"Warning", "Pourdeck", "System Hot [71]"}}));
}

int main(int argc, char** argv)
{
    QSqlCipher::registerDriver();
    QGuiApplication app(argc, argv);
    TstTempController test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tempcontroller.moc"
