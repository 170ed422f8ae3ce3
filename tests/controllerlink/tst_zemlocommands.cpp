// The payloads of the UI-port commands as tables of bytes: each request
// built from its arguments, and each answer decoded into its record.

#include "zemlocodec.h"

#include <QtTest>

using namespace ZemloCodec;
using E = ZemloEnums;

namespace {

QByteArray hexBytes(const char* text)
{
    // Removing the spaces lets the tables below be written one byte at a time, as "07 18 02".
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// One '0' or '1' per flag, in list order, so bit layouts can be compared as short strings.
QString flags(const QVector<bool>& list)
{
    QString s;
    for (bool b : list)
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

QString ints(const QVector<int>& list)
{
    QStringList s;
    for (int v : list)
        s << QString::number(v);
    return s.join(QLatin1Char(','));
}

QString text(const QDateTime& t)
{
    // Three different outcomes: an ISO string for a valid time, "null" for a default QDateTime and
    // "invalid" for any other bad one.
    return t.isValid() ? t.toString(Qt::ISODate) : (t.isNull() ? QStringLiteral("null") : QStringLiteral("invalid"));
}

// The decoded record of an answer, as one line of text.
QString decode(const QString& kind, const QByteArray& r)
{
    if (kind == QLatin1String("versions")) {
        const ZEMLO_VERSIONS_CLASS v = versions(r);
        return QStringList{v.uiBoard, v.ioBoard, v.motorBoard, v.statusBoard}.join(QLatin1Char(' '));
    }
    if (kind == QLatin1String("rtClock"))
        return text(rtClock(r));
    if (kind == QLatin1String("freqVolt")) {
        const ZEMLO_FREQ_VOLT_CLASS f = freqVolt(r);
        return QStringLiteral("%1 Hz %2 V").arg(f.freq).arg(f.volt);
    }
    if (kind == QLatin1String("compressorSensor")) {
        const ZEMLO_COMP_CLASS c = compressorSensor(r);
        return QStringLiteral("low %1 %2 high %3 %4")
            .arg(flags(c.lowValid), ints(c.lowValue), flags(c.highValid), ints(c.highValue));
    }
    if (kind == QLatin1String("status")) {
        const ZEMLO_STATUS_CLASS s = status(r);
        QString barrels;
        for (const ZEMLO_BARREL_STATUS_CLASS& b : s.barrels) {
            barrels += QLatin1Char(' ') + flags({b.prodLow, b.dispensingProd, b.fillEnabled, b.stallRecover,
                                                b.motorOn, b.dispensingCo2, b.refrigOn, b.refrigPulldown});
        }
        return QStringLiteral("comp %1 sys %2 out %3 syrup %4 barrels%5")
            .arg(flags(s.compOn),
                 flags({s.defrostSuspend, s.defrostActive, s.refrigActive, s.factoryTest}),
                 flags({s.h2Out, s.co2Out}), flags(s.syrupOut), barrels);
    }
    if (kind == QLatin1String("state")) {
        const ZEMLO_STATE_CLASS s = state(r);
        return QStringLiteral("%1 / %2").arg(s.sysState).arg(ints(s.barrelState));
    }
    if (kind == QLatin1String("config")) {
        const ZEMLO_CONFIG_CLASS c = config(r);
        return QStringLiteral("%1 barrels %2 comp low %3 high %4 motor %5 visc %6")
            .arg(c.numBarrels)
            .arg(c.numCompressors)
            .arg(flags(c.compLowSensEn), flags(c.compHighSensEn), ints(c.motorType), ints(c.viscositySetPoint));
    }
    if (kind == QLatin1String("option")) {
        const ZEMLO_OPTION_CLASS o = option(r);
        return QStringLiteral("%1 %2 %3 %4 syrup %5")
            .arg(o.tempFormat)
            .arg(o.dateFormat)
            .arg(o.timeFormat)
            .arg(o.merchLight)
            .arg(ints(o.syrupType));
    }
    if (kind == QLatin1String("errors")) {
        QVector<int> codes;
        for (E::ZEMLO_ERROR_ENUM e : errors(r))
            codes << int(e);
        return ints(codes);
    }
    if (kind == QLatin1String("errorLogEntry")) {
        ZEMLO_ERROR_CLASS e;
        // errorLogEntry returns false at the end of the log, written here as "end".
        if (!errorLogEntry(r, e))
            return QStringLiteral("end");
        return QStringLiteral("%1 set %2 clear %3").arg(int(e.error)).arg(text(e.setTime), text(e.clearTime));
    }
    if (kind == QLatin1String("barrelData")) {
        QStringList s;
        for (const ZEMLO_BARREL_DATA_CLASS& b : barrelData(r))
            s << QStringLiteral("%1/%2").arg(b.viscosity).arg(b.temperature);
        return s.join(QLatin1Char(' '));
    }
    if (kind == QLatin1String("total"))
        return QString::number(total(r));
    return QStringLiteral("no such kind");
}

// motorType 0x1FF does not fit in a byte: the config request carries only ff for it.
ZEMLO_CONFIG_CLASS sampleConfig()
{
    ZEMLO_CONFIG_CLASS c;
    c.numBarrels = 4;
    c.numCompressors = 2;
    c.compLowSensEn = {true, false};
    c.compHighSensEn = {false, true};
    c.motorType = {1, 2, 3, 0x1FF};
    c.viscositySetPoint = {10, 20, 30, 40};
    return c;
}

ZEMLO_OPTION_CLASS sampleOption()
{
    ZEMLO_OPTION_CLASS o;
    o.tempFormat = 1;
    o.dateFormat = 2;
    o.timeFormat = 0;
    o.merchLight = 1;
    o.syrupType = {0, 1, 2, 3};
    return o;
}

// flagsB always has 20 entries, and onB gives the indices set true; flagsA keeps the length passed
// in, so a short list can be tried.
ZEMLO_COMMAND_STRUCT debugCommand(int flag0, QVector<bool> a, QVector<int> onB)
{
    ZEMLO_COMMAND_STRUCT c;
    c.flag0 = flag0;
    c.flagsA = a;
    c.flagsB = QVector<bool>(20, false);
    for (int i : onB)
        c.flagsB[i] = true;
    return c;
}

// A local time without zone, the form the clock bytes are read and written in.
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class TestZemloCommands : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("getVersions") << request(kGetVersions) << hexBytes("01");
        QTest::newRow("getStatus") << request(kGetStatus) << hexBytes("0d");
        QTest::newRow("refreshScreen") << request(kRefreshScreen) << hexBytes("27");
        QTest::newRow("factory mode on") << factoryModeRequest(true) << hexBytes("03 01");
        QTest::newRow("factory mode off") << factoryModeRequest(false) << hexBytes("03 00");
        // One byte per field, year minus 2000: 2024 gives 0x18, then 02, 0x1d for day 29, 0x17 for
        // hour 23, 0x3b for 59 and 0x3a for 58.
        QTest::newRow("clock") << rtClockRequest(local(2024, 2, 29, 23, 59, 58)) << hexBytes("07 18 02 1d 17 3b 3a");
        QTest::newRow("clock first year") << rtClockRequest(local(2008, 1, 1, 0, 0, 0)) << hexBytes("07 08 01 01 00 00 00");
        QTest::newRow("clock last year") << rtClockRequest(local(2040, 12, 31, 0, 0, 0)) << hexBytes("07 28 0c 1f 00 00 00");
        // An empty request means refusal: years before 2008 or after 2040 are refused, as is an
        // invalid time.
        QTest::newRow("clock before 2008") << rtClockRequest(local(2007, 12, 31, 23, 59, 59)) << QByteArray();
        QTest::newRow("clock 2108") << rtClockRequest(local(2108, 1, 1, 0, 0, 0)) << QByteArray();
        QTest::newRow("clock invalid") << rtClockRequest(QDateTime()) << QByteArray();
        // Counts come first, then one byte 09 for the four sensor flags, then the motor types with
        // 0x1FF cut to ff, then the viscosity set points 10, 20, 30 and 40 as 0a 14 1e 28.
        QTest::newRow("config") << configRequest(sampleConfig()) << hexBytes("13 04 02 09 01 02 03 ff 0a 14 1e 28");
        ZEMLO_CONFIG_CLASS shortConfig = sampleConfig();
        shortConfig.motorType.removeLast();
        // With one motor type missing the whole request is refused.
        QTest::newRow("config incomplete") << configRequest(shortConfig) << QByteArray();
        QTest::newRow("config empty") << configRequest(ZEMLO_CONFIG_CLASS()) << QByteArray();
        QTest::newRow("option") << optionRequest(sampleOption()) << hexBytes("17 01 02 00 01 00 01 02 03");
        QTest::newRow("option incomplete") << optionRequest(ZEMLO_OPTION_CLASS()) << QByteArray();
        QTest::newRow("debug all clear") << debugRequest(debugCommand(0, {false, false}, {})) << hexBytes("1f 00 00 00 00");
        // The expected bytes fix the packing of flag0, flagsA and the 20 flagsB bits into four
        // bytes.
        QTest::newRow("debug bits") << debugRequest(debugCommand(1, {true, true}, {0, 5, 6, 13, 14, 19}))
                                    << hexBytes("1f 87 81 61 00");
        // A flagsA list with only one entry makes the request be refused.
        QTest::newRow("debug incomplete") << debugRequest(debugCommand(1, {true}, {})) << QByteArray();
        // The log slot index is a single byte: 50 is 0x32.
        QTest::newRow("error log index") << errorLogRequest(50) << hexBytes("1b 32");
        QTest::newRow("totals first") << totalsRequest(E::ZTE_POWER_ON_TIME) << hexBytes("23 00");
        // The last valid totals index is ZTE_COUNT - 1, sent as one byte after 0x23.
        QTest::newRow("totals last") << totalsRequest(E::ZEMLO_TOTALS_ENUM(E::ZTE_COUNT - 1))
                                     << QByteArray::fromHex("23") + QByteArray(1, char(E::ZTE_COUNT - 1));
        QTest::newRow("totals out of range") << totalsRequest(E::ZTE_COUNT) << QByteArray();
        QTest::newRow("totals negative") << totalsRequest(E::ZEMLO_TOTALS_ENUM(-1)) << QByteArray();
        QTest::newRow("screen") << screenRequest(E::ZEMLO_SCREEN_ENUM(0x12)) << hexBytes("25 12");
        // The key is sent as two bytes, high byte first: 0x0102 gives 01 02, and ZKE_NO_KEY gives
        // the release 00 00.
        QTest::newRow("key") << keyRequest(E::ZEMLO_KEY_ENUM(0x0102)) << hexBytes("29 01 02");
        QTest::newRow("key release") << keyRequest(E::ZKE_NO_KEY) << hexBytes("29 00 00");
    }

    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, expected);
        QCOMPARE(request.toHex(' '), expected.toHex(' '));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");

        // After the answer code come four major/minor byte pairs: 0a 00 gives "10.0".
        QTest::newRow("versions") << "versions" << hexBytes("00 01 02 0a 00 ff ff 00 09") << "1.2 10.0 255.255 0.9";
        // The answer carries one extra byte after the six clock bytes, and it does not change the
        // result.
        QTest::newRow("clock") << "rtClock" << hexBytes("04 18 02 1d 17 3b 3a") + QByteArray(1, 0)
                               << "2024-02-29T23:59:58";
        // Month byte 0x0d (13) is out of range, so the decoded time is null.
        QTest::newRow("clock out of range") << "rtClock" << hexBytes("04 18 0d 01 00 00 00 00") << "null";
        // The frequency is one byte and the voltage two, high byte first: 3c gives 60 and 01 04
        // gives 260.
        QTest::newRow("freq and volt") << "freqVolt" << hexBytes("08 3c 01 04") << "60 Hz 260 V";
        QTest::newRow("freq and volt high") << "freqVolt" << hexBytes("08 ff ff ff") << "255 Hz 65535 V";
        // The values are 16-bit, high byte first, in the order high, low, high, low: 01 02 gives
        // high 258 and 80 00 gives low 32768. Flag byte 05 sets both low flags and 0a both high
        // ones.
        QTest::newRow("sensors") << "compressorSensor" << hexBytes("0a 05 01 02 00 03 ff fe 80 00")
                                 << "low 11 3,32768 high 00 258,65534";
        QTest::newRow("sensors high valid") << "compressorSensor" << hexBytes("0a 0a 00 00 00 00 00 00 00 00")
                                            << "low 00 0,0 high 11 0,0";
        QTest::newRow("status clear") << "status" << hexBytes("0c 00 00 00 00 00 00")
                                      << "comp 00 sys 0000 out 00 syrup 0000 barrels 00000000 00000000 00000000 00000000";
        // The same bytes as readsTheBoard's status1, status2 and fourth-barrel flags, so both
        // tests check one bit layout.
        QTest::newRow("status bits") << "status" << hexBytes("0c 3d 29 01 80 40 fe")
                                     << "comp 10 sys 1111 out 10 syrup 0101 barrels 10000000 00000001 00000010 01111111";
        QTest::newRow("state") << "state" << hexBytes("0e 14 08 0c 00 ff") << "20 / 8,12,0,255";
        // getConfig answers under 0x10 with the same payload layout that setConfig sends under
        // 0x13.
        QTest::newRow("config") << "config" << hexBytes("10 04 02 09 01 02 03 ff 0a 14 1e 28")
                                << "4 barrels 2 comp low 10 high 01 motor 1,2,3,255 visc 10,20,30,40";
        QTest::newRow("option") << "option" << hexBytes("14 01 02 00 01 00 01 02 03") << "1 2 0 1 syrup 0,1,2,3";
        // ff marks an empty slot, so an answer made only of ff bytes gives no errors.
        QTest::newRow("no errors") << "errors" << hexBytes("18 ff ff ff ff ff") << "";
        // Only ff is skipped: fe and 00 stay as codes, in slot order.
        QTest::newRow("errors in slot order") << "errors" << hexBytes("18 2f ff 00 fe 01") << "47,0,254,1";
        // After 1a come the slot index 03, the error code 0e (14), then six bytes of set time and
        // six of clear time: 18 03 01 00 00 01 is 2024-03-01T00:00:01.
        QTest::newRow("log entry cleared") << "errorLogEntry" << hexBytes("1a 03 0e 18 02 1d 17 3b 3a 18 03 01 00 00 01")
                                           << "14 set 2024-02-29T23:59:58 clear 2024-03-01T00:00:01";
        // Six zero bytes of clear time decode to a null clearTime, an entry not yet cleared.
        QTest::newRow("log entry not cleared") << "errorLogEntry" << hexBytes("1a 03 0e 18 02 1d 17 3b 3a 00 00 00 00 00 00")
                                               << "14 set 2024-02-29T23:59:58 clear null";
        // Slot index 0 marks the end of the log, whatever the other bytes hold.
        QTest::newRow("log end, index 0") << "errorLogEntry" << hexBytes("1a 00 0e 18 02 1d 17 3b 3a 00 00 00 00 00 00")
                                          << "end";
        // Error code ff also marks the end, even with a nonzero index.
        QTest::newRow("log end, code ff") << "errorLogEntry" << hexBytes("1a 05 ff 18 02 1d 17 3b 3a 00 00 00 00 00 00")
                                          << "end";
        // Each barrel takes one viscosity byte and one temperature byte offset by 30: 00 gives
        // -30, 1e gives 0, ff gives 225.
        QTest::newRow("barrel data") << "barrelData" << hexBytes("20 00 7f 80 ff 00 1e 1f ff") << "0/-30 127/0 128/1 255/225";
        // The byte after the answer code is skipped; 01 02 03 04 is read high byte first as
        // 16909060.
        QTest::newRow("total, byte 1 not read") << "total" << hexBytes("22 99 01 02 03 04") << "16909060";
        QTest::newRow("total max") << "total" << hexBytes("22 00 ff ff ff ff") << "4294967295";
    }

    void answers()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        QCOMPARE(decode(kind, answer), expected);
    }

    // Every answer code is the command code minus one; the lengths are the
    // ones the decoders read.
    void commandTable()
    {
        const Command all[] = {kGetVersions, kSetFactoryMode, kGetRtClock,     kSetRtClock,         kGetFreqVolt,
                               kGetCompressorSensor, kGetStatus, kGetState,   kGetConfig,          kSetConfig,
                               kGetOption,   kSetOption,      kGetErrors,      kGetErrorLog,        kClearErrorLog,
                               kSendDebug,   kGetBarrelData,  kGetTotals,      kSetScreen,          kRefreshScreen,
                               kPressKey};
        // The loop below relies on exactly these 21 commands, in code order.
        QCOMPARE(int(sizeof(all) / sizeof(all[0])), 21);
        for (int i = 0; i < 21; ++i) {
            // Codes rise by two from 1: kGetState, the eighth entry, has code 0x0f and answer
            // 0x0e, as the "0f" request and "0e" answer rows show.
            QCOMPARE(int(all[i].code), 2 * i + 1);
            QCOMPARE(int(all[i].answerCode()), 2 * i);
            // The longest answer, a log entry, is 15 bytes including its code.
            QVERIFY(all[i].answerLength >= 1 && all[i].answerLength <= 15);
        }
    }
};

QTEST_GUILESS_MAIN(TestZemloCommands)
#include "tst_zemlocommands.moc"
