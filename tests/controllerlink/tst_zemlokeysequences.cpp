// The steps of the worker's multi-step requests, as the pure functions
// build them: one table of the barrel functions and the other sequences.

#include "zemlokeysequences.h"

#include <QtTest>

using E = ZemloEnums;
using namespace ZemloKeySequences;

namespace {

// "27 . 2502 . . 290002 . . 290040 . 0f": payload-like text per step, "."
// for a pause; false when the pauses are not one record.
QString render(const Steps& steps, bool* onePause)
{
    // Each step becomes one token in `out`, and the tokens are joined by spaces at the end, so a
    // test row can state a whole sequence as one string.
    QStringList out;
    SHARED_ZEMLO_MESSAGE pause;
    *onePause = true;
    for (const SHARED_ZEMLO_MESSAGE& s : steps) {
        switch (s->eCommand) {
        case ZCE_NONE:
            // This compares shared pointers, not contents. It checks that every pause in the
            // sequence is the same record object; a second, distinct pause record clears the flag.
            if (pause && pause != s)
                *onePause = false;
            pause = s;
            out << ".";
            break;
        case ZCE_REFRESH_SCREEN: out << "27"; break;
        // The screen is written as two lowercase hex digits after "25", so screen 2 gives "2502"
        // and 0x0b gives "250b".
        case ZCE_SET_SCREEN: out << QStringLiteral("25%1").arg(int(s->eScreen), 2, 16, QLatin1Char('0')); break;
        // The key is written as four hex digits after "29", so key 0x40 gives "290040".
        case ZCE_PRESS_KEY: out << QStringLiteral("29%1").arg(int(s->eKey), 4, 16, QLatin1Char('0')); break;
        case ZCE_GET_STATE: out << "0f"; break;
        case ZCE_GET_STATUS: out << "0d"; break;
        case ZCE_GET_ERRORS: out << "19"; break;
        case ZCE_GET_CONFIG: out << "11"; break;
        case ZCE_GET_OPTION: out << "15"; break;
        // Any command the table does not know shows up as "?" plus its decimal value, so the
        // string comparison fails and shows what came.
        default: out << QStringLiteral("?%1").arg(int(s->eCommand));
        }
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestZemloKeySequences : public QObject
{
    Q_OBJECT

private slots:
    void barrelFunctions_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("barrel");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("steps");

        // The barrel index is zero-based, and each step above barrel 0 adds one 0x0002 press with
        // two pauses. For barrel 2, that is two "290002" presses before the function key 0x80.
        QTest::newRow("barrel 1 on") << int(ZCE_SET_BARREL) << 0 << true << "27 . 2502 . . 290040 . 0f";
        QTest::newRow("barrel 3 off") << int(ZCE_SET_BARREL) << 2 << false
                                      << "27 . 2502 . . 290002 . . 290002 . . 290080 . 0f";
        QTest::newRow("defrost, off as on") << int(ZCE_SET_DEFROST) << 1 << false
                                            << "27 . 2502 . . 290002 . . 290020 . 0f";
        QTest::newRow("spin 4") << int(ZCE_SET_SPIN) << 3 << true
                                << "27 . 250b . . 290002 . . 290002 . . 290002 . . 290020 . 0f";
        QTest::newRow("purge") << int(ZCE_SET_PURGE) << 0 << true << "27 . 250b . . 290080 . 0f";
        QTest::newRow("fill") << int(ZCE_SET_FILL) << 0 << false << "27 . 250b . . 290040 . 0f";
        QTest::newRow("brix on") << int(ZCE_SET_BRIX) << 0 << true << "27 . 250e . . 290080 . 0f";
        QTest::newRow("brix off") << int(ZCE_SET_BRIX) << 0 << false << "27 . 250e . . 290040 . 0f";
        QTest::newRow("motor calibration") << int(ZCE_CAL_MOTOR) << 1 << true << "27 . 250f . . 290002 . . 290040 . 0f";
    }

    void barrelFunctions()
    {
        QFETCH(int, command);
        QFETCH(int, barrel);
        QFETCH(bool, on);
        QFETCH(QString, steps);
        E::ZEMLO_SCREEN_ENUM screen;
        E::ZEMLO_KEY_ENUM key;
        // barrelFunction turns a command and its on flag into a screen and a key through the
        // out-parameters. It returns true only for the barrel commands.
        QVERIFY(barrelFunction(ZEMLO_COMMAND_ENUM(command), on, &screen, &key));
        bool onePause = false;
        // render sets onePause to true at its start, so this check covers only this one sequence.
        QCOMPARE(render(barrelKeys(screen, barrel, key), &onePause), steps);
        QVERIFY(onePause);
    }

    void otherSequences()
    {
        E::ZEMLO_SCREEN_ENUM screen;
        E::ZEMLO_KEY_ENUM key;
        // These commands are not barrel functions, so barrelFunction returns false for them.
        QVERIFY(!barrelFunction(ZCE_GET_STATUS, true, &screen, &key));
        QVERIFY(!barrelFunction(ZCE_RESET_ERRORS, true, &screen, &key));
        bool onePause = false;
        QCOMPARE(render(resetErrors(0), &onePause), QStringLiteral("27 . 2505 . . 0f"));
        // After each press comes a pause of three steps, except after the last press, which goes
        // straight to "0f". A count of 0 gives no presses at all.
        QCOMPARE(render(resetErrors(1), &onePause), QStringLiteral("27 . 2505 . . 290040 0f"));
        QCOMPARE(render(resetErrors(3), &onePause),
                 QStringLiteral("27 . 2505 . . 290040 . . . 290040 . . . 290040 0f"));
        // Only the last render before this line decides onePause, so the check covers
        // resetErrors(3) alone.
        QVERIFY(onePause);
        QCOMPARE(render(allConfig(), &onePause), QStringLiteral("11 15"));
        QCOMPARE(render(enhancedStatus(), &onePause), QStringLiteral("0f 0d 19"));
        // Each call builds fresh records: a sequence is never shared.
        QVERIFY(allConfig().first() != allConfig().first());
    }
};

QTEST_GUILESS_MAIN(TestZemloKeySequences)
#include "tst_zemlokeysequences.moc"
