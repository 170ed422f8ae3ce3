// The UI-port driver over the in-process board: every command against the
// board model, the barrel key sequences, the incremental error-log read and
// the line's faults, in process and without timing windows. The timing of
// the real line (spacing, answer window, unplugging) is tested on the
// pseudo-terminal in tst_zemlocom.cpp.

#include "boardtransport.h"
#include "simfixture.h"

#include <QtTest>

using E = ZemloEnums;

namespace {

// Shares the board model between the transport handed to the driver and the test, so a test can
// still edit the board and read the requests the line recorded after ownership of the transport
// has passed to com.
struct Rig
{
    std::shared_ptr<InProcessBoard> line = std::make_shared<InProcessBoard>();
    ZemloCom com;

    Rig()
    {
        com.setTransport(std::make_unique<BoardTransport>(line));
        // A zero interval lets each key release follow its press at once, which is why the key
        // tests see every press code directly followed by "290000".
        com.setKeyReleaseInterval(0);
    }
    bool open() { return com.open(boardSettings(), true); }
    template <typename F>
    void withBoard(F f)
    {
        // Every edit or check of the board model runs under the line's mutex, the lock the
        // in-process line keeps beside the board.
        std::lock_guard<std::mutex> lock(line->mutex);
        f(line->board);
    }
};

QDateTime at(const char* iso)
{
    // ISO text without an offset gives a local-time QDateTime; text that does not parse gives an
    // invalid one.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

class TestZemloComBoard : public QObject
{
    Q_OBJECT

private slots:
    void openAndClose()
    {
        Rig rig;
        LogCapture log;
        // An unknown port makes open fail and log the port name with the device error.
        QVERIFY(!rig.com.open(boardSettings(QStringLiteral("no-such-port"))));
        QVERIFY(log.contains("ZemloCom Can't open no-such-port, error code DeviceNotFoundError : No such port"));
        QVERIFY(!rig.com.isOpen());
        // Closed: every command fails at once, without a request.
        ZEMLO_STATUS_CLASS status;
        QVERIFY(!rig.com.getStatus(status));
        // An empty request list shows that the refusal came before anything reached the line.
        QVERIFY(rig.line->requestHex().isEmpty());

        QVERIFY(rig.com.open(boardSettings()));
        QVERIFY(log.contains("ZemloCom: Opened port inprocess-ui"));
        QVERIFY(rig.com.close());
        QVERIFY(log.contains("ZemloCom: Close port inprocess-ui"));
        QVERIFY(!rig.com.isOpen());
    }

    void readsTheBoard()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.withBoard([](zsim::Board& b) {
            // These raw bytes match the "status bits" row of tst_zemlocommands (3d, 29 and fe for
            // the fourth barrel), so the same decoded fields are expected here.
            b.status1 = 0x3D;
            b.status2 = 0x29;
            b.barrelFlags[3] = 0xFE;
            b.sysState = 20;
            b.barrelState[1] = zsim::barrel::MotorCal;
            b.frequency = 50;
            b.voltage = 231;
            b.viscosity[2] = 200;
            b.temperature[2] = -30;
            b.totals[5] = 0x01020304;
            // The active error codes come back in this order: 47 as ZERR_H2O_OUT, then 3 as
            // ZERR_HOT_GAS_BARREL_4.
            b.activeErrors = {47, 3};
        });

        ZEMLO_VERSIONS_CLASS versions;
        // The versions are not set above, so they come from the board model's own values.
        QVERIFY(rig.com.getVersions(versions));
        QCOMPARE((QStringList{versions.uiBoard, versions.ioBoard, versions.motorBoard, versions.statusBoard}),
                 (QStringList{"3.12", "2.5", "1.7", "1.0"}));
        ZEMLO_STATUS_CLASS status;
        QVERIFY(rig.com.getStatus(status));
        QCOMPARE(status.compOn, (QVector<bool>{true, false}));
        QVERIFY(status.defrostSuspend && status.factoryTest && status.h2Out && !status.co2Out);
        QCOMPARE(status.syrupOut, (QVector<bool>{false, true, false, true}));
        QVERIFY(status.barrels.size() == 4 && status.barrels[3].refrigOn && !status.barrels[3].prodLow);
        ZEMLO_STATE_CLASS state;
        QVERIFY(rig.com.getState(state));
        QCOMPARE(state.sysState, 20);
        QCOMPARE(state.barrelState.value(1), int(E::ZBS_MOTOR_CAL));
        ZEMLO_FREQ_VOLT_CLASS fv;
        QVERIFY(rig.com.getFreqVolt(fv));
        QCOMPARE(fv.freq, 50);
        QCOMPARE(fv.volt, 231);
        QVector<ZEMLO_BARREL_DATA_CLASS> data;
        QVERIFY(rig.com.getBarrelData(data));
        QVERIFY(data.size() == 4 && data[2].viscosity == 200 && data[2].temperature == -30);
        quint32 total = 0;
        // The totals index travels in the byte after the command code: this call is the "2305"
        // request below, reading totals[5].
        QVERIFY(rig.com.getTotals(E::ZTE_BARREL_1_REFRIGERATION_TIME, total));
        QCOMPARE(total, quint32(0x01020304));
        QVector<E::ZEMLO_ERROR_ENUM> errors;
        QVERIFY(rig.com.getErrors(errors));
        QCOMPARE(errors, (QVector<E::ZEMLO_ERROR_ENUM>{E::ZERR_H2O_OUT, E::ZERR_HOT_GAS_BARREL_4}));
        // Each call sends exactly one request, in call order, each written as the command code
        // followed by its arguments.
        QCOMPARE(rig.line->requestHex(), (QStringList{"01", "0d", "0f", "09", "21", "2305", "19"}));
    }

    void writesTheBoard()
    {
        Rig rig;
        QVERIFY(rig.open());
        ZEMLO_CONFIG_CLASS config;
        QVERIFY(rig.com.getConfig(config));
        config.numBarrels = 3;
        config.compHighSensEn[1] = false;
        config.viscositySetPoint[3] = 33;
        QVERIFY(rig.com.setConfig(config));
        ZEMLO_CONFIG_CLASS back;
        QVERIFY(rig.com.getConfig(back));
        QVERIFY(back == config);

        ZEMLO_OPTION_CLASS option;
        QVERIFY(rig.com.getOption(option));
        option.syrupType = {1, 1, 0, 1};
        option.tempFormat = 0;
        QVERIFY(rig.com.setOption(option));
        QVERIFY(rig.com.getOption(option));
        QCOMPARE(option.syrupType, (QVector<int>{1, 1, 0, 1}));
        QCOMPARE(option.tempFormat, 0);

        const QDateTime clock = at("2031-07-04T12:34:56");
        QVERIFY(rig.com.setRtClock(clock));
        QDateTime read;
        QVERIFY(rig.com.getRtClock(read));
        // The board's clock keeps running between the set and the get, so up to two seconds of
        // drift are allowed.
        QVERIFY(qAbs(read.secsTo(clock)) <= 2);

        QVERIFY(rig.com.setFactoryMode(true));
        rig.withBoard([](zsim::Board& b) { QVERIFY(b.factoryMode); });

        // Refused before the line: nothing is sent.
        rig.line->clearRequests();
        LogCapture log;
        // 2041 lies past the last year the clock request accepts; the log prints the date with a
        // two-digit year.
        QVERIFY(!rig.com.setRtClock(at("2041-01-01T00:00:00")));
        // A default config has empty per-barrel and per-compressor lists, so setConfig refuses it
        // as incomplete.
        QVERIFY(!rig.com.setConfig(ZEMLO_CONFIG_CLASS()));
        quint32 total = 0;
        // ZTE_COUNT is one past the last totals index, so the request is refused.
        QVERIFY(!rig.com.getTotals(E::ZTE_COUNT, total));
        QVERIFY(rig.line->requestHex().isEmpty());
        QVERIFY(log.contains("ZemloCom setRtClock invalid date: 41-01-01 00:00:00"));
        QVERIFY(log.contains("ZemloCom setConfig incomplete configuration"));
    }

    // The barrel functions as the board's menu sees them.
    void keySequencesChangeBarrels()
    {
        Rig rig;
        QVERIFY(rig.open());
        // Each pressKey sends the key code and then a release: two DOWN presses ("290002") and
        // KEY2 ("290080") leave only the third barrel off.
        QVERIFY(rig.com.refreshScreen());
        QVERIFY(rig.com.setScreen(E::ZSE_BARREL_STATUS));
        QVERIFY(rig.com.pressKey(E::ZKE_DOWN));
        QVERIFY(rig.com.pressKey(E::ZKE_DOWN));
        QVERIFY(rig.com.pressKey(E::ZKE_KEY2));
        ZEMLO_STATE_CLASS st;
        QVERIFY(rig.com.getState(st));
        QCOMPARE(st.barrelState, (QVector<int>{E::ZBS_COOL, E::ZBS_COOL, E::ZBS_OFF, E::ZBS_COOL}));
        QCOMPARE(rig.line->requestHex(), (QStringList{"27", "2502", "290002", "290000", "290002", "290000",
                                                      "290080", "290000", "0f"}));
        QVERIFY(rig.com.setScreen(E::ZSE_BARREL_MAINTENANCE));
        QVERIFY(rig.com.pressKey(E::ZKE_KEY4));
        QVERIFY(rig.com.getState(st));
        // On the maintenance screen KEY4 sets the first barrel to spin.
        QCOMPARE(st.barrelState.value(0), int(E::ZBS_SPIN));
    }

    void errorLogIncremental()
    {
        Rig rig;
        QVERIFY(rig.open());
        // Seconds since the epoch of a local time, the form addLogEntry takes for its set and
        // clear times.
        const std::time_t t0 = at("2024-03-01T10:00:00").toSecsSinceEpoch();
        rig.withBoard([&](zsim::Board& b) {
            // A clear time of 0 leaves the entry uncleared, which is why entries[1].clearTime
            // reads back as null.
            b.addLogEntry(3, t0, t0 + 30);
            b.addLogEntry(16, t0 + 60, 0);
        });
        QVector<ZEMLO_ERROR_CLASS> entries;
        QVERIFY(rig.com.getErrorLog(entries));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].clearTime, QDateTime::fromSecsSinceEpoch(t0 + 30));
        QVERIFY(entries[1].clearTime.isNull());

        rig.withBoard([&](zsim::Board& b) { b.addLogEntry(48, t0 + 180, 0); });
        rig.line->clearRequests();
        QVERIFY(rig.com.getErrorLog(entries));
        // The second read starts at slot 3, after the newest entry, stops at the empty slot 4 and
        // then re-reads slot 2, the entry last seen uncleared; code 48 decodes to ZERR_CO2_OUT.
        QCOMPARE(rig.line->requestHex(), (QStringList{"1b03", "1b04", "1b02"}));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].error, E::ZERR_CO2_OUT);

        // And so on: each later read takes the entries new since the last.
        rig.withBoard([&](zsim::Board& b) { b.addLogEntry(47, t0 + 240, t0 + 250); });
        rig.line->clearRequests();
        QVERIFY(rig.com.getErrorLog(entries));
        // The new cleared entry sits in slot 4; the walk stops at empty slot 5 and re-reads the
        // still uncleared slots 2 and 3, giving 47 (ZERR_H2O_OUT) first.
        QCOMPARE(rig.line->requestHex(), (QStringList{"1b04", "1b05", "1b02", "1b03"}));
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].error, E::ZERR_H2O_OUT);

        // A new connection reads from the start again.
        QVERIFY(rig.open());
        rig.line->clearRequests();
        QVERIFY(rig.com.getErrorLog(entries));
        QCOMPARE(entries.size(), 4);
    }

    // Once the board's log is cleared, it writes from slot 1 again: so does
    // the next read.
    void errorLogAfterClear()
    {
        Rig rig;
        QVERIFY(rig.open());
        const std::time_t t0 = at("2024-03-01T10:00:00").toSecsSinceEpoch();
        rig.withBoard([&](zsim::Board& b) {
            b.addLogEntry(3, t0, 0);
            b.addLogEntry(16, t0 + 60, t0 + 90);
        });
        QVector<ZEMLO_ERROR_CLASS> entries;
        QVERIFY(rig.com.getErrorLog(entries));
        QCOMPARE(entries.size(), 2);
        QVERIFY(rig.com.clearErrorLog());
        rig.withBoard([&](zsim::Board& b) { b.addLogEntry(48, t0 + 120, 0); });
        rig.line->clearRequests();
        QVERIFY(rig.com.getErrorLog(entries));
        // After the clear the board writes the new entry to slot 1, and the walk reads slot 1 and
        // then the empty slot 2. The uncleared entry from before the clear is not read again.
        QCOMPARE(rig.line->requestHex(), (QStringList{"1b01", "1b02"}));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].error, E::ZERR_CO2_OUT);
    }

    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("logged");
        // Each row pairs an injected fault with the result getState must give and a log text; an
        // empty text skips the log check.
        QTest::newRow("no answer") << int(InProcessBoard::NoAnswer) << false << "ZemloCom getState failed";
        QTest::newRow("bad crc") << int(InProcessBoard::BadCrc) << false << "deframe failed CRC";
        QTest::newRow("wrong code") << int(InProcessBoard::WrongCode) << false
                                    << "ZemloCom tx/rx invalid response ( 6 ) : 0f";
        QTest::newRow("byte by byte") << int(InProcessBoard::InPieces) << true << "";
    }

    void faults()
    {
        QFETCH(int, fault);
        QFETCH(bool, ok);
        QFETCH(QString, logged);
        Rig rig;
        QVERIFY(rig.open());
        LogCapture log;
        // An injected fault spoils only the next exchange, as the clean getState after it shows.
        rig.line->inject(InProcessBoard::Fault(fault));
        ZEMLO_STATE_CLASS st;
        QCOMPARE(rig.com.getState(st), ok);
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        // The next exchange is clean again.
        QVERIFY(rig.com.getState(st));
        // 8 is the board model's system state when a test leaves it untouched.
        QCOMPARE(st.sysState, 8);
    }

    void errorsWithoutAnswer()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.line->inject(InProcessBoard::NoAnswer);
        QVector<E::ZEMLO_ERROR_ENUM> errors{E::ZERR_LOW_VOLTAGE};
        QVERIFY(!rig.com.getErrors(errors));
        // A failed getErrors replaces the whole list with ZERR_COMM alone; the earlier contents
        // are dropped.
        QCOMPARE(errors, QVector<E::ZEMLO_ERROR_ENUM>{E::ZERR_COMM});
        // The release follows a press without answer, and decides.
        rig.line->clearRequests();
        rig.line->inject(InProcessBoard::NoAnswer);
        QVERIFY(rig.com.pressKey(E::ZKE_KEY3));
        // The unanswered press is still followed by its release, and the release's answer decides
        // the result, so pressKey returns true.
        QCOMPARE(rig.line->requestHex(), (QStringList{"290040", "290000"}));
    }
};

QTEST_GUILESS_MAIN(TestZemloComBoard)
#include "tst_zemlocomboard.moc"
