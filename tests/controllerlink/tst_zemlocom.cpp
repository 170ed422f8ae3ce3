// The UI-port driver against the simulated board over a pseudo-terminal:
// every command's round trip with its edge cases, the incremental error-log
// read, each injected fault with its log lines and time window, and the
// driver's spacing measured at the board.

#include "simfixture.h"
#include "zemlocom.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

using zsim::Board;
using zsim::PortId;
using zsim::UiFault;

namespace {

QByteArray hexBytes(const char* text)
{
    // Spaces are stripped first so table rows can group bytes for reading; "3f 00 00000000"
    // becomes the six bytes 3F 00 00 00 00 00.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Payloads of the requests the board has seen, as hex.
QStringList requests(SimBoard& board)
{
    // Kept in journal order, so tests can compare the exact sequence of commands the driver sent.
    QStringList out;
    // toHex yields lowercase digits, which is why every expected payload in the tests is written
    // in lowercase.
    for (const zsim::Request& r : board->journal())
        out << QString::fromLatin1(bytes(r.payload).toHex());
    return out;
}

// The status bytes of a decoded record, written from the bit table of the
// protocol, so that decoding can be checked against what the board sent.
QByteArray statusBytes(const ZEMLO_STATUS_CLASS& s)
{
    // Two system bytes followed by one byte per barrel, in the same order as bytes 1 to 6 of the
    // status answer.
    QByteArray b(6, 0);
    // Only bits 0 to 5 are filled, so bits 6 and 7 of both system bytes always come out zero;
    // statusBits masks the wire bytes with 0x3F before comparing for this reason.
    b[0] = char(s.compOn[0] << 0 | s.compOn[1] << 1 | s.defrostSuspend << 2 | s.defrostActive << 3
                | s.refrigActive << 4 | s.factoryTest << 5);
    b[1] = char(s.h2Out << 0 | s.co2Out << 1 | s.syrupOut[0] << 2 | s.syrupOut[1] << 3 | s.syrupOut[2] << 4
                | s.syrupOut[3] << 5);
    for (int i = 0; i < 4; ++i) {
        const ZEMLO_BARREL_STATUS_CLASS& r = s.barrels[i];
        b[2 + i] = char(r.prodLow << 0 | r.dispensingProd << 1 | r.fillEnabled << 2 | r.stallRecover << 3
                        | r.motorOn << 4 | r.dispensingCo2 << 5 | r.refrigOn << 6 | r.refrigPulldown << 7);
    }
    return b;
}

std::time_t epoch(const char* isoLocal)
{
    // ISODate text without an offset is read as local time, so entries added with these stamps
    // compare equal to QDateTime::fromSecsSinceEpoch of the same values.
    return std::time_t(QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODate).toSecsSinceEpoch());
}

} // namespace

// Each test builds its own simulated board and driver, so no port state or error-log position
// carries over between tests.
class TestZemloCom : public QObject
{
    Q_OBJECT

private:
    // Opens the driver on the board's UI port with short windows.
    static bool openOn(ZemloCom& com, SimBoard& board, int maxRxWait = 300)
    {
        // The 300 ms default for maxRxWait keeps fault cases short; spacingAndKeyRelease checks
        // the real defaults of 700 ms spacing and 1000 ms wait.
        return com.open(simSettings(board.path(), maxRxWait));
    }

private slots:
    void closedPortSendsNothing();
    void openFailure();
    void versionsAndQuietProbe();
    void factoryMode();
    void statusBits_data();
    void statusBits();
    void clock();
    void clockLimits_data();
    void clockLimits();
    void freqVoltAndSensors();
    void stateAndBarrelData();
    void configAndOptions();
    void activeErrors();
    void totals();
    void debugCommand();
    void keySequencesChangeBarrels();
    void releaseFollowsFailedPress();
    void errorLogIncremental();
    void errorLogCapWrapAndUncleared();
    void errorLogRestartsOnNewConnection();
    void faults_data();
    void faults();
    void unplugAndReconnect();
    void busyPortFailsWithoutWriting();
    void spacingAndKeyRelease();
};

// The driver is never opened here: every call must return false, log nothing, and leave the
// board's journal empty.
void TestZemloCom::closedPortSendsNothing()
{
    SimBoard board;
    ZemloCom com;
    LogCapture log;
    ZEMLO_VERSIONS_CLASS v;
    QDateTime dt;
    ZEMLO_STATUS_CLASS status;
    QVector<ZemloEnums::ZEMLO_ERROR_ENUM> errors;
    QVector<ZEMLO_ERROR_CLASS> entries;
    quint32 total = 0;
    QVERIFY(!com.getVersions(v));
    QVERIFY(!com.getRtClock(dt));
    QVERIFY(!com.setRtClock(QDateTime::currentDateTime()));
    QVERIFY(!com.getStatus(status));
    QVERIFY(!com.getErrors(errors));
    // getErrors leaves the list empty on a closed port, whereas activeErrors shows a failed
    // exchange on an open port turning it into ZERR_COMM.
    QVERIFY(errors.isEmpty());
    QVERIFY(!com.getErrorLog(entries));
    QVERIFY(!com.getTotals(ZemloEnums::ZTE_SLEEP_TIME, total));
    QVERIFY(!com.pressKey(ZemloEnums::ZKE_KEY1));
    QVERIFY(!com.setScreen(ZemloEnums::ZSE_BRIX));
    QVERIFY(!com.clearErrorLog());
    QVERIFY(log.lines().isEmpty());
    // Gives the board thread time to record any bytes that might still arrive before the journal
    // is checked.
    QTest::qWait(50);
    QVERIFY(board->journal().empty());
}

void TestZemloCom::openFailure()
{
    QTemporaryDir dir;
    ZemloCom com;
    LogCapture log;
    const QString missing = dir.path() + QStringLiteral("/no-such-port");
    QVERIFY(!com.open(simSettings(missing)));
    QVERIFY(!com.isOpen());
    QVERIFY(log.contains(QStringLiteral("ZemloCom Can't open %1, error code DeviceNotFoundError : ").arg(missing)));
    log.clear();
    // The second argument makes the open quiet: the failure is still returned, but no line is
    // logged.
    QVERIFY(!com.open(simSettings(missing), true));
    QVERIFY(log.lines().isEmpty());

    // A failed open keeps the settings of the last good one.
    SimBoard board;
    QVERIFY(openOn(com, board));
    QCOMPARE(com.settings().portName, board.path());
    QVERIFY(log.contains(QStringLiteral("ZemloCom: Opened port ") + board.path()));
    QVERIFY(!com.open(simSettings(missing)));
    QCOMPARE(com.settings().portName, board.path());
    QVERIFY(com.close());
    QVERIFY(log.contains(QStringLiteral("ZemloCom: Close port ")));

    // A line setting the port refuses: logged, and the port stays closed.
    ZEMLO_COM_PORT_STRUCT bad = simSettings(board.path());
    // The open itself succeeds at the OS level; the refusal comes from applying the negative baud
    // rate, which shows up as UnsupportedOperationError.
    bad.baud = -5;
    log.clear();
    QVERIFY(!com.open(bad));
    QVERIFY(!com.isOpen());
    QVERIFY(log.contains(QStringLiteral("ZemloCom Can't open %1, error code UnsupportedOperationError : ")
                             .arg(board.path())));
}

void TestZemloCom::versionsAndQuietProbe()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    LogCapture log;

    ZEMLO_VERSIONS_CLASS v;
    QVERIFY(com.getVersions(v));
    QCOMPARE(v.uiBoard, QStringLiteral("3.12"));
    QCOMPARE(v.ioBoard, QStringLiteral("2.5"));
    QCOMPARE(v.motorBoard, QStringLiteral("1.7"));
    QCOMPARE(v.statusBoard, QStringLiteral("1.0"));
    // Each getVersions call is exactly one exchange, with the one-byte payload 01.
    QCOMPARE(requests(board), QStringList{"01"});
    QVERIFY(log.lines().isEmpty());

    // The port search probes quietly: a silent port logs nothing at all ...
    board->inject(UiFault::NoAnswer);
    // With the quiet flag a missing answer produces no log lines, unlike the identical unquiet
    // call at the end of this test.
    QVERIFY(!com.getVersions(v, true));
    QVERIFY(log.lines().isEmpty());
    // ... a garbled answer only what the deframing has to say.
    board->inject(UiFault::BadCrc);
    QVERIFY(!com.getVersions(v, true));
    QVERIFY(log.contains("deframe failed CRC"));
    QVERIFY(!log.contains("ZemloCom tx/rx"));
    QVERIFY(!log.contains("getVersion failed"));
    QCOMPARE(v.uiBoard, QStringLiteral("3.12")); // untouched by failures

    log.clear();
    board->inject(UiFault::NoAnswer);
    QVERIFY(!com.getVersions(v));
    // The number in parentheses is the length of the answer received, 0 when nothing came back.
    QVERIFY(log.contains("ZemloCom tx/rx invalid response ( 0 ) : "));
    QVERIFY(log.contains("ZemloCom tx/rx failed, error code "));
    QVERIFY(log.contains("ZemloCom getVersion failed"));
}

void TestZemloCom::factoryMode()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    LogCapture log;
    QVERIFY(com.setFactoryMode(true));
    QVERIFY(log.contains("ZemloCom setFactoryMode true"));
    // withBoard runs the lambda on the board's state and returns its result, so the test can read
    // the flag the command set.
    QVERIFY(board->withBoard([](Board& b) { return b.factoryMode; }));
    ZEMLO_STATUS_CLASS status;
    QVERIFY(com.getStatus(status));
    QVERIFY(status.factoryTest);
    QVERIFY(com.setFactoryMode(false));
    QVERIFY(log.contains("ZemloCom setFactoryMode false"));
    // The status read between the two mode changes appears as 0d, so the payload carries the mode
    // as one byte after command 03.
    QCOMPARE(requests(board), (QStringList{"0301", "0d", "0300"}));
    board->inject(UiFault::NoAnswer);
    QVERIFY(!com.setFactoryMode(true));
    QVERIFY(log.contains("ZemloCom setFactoryMode failed"));
}

void TestZemloCom::statusBits_data()
{
    // The rows set every bit of both system bytes and bits 0 to 7 of a barrel byte, and each of
    // the four barrel positions is covered at least once.
    QTest::addColumn<QByteArray>("wire"); // bytes 1 to 6 of the answer
    QTest::newRow("system bits 3F") << hexBytes("3f 00 00000000");
    QTest::newRow("barrel byte 80") << hexBytes("00 00 80000000");
    QTest::newRow("supplies") << hexBytes("00 3f 00000000");
    QTest::newRow("barrel bits 0-3") << hexBytes("01 02 01020408");
    QTest::newRow("barrel bits 4-7") << hexBytes("02 05 10204080");
    // Bits 6 and 7 are set in both system bytes; decoding must drop them, so the expected bytes
    // after masking are 00 00.
    QTest::newRow("unused bits ignored") << hexBytes("c0 c0 00000000");
}

void TestZemloCom::statusBits()
{
    QFETCH(QByteArray, wire);
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    board->withBoard([&](Board& b) {
        // The wire bytes are placed in the board's registers, so the driver has to decode them
        // from a real answer and not from the test's table.
        b.status1 = quint8(wire[0]);
        b.status2 = quint8(wire[1]);
        for (int i = 0; i < 4; ++i)
            b.barrelFlags[i] = quint8(wire[2 + i]);
    });
    ZEMLO_STATUS_CLASS s;
    QVERIFY(com.getStatus(s));
    QCOMPARE(s.compOn.size(), 2);
    QCOMPARE(s.syrupOut.size(), 4);
    QCOMPARE(s.barrels.size(), 4);
    QByteArray expected = wire;
    // For example the row "c0 c0 00000000" masks down to 00 00 00000000, which is what a correct
    // decode packs back.
    expected[0] = char(expected[0] & 0x3F);
    expected[1] = char(expected[1] & 0x3F);
    QCOMPARE(statusBytes(s).toHex(), expected.toHex());
    // Beyond the round trip, two rows also check named fields directly, so a pair of swapped field
    // names in statusBytes could not hide a swapped decode.
    if (QTest::currentDataTag() == QByteArray("system bits 3F")) {
        QVERIFY(s.compOn[0] && s.compOn[1] && s.defrostSuspend && s.defrostActive && s.refrigActive && s.factoryTest);
    } else if (QTest::currentDataTag() == QByteArray("barrel byte 80")) {
        const ZEMLO_BARREL_STATUS_CLASS& b = s.barrels[0];
        QVERIFY(b.refrigPulldown);
        QVERIFY(!(b.prodLow || b.dispensingProd || b.fillEnabled || b.stallRecover || b.motorOn || b.dispensingCo2
                  || b.refrigOn));
    }
}

void TestZemloCom::clock()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    QDateTime dt;
    QVERIFY(com.getRtClock(dt));
    // The board's clock starts at host time, so a fresh read must be within two seconds of now.
    QVERIFY(qAbs(dt.secsTo(QDateTime::currentDateTime())) <= 2);

    QVERIFY(com.setRtClock(QDateTime(QDate(2008, 1, 1), QTime(0, 0, 0))));
    QVERIFY(com.getRtClock(dt));
    QVERIFY(qAbs(dt.secsTo(QDateTime(QDate(2008, 1, 1), QTime(0, 0, 0)))) <= 2);
    // mid(1, 1) selects the set request, the second of the three; its bytes are command 07, then
    // year 08, month 01, day 01 and three zero time fields.
    QCOMPARE(requests(board).mid(1, 1), QStringList{"07080101000000"});

    // A clock the text cannot hold gives an invalid date-time, still true.
    board->withBoard([](Board& b) { b.clockOffset = 300L * 365 * 24 * 3600; });
    // The read still succeeds; only the date-time it gives back is invalid.
    QVERIFY(com.getRtClock(dt));
    QVERIFY(!dt.isValid());

    LogCapture log;
    board->inject(UiFault::NoAnswer);
    QVERIFY(!com.getRtClock(dt));
    QVERIFY(log.contains("ZemloCom getRtClock failed"));
}

void TestZemloCom::clockLimits_data()
{
    QTest::addColumn<QDateTime>("clock");
    // An empty sent column marks a date the driver must refuse, and shown is then the text it
    // logs.
    QTest::addColumn<QString>("sent"); // empty: refused
    QTest::addColumn<QString>("shown");
    QTest::newRow("first day") << QDateTime(QDate(2008, 1, 1), QTime(0, 0)) << "07080101000000" << "";
    // The highest accepted value traced byte by byte: 28 is year 40, 0c month 12, 1f day 31, 17
    // hour 23, 3b minute and second 59.
    QTest::newRow("last second") << QDateTime(QDate(2040, 12, 31), QTime(23, 59, 59)) << "07280c1f173b3b" << "";
    QTest::newRow("2041") << QDateTime(QDate(2041, 1, 1), QTime(0, 0)) << "" << "41-01-01 00:00:00";
    QTest::newRow("2007") << QDateTime(QDate(2007, 12, 31), QTime(23, 59, 59)) << "" << "07-12-31 23:59:59";
    // 2108 shares the two-digit year 08 with the first accepted day, so a range check that looked
    // only at the two digits would send it.
    QTest::newRow("2108 is not 2008") << QDateTime(QDate(2108, 1, 1), QTime(0, 0)) << "" << "08-01-01 00:00:00";
    // An invalid date-time gives empty text after the log prefix.
    QTest::newRow("invalid") << QDateTime() << "" << "";
}

void TestZemloCom::clockLimits()
{
    QFETCH(QDateTime, clock);
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    LogCapture log;
    // The return value must be true exactly when a payload is expected.
    QCOMPARE(com.setRtClock(clock), !sent.isEmpty());
    if (sent.isEmpty()) {
        QVERIFY(log.contains(QStringLiteral("ZemloCom setRtClock invalid date: ") + shown));
        QVERIFY(log.contains("ZemloCom setRtClock failed"));
        // Gives any stray write time to reach the journal before checking it stayed empty.
        QTest::qWait(20);
        QVERIFY(board->journal().empty());
    } else {
        QCOMPARE(requests(board), QStringList{sent});
    }
}

void TestZemloCom::freqVoltAndSensors()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    board->withBoard([](Board& b) {
        b.frequency = 50;
        // 0x01F4 is 500, so the two voltage bytes are read high byte first.
        b.voltage = 0x01F4;
        // Bits 0 and 2 set low validity for compressors 0 and 1; 0x0A below sets bits 1 and 3, the
        // high sides, so compressor i uses bit 2i for low and 2i+1 for high.
        b.sensorValid = 0x05; // both low sides
        b.sensorHigh[0] = 0x1234;
        b.sensorLow[0] = 0xABCD;
        b.sensorHigh[1] = 0xFFFF;
        b.sensorLow[1] = 0x0001;
    });
    ZEMLO_FREQ_VOLT_CLASS fv;
    QVERIFY(com.getFreqVolt(fv));
    QCOMPARE(fv.freq, 50);
    QCOMPARE(fv.volt, 500);

    ZEMLO_COMP_CLASS c;
    QVERIFY(com.getCompressorSensor(c));
    QCOMPARE(c.lowValid, (QVector<bool>{true, true}));
    QCOMPARE(c.highValid, (QVector<bool>{false, false}));
    // 0xFFFF and 0xABCD come back as positive ints, so the 16-bit sensor values are not
    // sign-extended.
    QCOMPARE(c.highValue, (QVector<int>{0x1234, 0xFFFF}));
    QCOMPARE(c.lowValue, (QVector<int>{0xABCD, 0x0001}));
    board->withBoard([](Board& b) { b.sensorValid = 0x0A; });
    QVERIFY(com.getCompressorSensor(c));
    QCOMPARE(c.lowValid, (QVector<bool>{false, false}));
    QCOMPARE(c.highValid, (QVector<bool>{true, true}));
}

void TestZemloCom::stateAndBarrelData()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    board->withBoard([](Board& b) {
        b.sysState = 20;
        const uint8_t states[4] = {0, 12, 11, 4};
        std::copy(states, states + 4, b.barrelState);
        const uint8_t visc[4] = {0, 255, 40, 41};
        std::copy(visc, visc + 4, b.viscosity);
        const int temps[4] = {-30, 0, 225, -2};
        std::copy(temps, temps + 4, b.temperature);
    });
    ZEMLO_STATE_CLASS st;
    QVERIFY(com.getState(st));
    // The raw state code 20 must decode to ZSS_PRE_SLEEP_MODE; barrel codes 0, 12, 11 and 4 decode
    // to the four expected enums.
    QCOMPARE(st.sysState, int(ZemloEnums::ZSS_PRE_SLEEP_MODE));
    QCOMPARE(st.barrelState, (QVector<int>{ZemloEnums::ZBS_OFF, ZemloEnums::ZBS_MOTOR_CAL, ZemloEnums::ZBS_BRIX,
                                           ZemloEnums::ZBS_ERROR}));

    QVector<ZEMLO_BARREL_DATA_CLASS> data;
    QVERIFY(com.getBarrelData(data));
    QCOMPARE(data.size(), 4);
    const int visc[4] = {0, 255, 40, 41};
    // From these pairs the wire byte is the temperature plus 30: -30 is sent as 0, and 255 decodes
    // to 225.
    const int temps[4] = {-30, 0, 225, -2}; // wire bytes 0, 30, 255, 28
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(data[i].viscosity, visc[i]);
        QCOMPARE(data[i].temperature, temps[i]);
    }

    LogCapture log;
    // A count of 2 makes both following exchanges fail, the barrel-data read and the state read.
    board->inject(UiFault::NoAnswer, 2);
    QVector<ZEMLO_BARREL_DATA_CLASS> fresh;
    QVERIFY(!com.getBarrelData(fresh));
    QCOMPARE(fresh.size(), 4); // sized even on failure
    QVERIFY(log.contains("ZemloCom getBarrelData failed"));
    QVERIFY(!com.getState(st));
    QCOMPARE(st.sysState, 20); // a failed read keeps the record
    QVERIFY(log.contains("ZemloCom getState failed"));
}

void TestZemloCom::configAndOptions()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    ZEMLO_CONFIG_CLASS c;
    c.numBarrels = 3;
    c.numCompressors = 1;
    c.compLowSensEn = {true, false};
    c.compHighSensEn = {false, true};
    c.motorType = {ZemloEnums::ZCM_60HZ, ZemloEnums::ZCM_50HZ, ZemloEnums::ZCM_60HZ, ZemloEnums::ZCM_50HZ};
    c.viscositySetPoint = {10, 20, 30, 255};
    QVERIFY(com.setConfig(c));
    // After command 13, the three barrels and one compressor, 09 packs the sensor enables (low[0]
    // at bit 0, high[1] at bit 3), followed by the four motor types and then the set points 0a 14
    // 1e ff.
    QCOMPARE(requests(board).last(), QStringLiteral("13030109010201020a141eff"));
    ZEMLO_CONFIG_CLASS read;
    QVERIFY(com.getConfig(read));
    // Reading back through getConfig must reproduce every field, including the set point 255 at
    // the top of the byte range.
    QVERIFY(read == c);

    ZEMLO_OPTION_CLASS o;
    o.tempFormat = ZemloEnums::ZOTEMP_C;
    o.dateFormat = ZemloEnums::ZOD_EU;
    o.timeFormat = ZemloEnums::ZOTIME_12;
    o.merchLight = ZemloEnums::ZOM_SLEEP;
    o.syrupType = {ZemloEnums::ZOS_FCB_SYRUP, ZemloEnums::ZOS_FCB_DIET, ZemloEnums::ZOS_FUB_SYRUP,
                   ZemloEnums::ZOS_FUB_DIET};
    QVERIFY(com.setOption(o));
    // After command 17 come one byte for each of the four format fields, then one byte per syrup
    // type.
    QCOMPARE(requests(board).last(), QStringLiteral("170101000200010203"));
    ZEMLO_OPTION_CLASS ro;
    QVERIFY(com.getOption(ro));
    QCOMPARE(ro.tempFormat, o.tempFormat);
    QCOMPARE(ro.dateFormat, o.dateFormat);
    QCOMPARE(ro.timeFormat, o.timeFormat);
    QCOMPARE(ro.merchLight, o.merchLight);
    QCOMPARE(ro.syrupType, o.syrupType);

    // Lists shorter than the layout are refused, never read past.
    LogCapture log;
    // Remembered so the test can show that the refused calls below add nothing to the journal.
    const size_t seen = board->journal().size();
    // Three set points for a four-barrel layout are refused before anything is written.
    c.viscositySetPoint.resize(3);
    QVERIFY(!com.setConfig(c));
    QVERIFY(log.contains("ZemloCom setConfig failed"));
    o.syrupType.clear();
    QVERIFY(!com.setOption(o));
    QVERIFY(log.contains("ZemloCom setOption failed"));
    QTest::qWait(20);
    // Neither refused call reached the board.
    QCOMPARE(board->journal().size(), seen);
}

void TestZemloCom::activeErrors()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    // Slots holding FF are filler and are dropped; only codes 3 and 16 come back, in order.
    board->withBoard([](Board& b) { b.activeErrors = {3, 0xFF, 0xFF, 16, 0xFF}; }); // 18 03 FF FF 10 FF
    // Prefilled with an entry so the test shows the list is replaced and not appended to.
    QVector<ZemloEnums::ZEMLO_ERROR_ENUM> errors{ZemloEnums::ZERR_CO2_OUT};
    QVERIFY(com.getErrors(errors));
    QCOMPARE(errors, (QVector<ZemloEnums::ZEMLO_ERROR_ENUM>{ZemloEnums::ZERR_HOT_GAS_BARREL_4, ZemloEnums::ZERR_TCO_OPEN}));

    LogCapture log;
    board->inject(UiFault::NoAnswer);
    QVERIFY(!com.getErrors(errors));
    // On a failed exchange the list becomes the single ZERR_COMM entry, so callers see a
    // communication error in place of a stale list.
    QCOMPARE(errors, QVector<ZemloEnums::ZEMLO_ERROR_ENUM>{ZemloEnums::ZERR_COMM});
    QVERIFY(log.contains("ZemloCom getError failed"));

    board->withBoard([](Board& b) { b.activeErrors.clear(); });
    // A board with no active errors gives success with an empty list.
    QVERIFY(com.getErrors(errors));
    QVERIFY(errors.isEmpty());
}

void TestZemloCom::totals()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    board->withBoard([](Board& b) {
        for (int i = 0; i < zsim::kTotals; ++i)
            b.totals[i] = uint32_t(i) * 0x01010101u + 0x00FF0000u;
        b.totals[5] = 66051; // 22 05 00 01 02 03
    });
    // Every total is read in turn, one request each, which places the request for index i at
    // journal position i.
    for (int i = 0; i < ZemloEnums::ZTE_COUNT; ++i) {
        quint32 value = 0;
        QVERIFY(com.getTotals(ZemloEnums::ZEMLO_TOTALS_ENUM(i), value));
        QCOMPARE(value, i == 5 ? 66051u : quint32(i) * 0x01010101u + 0x00FF0000u);
    }
    // The 28th request asks for index 27, sent as 1b after command 23, so the index byte is the
    // enum value itself.
    QCOMPARE(requests(board).at(27), QStringLiteral("231b"));

    LogCapture log;
    const size_t seen = board->journal().size();
    quint32 value = 7;
    // ZTE_COUNT and -1 lie outside the table and are refused without a request; value keeps its 7.
    QVERIFY(!com.getTotals(ZemloEnums::ZTE_COUNT, value));
    QVERIFY(!com.getTotals(ZemloEnums::ZEMLO_TOTALS_ENUM(-1), value));
    QVERIFY(log.contains("ZemloCom getTotals failed"));
    QCOMPARE(value, 7u);
    QTest::qWait(20);
    QCOMPARE(board->journal().size(), seen);
}

void TestZemloCom::debugCommand()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    ZEMLO_COMMAND_STRUCT cmd;
    cmd.flag0 = 1;
    cmd.flagsA = {false, true};
    // Twenty flags fill the layout exactly: six in byte 1, eight in byte 2, six in byte 3.
    cmd.flagsB.resize(20);
    for (int i = 0; i < 20; ++i)
        cmd.flagsB[i] = i % 3 == 0; // 0, 3, 6, 9, 12, 15, 18
    QVERIFY(com.sendDebugCommand(cmd));
    // byte 1: flag0, flagsA[0], flagsB[0..5] at bits 2-7 -> bits 0, 2, 5
    // byte 2: flagsB[6..13] -> bits 0, 3, 6
    // byte 3: flagsB[14..19] at bits 0-5 -> bits 1, 4; flagsA[1] at bit 6
    QCOMPARE(requests(board), QStringList{"1f25495200"});

    LogCapture log;
    // With one flag too few the command is refused and logged, never padded.
    cmd.flagsB.resize(19);
    QVERIFY(!com.sendDebugCommand(cmd));
    QVERIFY(log.contains("ZemloCom sendDebugCommand failed"));
}

// The barrel functions are key sequences on the board's own menu.
void TestZemloCom::keySequencesChangeBarrels()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    LogCapture log;

    // Barrel 3 off: redraw, barrel-status screen, down twice, key 2, read back.
    QVERIFY(com.refreshScreen());
    QVERIFY(com.setScreen(ZemloEnums::ZSE_BARREL_STATUS));
    QVERIFY(com.pressKey(ZemloEnums::ZKE_DOWN));
    QVERIFY(com.pressKey(ZemloEnums::ZKE_DOWN));
    QVERIFY(com.pressKey(ZemloEnums::ZKE_KEY2));
    ZEMLO_STATE_CLASS st;
    QVERIFY(com.getState(st));
    QCOMPARE(st.barrelState, (QVector<int>{ZemloEnums::ZBS_COOL, ZemloEnums::ZBS_COOL, ZemloEnums::ZBS_OFF,
                                           ZemloEnums::ZBS_COOL}));
    // Each pressKey sends a press (29 00 with a key byte) followed by its release 29 00 00; here
    // 0002 is the down key, 0080 key 2, then 0f reads the state.
    QCOMPARE(requests(board), (QStringList{"27", "2502", "290002", "290000", "290002", "290000", "290080",
                                           "290000", "0f"}));
    // Every key-level call is logged with its argument's enum name, so the log records the
    // sequence a maintainer would need to replay.
    QVERIFY(log.contains("ZemloCom::refreshScreen"));
    QVERIFY(log.contains("ZemloCom::setScreen ZemloEnums::ZSE_BARREL_STATUS"));
    QVERIFY(log.contains("ZemloCom::pressKey: ZemloEnums::ZKE_DOWN"));

    // Spin barrel 1 on the maintenance screen.
    QVERIFY(com.setScreen(ZemloEnums::ZSE_BARREL_MAINTENANCE));
    QVERIFY(com.pressKey(ZemloEnums::ZKE_KEY4));
    QVERIFY(com.getState(st));
    QCOMPARE(st.barrelState[0], int(ZemloEnums::ZBS_SPIN));

    // Cleared so the final comparison shows only the two requests of a single press.
    board->clearJournal();
    QVERIFY(com.pressKey(ZemloEnums::ZKE_SECURITY_OVERRIDE));
    // The security override key is sent in the second byte, 01, unlike the other keys in this
    // test.
    QCOMPARE(requests(board), (QStringList{"290110", "290000"}));
}

void TestZemloCom::releaseFollowsFailedPress()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    LogCapture log;
    QVERIFY(com.setScreen(ZemloEnums::ZSE_BARREL_STATUS));
    board->clearJournal();

    // The press gets no answer; the release is sent and decides.
    board->inject(UiFault::NoAnswer);
    // The press fails but the release is answered, so the call returns true and only one failure
    // is logged.
    QVERIFY(com.pressKey(ZemloEnums::ZKE_KEY3));
    QCOMPARE(requests(board), (QStringList{"290040", "290000"}));
    QCOMPARE(log.lines().filter("ZemloCom pressKey failed").size(), 1);

    // A press answered without its end byte leaves a partial frame behind;
    // it must not spoil the release's answer.
    board->inject(UiFault::NoEnd);
    // The release must still succeed even though the incomplete frame from the press answer is
    // still arriving on the line.
    QVERIFY(com.pressKey(ZemloEnums::ZKE_KEY2));

    log.clear();
    // With both exchanges failing the call returns false and logs one failure for each.
    board->inject(UiFault::NoAnswer, 2);
    QVERIFY(!com.pressKey(ZemloEnums::ZKE_KEY2));
    QCOMPARE(log.lines().filter("ZemloCom pressKey failed").size(), 2);
}

void TestZemloCom::errorLogIncremental()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    const std::time_t t0 = epoch("2024-03-01T10:00:00");
    board->withBoard([&](Board& b) {
        // Entry 2 (error 16) has clear time 0, which the driver reports as a null clearTime.
        b.addLogEntry(3, t0, t0 + 30);
        b.addLogEntry(16, t0 + 60, 0);
        b.addLogEntry(47, t0 + 120, t0 + 150);
    });
    LogCapture log;
    QVector<ZEMLO_ERROR_CLASS> entries;
    QVERIFY(com.getErrorLog(entries));
    // Indexes 1 to 3 hold entries and 1b04 gets an empty slot, which ends the walk; three entries
    // need four requests.
    QCOMPARE(requests(board), (QStringList{"1b01", "1b02", "1b03", "1b04"}));
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].error, ZemloEnums::ZERR_HOT_GAS_BARREL_4);
    QCOMPARE(entries[0].setTime, QDateTime::fromSecsSinceEpoch(t0));
    QCOMPARE(entries[0].clearTime, QDateTime::fromSecsSinceEpoch(t0 + 30));
    QCOMPARE(entries[1].error, ZemloEnums::ZERR_TCO_OPEN);
    QVERIFY(entries[1].clearTime.isNull()); // not cleared
    QCOMPARE(entries[2].error, ZemloEnums::ZERR_H2O_OUT);
    // The uncleared entry at index 2 is what the driver remembers to re-read on later calls.
    QVERIFY(log.contains("ZemloCom::getErrorLog APPEND 2 = ZemloEnums::ZERR_TCO_OPEN : "));

    // A later read starts after the newest known entry, then reads the
    // uncleared index 2 again.
    board->withBoard([&](Board& b) { b.addLogEntry(48, t0 + 180, 0); });
    board->clearJournal();
    QVERIFY(com.getErrorLog(entries));
    // The walk resumes at 4, the slot that was empty, reads the new entry there, stops at the
    // empty 5, then re-reads index 2 because it had no clear time.
    QCOMPARE(requests(board), (QStringList{"1b04", "1b05", "1b02"}));
    // The result holds only what was read this time, the new entry and the re-read one, not the
    // three from before.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].error, ZemloEnums::ZERR_CO2_OUT);
    QCOMPARE(entries[1].error, ZemloEnums::ZERR_TCO_OPEN);

    // A failed exchange ends the read with false.
    board->inject(UiFault::NoAnswer);
    // The earlier entries are not returned as a success when the exchange fails.
    QVERIFY(!com.getErrorLog(entries));
    QVERIFY(log.contains("ZemloCom getErrorLog failed"));
}

// A full ring: the first read stops after 50 requests; new entries wrap to
// index 1; once the walk meets an older entry only the uncleared are re-read.
void TestZemloCom::errorLogCapWrapAndUncleared()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    const std::time_t t0 = epoch("2024-03-01T10:00:00");
    board->withBoard([&](Board& b) {
        // Fifty entries fill the ring; entry 10 is the only one without a clear time.
        for (int i = 1; i <= 50; ++i)
            b.addLogEntry(uint8_t(i % 61), t0 + 60 * i, i == 10 ? 0 : t0 + 60 * i + 5);
    });
    QVector<ZEMLO_ERROR_CLASS> entries;
    QVERIFY(com.getErrorLog(entries));
    QCOMPARE(entries.size(), 50);
    // The walk stops at the cap of 50 requests, so no terminating empty read is sent.
    QCOMPARE(int(board->journal().size()), 50);

    board->withBoard([&](Board& b) {
        b.addLogEntry(47, t0 + 6000, t0 + 6005); // index 1
        b.addLogEntry(48, t0 + 6060, t0 + 6065); // index 2
    });
    board->clearJournal();
    QVERIFY(com.getErrorLog(entries));
    // New entries at 1 and 2 are read, 3 holds an entry older than the newest known so the walk
    // stops there, and then the uncleared index 10 is re-read.
    QCOMPARE(requests(board), (QStringList{"1b01", "1b02", "1b03", "1b0a"}));
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].error, ZemloEnums::ZERR_H2O_OUT);
    QCOMPARE(entries[1].error, ZemloEnums::ZERR_CO2_OUT);
    QCOMPARE(entries[2].error, ZemloEnums::ZERR_MTR_CTL_FAIL_BARREL_3); // the uncleared index 10
    QVERIFY(entries[2].clearTime.isNull());

    // Cleared on the board meanwhile: the next read sees the clear time, and
    // the one after has nothing left to follow.
    board->withBoard([&](Board& b) { b.log[9].cleared = t0 + 7000; });
    board->clearJournal();
    QVERIFY(com.getErrorLog(entries));
    // The walk resumes after index 2, meets the older entry at 3 and stops, then re-reads 10.
    QCOMPARE(requests(board), (QStringList{"1b03", "1b0a"}));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].clearTime, QDateTime::fromSecsSinceEpoch(t0 + 7000));
    board->clearJournal();
    QVERIFY(com.getErrorLog(entries));
    // With its clear time received, index 10 is no longer followed, leaving only the one stopping
    // read.
    QCOMPARE(requests(board), QStringList{"1b03"});
    QVERIFY(entries.isEmpty());
}

// The read position belongs to a connection: after a reconnect, or on
// another board, the read starts over instead of skipping entries.
void TestZemloCom::errorLogRestartsOnNewConnection()
{
    const std::time_t t0 = epoch("2024-03-01T10:00:00");
    SimBoard first;
    ZemloCom com;
    QVERIFY(openOn(com, first));
    first->withBoard([&](Board& b) {
        for (int i = 0; i < 3; ++i)
            b.addLogEntry(uint8_t(i), t0 + 60 * i, t0 + 60 * i + 1);
    });
    QVector<ZEMLO_ERROR_CLASS> entries;
    QVERIFY(com.getErrorLog(entries));
    QCOMPARE(entries.size(), 3);

    // Opening again starts a new connection, and the remembered position is dropped along with it.
    QVERIFY(openOn(com, first)); // reconnect
    first->clearJournal();
    QVERIFY(com.getErrorLog(entries));
    // The walk starts from index 1 again and ends at the empty slot 4, returning all three entries
    // a second time.
    QCOMPARE(requests(first), (QStringList{"1b01", "1b02", "1b03", "1b04"}));
    QCOMPARE(entries.size(), 3);

    // A swapped board with an older log: all of it is read.
    SimBoard second;
    second->withBoard([&](Board& b) {
        b.addLogEntry(13, t0 - 7200, 0);
        b.addLogEntry(14, t0 - 3600, 0);
    });
    QVERIFY(openOn(com, second));
    QVERIFY(com.getErrorLog(entries));
    // The second board's entries are older than anything seen on the first, yet both are read,
    // because opening a new connection reset the position; 1b03 finds an empty slot.
    QCOMPARE(requests(second), (QStringList{"1b01", "1b02", "1b03"}));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].error, ZemloEnums::ZERR_HIGH_VOLTAGE);
}

void TestZemloCom::faults_data()
{
    // For Delay and Slow the value is a time in milliseconds, as the rows below use it; rows whose
    // fault takes no value pass -1.
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<int>("windowMs"); // longest the transaction may take

    // maxRxWait is 300 ms; an answer without end byte may take two waits.
    const QString failed = QStringLiteral("ZemloCom tx/rx failed, error code ");
    QTest::newRow("no answer") << int(UiFault::NoAnswer) << -1 << false
                               << QStringList{"ZemloCom tx/rx invalid response ( 0 ) : ", failed,
                                              "ZemloCom getVersion failed"}
                               << 300;
    QTest::newRow("bad CRC") << int(UiFault::BadCrc) << -1 << false
                             << QStringList{"deframe failed CRC (expected ", failed} << 300;
    QTest::newRow("one byte more") << int(UiFault::Long) << -1 << false
                                   << QStringList{"ZemloCom tx/rx invalid response ( 10 ) : 00030c02050107010000",
                                                  failed}
                                   << 300;
    QTest::newRow("one byte less") << int(UiFault::Short) << -1 << false
                                   << QStringList{"ZemloCom tx/rx invalid response ( 8 ) : 00030c0205010701", failed}
                                   << 300;
    QTest::newRow("wrong response code") << int(UiFault::WrongCode) << -1 << false
                                         << QStringList{"ZemloCom tx/rx invalid response ( 9 ) : 01030c", failed}
                                         << 300;
    QTest::newRow("echoed header") << int(UiFault::Echo) << -1 << false
                                   << QStringList{"deframe invalid address: c001405555", failed} << 300;
    // A frame with no end byte makes the driver wait a second time for it, so this row allows 600
    // ms.
    QTest::newRow("missing end byte") << int(UiFault::NoEnd) << -1 << false
                                      << QStringList{"deframe missing EOF: c055550140", failed} << 600;
    // A 500 ms delay exceeds the 300 ms wait, so nothing is received and the length shown is 0.
    QTest::newRow("answer too late") << int(UiFault::Delay) << 500 << false
                                     << QStringList{"ZemloCom tx/rx invalid response ( 0 ) : ", failed} << 300;
    // With 40 ms between bytes the frame cannot finish within the wait, which ends the same way as
    // a missing end byte.
    QTest::newRow("bytes too slow") << int(UiFault::Slow) << 40 << false
                                    << QStringList{"deframe missing EOF: c055550140", failed} << 600;
    // These success rows stay inside the 300 ms window, and noise ahead of the frame, a second
    // frame, or an old answer left on the line must all be tolerated.
    QTest::newRow("late but in time") << int(UiFault::Delay) << 150 << true << QStringList() << 300;
    QTest::newRow("slow but in time") << int(UiFault::Slow) << 10 << true << QStringList() << 300;
    QTest::newRow("noise before the frame") << int(UiFault::Noise) << 20 << true << QStringList() << 300;
    QTest::newRow("two frames") << int(UiFault::TwoFrames) << -1 << true << QStringList() << 300;
    QTest::newRow("stale answer in the line") << int(UiFault::Stale) << -1 << true << QStringList() << 300;
}

void TestZemloCom::faults()
{
    QFETCH(int, fault);
    QFETCH(int, value);
    QFETCH(bool, ok);
    QFETCH(QStringList, logged);
    QFETCH(int, windowMs);

    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board, 300));
    ZEMLO_VERSIONS_CLASS v;
    // A good exchange first, so any later failure comes from the injected fault alone.
    QVERIFY(com.getVersions(v));

    board->inject(UiFault(fault), 1, value);
    // The stale answer has to already be sitting on the line before the real request is sent.
    if (UiFault(fault) == UiFault::Stale)
        QTest::qWait(50); // let the old answer reach the line first
    LogCapture log;
    // Reset so that a success must decode a fresh answer, not leave the old values in place.
    v = ZEMLO_VERSIONS_CLASS();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(com.getVersions(v), ok);
    const qint64 took = timer.elapsed();
    // 400 ms of slack on top of the window covers scheduling delays on a loaded machine.
    QVERIFY2(took <= windowMs + 400, qPrintable(QStringLiteral("took %1 ms").arg(took)));
    for (const QString& line : logged)
        QVERIFY2(log.contains(line), qPrintable(line));
    if (ok) {
        QCOMPARE(v.uiBoard, QStringLiteral("3.12"));
        // A successful exchange writes no ZemloCom lines even after a tolerated fault.
        QVERIFY(!log.contains("ZemloCom"));
    }

    // Whatever the fault left in the line, the next transaction works once
    // the faulty answer is over.
    QTest::qWait(UiFault(fault) == UiFault::Slow ? 20 * value : qMax(value, 50));
    v = ZEMLO_VERSIONS_CLASS();
    QVERIFY(com.getVersions(v));
    QCOMPARE(v.uiBoard, QStringLiteral("3.12"));
    // The board recorded the last request without any fault, so the success was not a leftover
    // from the faulty answer.
    QVERIFY(board->journal().back().fault.empty());
}

void TestZemloCom::unplugAndReconnect()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board));
    LogCapture log;
    board->inject(UiFault::Unplug);
    ZEMLO_VERSIONS_CLASS v;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!com.getVersions(v));
    // A vanished device makes the call fail quickly, well under the 1000 ms a full wait would take
    // plus the spacing.
    QVERIFY(timer.elapsed() < 800);
    QVERIFY(log.contains("ZemloCom tx/rx failed, error code "));
    // The simulator removes the port's path to imitate an adapter being pulled out.
    QVERIFY(!QFileInfo::exists(board.path()));
    QVERIFY(!com.getVersions(v)); // the adapter is gone

    // Replugging brings the path back, but the driver still has to be opened again before it can
    // talk.
    QVERIFY(board->plug(PortId::Ui));
    QVERIFY(QFileInfo::exists(board.path()));
    QVERIFY(openOn(com, board));
    QVERIFY(com.getVersions(v));
    QCOMPARE(v.uiBoard, QStringLiteral("3.12"));
}

// One transaction holds the port; another that cannot get it within the
// window fails without writing.
void TestZemloCom::busyPortFailsWithoutWriting()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(openOn(com, board, 300));
    // Bytes 280 ms apart keep the first transaction reading for two waits.
    board->inject(UiFault::Slow, 1, 280);
    LogCapture log;
    bool firstOk = true;
    QThread* first = QThread::create([&] {
        ZEMLO_VERSIONS_CLASS v;
        firstOk = com.getVersions(v);
    });
    first->start();
    // The first transaction has written its request and so holds the port before the second call
    // starts.
    QVERIFY(board->waitForRequests(1, 2000));
    QElapsedTimer timer;
    timer.start();
    ZEMLO_STATE_CLASS st;
    QVERIFY(!com.getState(st));
    // The second call waits about the 300 ms window for the port before giving up, not failing at
    // once.
    QVERIFY(timer.elapsed() >= 250);
    QVERIFY(log.contains("ZemloCom tx/rx failed, error code TimeoutError : port busy"));
    QVERIFY(first->wait(3000));
    // QThread::create gives the caller ownership, and the delete comes only after wait returned
    // true.
    delete first;
    QVERIFY(!firstOk);
    // Only the first transaction's request reached the board; the busy call never wrote.
    QCOMPARE(requests(board), QStringList{"01"});
}

// The real timing: 700 ms between transmissions (the first one after start
// too) and 500 ms before the key release, measured at the board.
void TestZemloCom::spacingAndKeyRelease()
{
    SimBoard board;
    ZemloCom com;
    // Only the port name is set, so the struct's defaults apply, and the next two checks pin those
    // defaults.
    ZEMLO_COM_PORT_STRUCT settings;
    settings.portName = board.path();
    QVERIFY(com.open(settings));
    QCOMPARE(settings.minTxInterval, 700);
    QCOMPARE(settings.maxRxWait, 1000);
    // Taken right after open, so the first request's gap shows the spacing also applies from open
    // to the first transmission.
    const auto opened = zsim::Clock::now();

    ZEMLO_VERSIONS_CLASS v;
    QVERIFY(com.getVersions(v));
    ZEMLO_STATE_CLASS st;
    QVERIFY(com.getState(st));
    QVERIFY(com.pressKey(ZemloEnums::ZKE_UP));

    const std::vector<zsim::Request> j = board->journal();
    QCOMPARE(int(j.size()), 4);
    const double first = msBetween(opened, j[0].first);
    // Gaps run from the end of one request to the start of the next, as the board stamps them.
    const double second = msBetween(j[0].last, j[1].first);
    const double press = msBetween(j[1].last, j[2].first);
    // The release follows its own press, so this gap measures the key-hold time and not the
    // general spacing.
    const double release = msBetween(j[2].last, j[3].first);
    qDebug("spacing at the board: first %.1f, then %.1f, press %.1f, release %.1f ms", first, second, press, release);
    // The board stamps a request when its thread reads it, a little after
    // the driver's write; on a loaded machine that delay varies.
    const double slack = 30;
    QVERIFY(first >= 700 - slack);
    QVERIFY(second >= 700 - slack);
    QVERIFY(press >= 700 - slack);
    // These bounds hold on a loaded 2-core machine: the driver sleeps to a
    // monotonic deadline in a thread that does nothing else, so load adds only
    // its wake-up latency (milliseconds), far inside the 170 ms between the
    // release's 500 ms and the 700 ms spacing.
    QVERIFY(release >= 500 - slack);
    // The upper bound shows the release uses its own 500 ms delay and is not held back to the 700
    // ms spacing.
    QVERIFY(release < 700 - slack);
}

QTEST_GUILESS_MAIN(TestZemloCom)
#include "tst_zemlocom.moc"
