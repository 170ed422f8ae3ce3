/*
 * Turns controller commands into request payloads and answer payloads into the protocol's data
 * classes. Each request is the command's code byte followed by its arguments, each cut to one
 * byte. A builder whose input is out of range or whose lists are too short returns an empty array
 * instead. The decoders read fixed offsets from 1 up (the totals answer from 2), with big-endian
 * words and bit flags, so the caller must pass an answer long enough for every offset read.
 */
#include "zemlocodec.h"

namespace ZemloCodec {

namespace {

// Read as unsigned, so bytes above 0x7F don't sign-extend when shifted or compared.
quint8 byteAt(const QByteArray& bytes, int i)
{
    return quint8(bytes.at(i));
}

// Big-endian: bytes 0x01, 0x2C at i give 300.
int word16(const QByteArray& bytes, int i)
{
    return (byteAt(bytes, i) << 8) | byteAt(bytes, i + 1);
}

bool bit(quint8 byte, int n)
{
    return (byte >> n) & 1;
}

// Each value keeps only its low byte, so 300 becomes 0x2C; keyRequest relies on this for the key's
// low half.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    out.reserve(int(values.size()));
    for (int v : values)
        out.append(char(v & 0xFF));
    return out;
}

} // namespace

// Six bytes from i (year past 2000, month, day, hour, minute, second), two digits each, as an ISO
// string: 24, 3, 5, 14, 7, 9 gives 2024-03-05T14:07:09. A month of 13 or a value over 99 yields an
// invalid QDateTime.
QDateTime wireDateTime(const QByteArray& bytes, int i)
{
    auto two = [&](int k) { return QStringLiteral("%1").arg(byteAt(bytes, i + k), 2, 10, QLatin1Char('0')); };
    const QString text = QStringLiteral("20%1-%2-%3T%4:%5:%6")
                             .arg(two(0), two(1), two(2), two(3), two(4), two(5));
    return QDateTime::fromString(text, Qt::ISODate);
}

// --- requests ------------------------------------------------------------------

QByteArray request(const Command& command)
{
    // A command without arguments is its code byte alone.
    return QByteArray(1, char(command.code));
}

QByteArray factoryModeRequest(bool on)
{
    return bytes({kSetFactoryMode.code, on ? 1 : 0});
}

QByteArray rtClockRequest(const QDateTime& clock)
{
    const QDate d = clock.date();
    const QTime t = clock.time();
    // The year travels as an offset from 2000 in one byte, accepted here only from 2008 to 2040;
    // anything refused gives an empty array.
    const bool valid = clock.isValid() && d.year() >= 2008 && d.year() <= 2040
        && d.month() >= 1 && d.month() <= 12 && d.day() >= 1 && d.day() <= 31
        && t.hour() >= 0 && t.hour() <= 23 && t.minute() >= 0 && t.minute() <= 59
        && t.second() >= 0 && t.second() <= 59;
    if (!valid)
        return QByteArray();
    // For example 2031-07-04 09:30:00 becomes the code, then 31, 7, 4, 9, 30, 0.
    return bytes({kSetRtClock.code, d.year() - 2000, d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

QByteArray configRequest(const ZEMLO_CONFIG_CLASS& config)
{
    if (config.compLowSensEn.size() < 2 || config.compHighSensEn.size() < 2
        || config.motorType.size() < 4 || config.viscositySetPoint.size() < 4)
        return QByteArray();
    // The sensor byte holds compressor 1's low and high enables in bits 0 and 1 and compressor 2's
    // in bits 2 and 3, the layout config() unpacks: low 1 with high 2 gives 0x09.
    QByteArray out = bytes({kSetConfig.code, config.numBarrels, config.numCompressors,
                            (config.compLowSensEn[0] ? 1 : 0) | (config.compHighSensEn[0] ? 2 : 0)
                                | (config.compLowSensEn[1] ? 4 : 0) | (config.compHighSensEn[1] ? 8 : 0)});
    // Motor types, then viscosity set points, one byte per barrel in barrel order.
    for (int i = 0; i < 4; ++i)
        out.append(char(config.motorType[i] & 0xFF));
    for (int i = 0; i < 4; ++i)
        out.append(char(config.viscositySetPoint[i] & 0xFF));
    return out;
}

QByteArray optionRequest(const ZEMLO_OPTION_CLASS& option)
{
    if (option.syrupType.size() < 4)
        return QByteArray();
    // Four option bytes come before the four syrup types, in the order option() reads them back.
    QByteArray out = bytes({kSetOption.code, option.tempFormat, option.dateFormat, option.timeFormat,
                            option.merchLight});
    for (int i = 0; i < 4; ++i)
        out.append(char(option.syrupType[i] & 0xFF));
    return out;
}

QByteArray debugRequest(const ZEMLO_COMMAND_STRUCT& command)
{
    // Two A flags and twenty B flags are needed, the bits the three data bytes carry.
    if (command.flagsA.size() < 2 || command.flagsB.size() < 20)
        return QByteArray();
    // b1 holds flag0 in bit 0, flagsA[0] in bit 1 and B flags 0 to 5 in bits 2 to 7; b2 holds B
    // flags 6 to 13; b3 holds B flags 14 to 19 in bits 0 to 5 and flagsA[1] in bit 6.
    quint8 b1 = (command.flag0 & 1) | (command.flagsA[0] ? 0x02 : 0);
    for (int i = 0; i < 6; ++i)
        b1 |= (command.flagsB[i] ? 1 : 0) << (2 + i);
    quint8 b2 = 0;
    for (int i = 0; i < 8; ++i)
        b2 |= (command.flagsB[6 + i] ? 1 : 0) << i;
    quint8 b3 = command.flagsA[1] ? 0x40 : 0;
    for (int i = 0; i < 6; ++i)
        b3 |= (command.flagsB[14 + i] ? 1 : 0) << i;
    return bytes({kSendDebug.code, b1, b2, b3, 0});
}

QByteArray errorLogRequest(int index)
{
    // Only the low 8 bits of the index are sent.
    return bytes({kGetErrorLog.code, index});
}

QByteArray totalsRequest(ZemloEnums::ZEMLO_TOTALS_ENUM total)
{
    // An index outside the counters, ZTE_COUNT included, yields an empty request.
    if (total < 0 || total >= ZemloEnums::ZTE_COUNT)
        return QByteArray();
    return bytes({kGetTotals.code, total});
}

QByteArray screenRequest(ZemloEnums::ZEMLO_SCREEN_ENUM screen)
{
    return bytes({kSetScreen.code, screen});
}

QByteArray keyRequest(ZemloEnums::ZEMLO_KEY_ENUM key)
{
    // The 16-bit key mask goes high byte first: ZKE_KEY1 (256) becomes 1, 0 and
    // ZKE_SECURITY_OVERRIDE (272) becomes 1, 16.
    return bytes({kPressKey.code, key >> 8, key});
}

// --- answers -------------------------------------------------------------------

ZEMLO_VERSIONS_CLASS versions(const QByteArray& r)
{
    // Each board's version is two bytes joined by a dot, so 2 and 15 give "2.15"; four boards from
    // offset 1.
    auto pair = [&](int i) { return QStringLiteral("%1.%2").arg(byteAt(r, i)).arg(byteAt(r, i + 1)); };
    ZEMLO_VERSIONS_CLASS v;
    v.uiBoard = pair(1);
    v.ioBoard = pair(3);
    v.motorBoard = pair(5);
    v.statusBoard = pair(7);
    return v;
}

QDateTime rtClock(const QByteArray& r)
{
    return wireDateTime(r, 1);
}

ZEMLO_FREQ_VOLT_CLASS freqVolt(const QByteArray& r)
{
    ZEMLO_FREQ_VOLT_CLASS f;
    f.freq = byteAt(r, 1);
    f.volt = word16(r, 2);
    return f;
}

ZEMLO_COMP_CLASS compressorSensor(const QByteArray& r)
{
    ZEMLO_COMP_CLASS s;
    const quint8 flags = byteAt(r, 1);
    // The flags use the configuration's sensor layout; the words follow at offsets 2, 4, 6, 8 as
    // compressor 1 high and low, then compressor 2 high and low.
    s.lowValid = {bit(flags, 0), bit(flags, 2)};
    s.highValid = {bit(flags, 1), bit(flags, 3)};
    s.highValue = {word16(r, 2), word16(r, 6)};
    s.lowValue = {word16(r, 4), word16(r, 8)};
    return s;
}

ZEMLO_STATUS_CLASS status(const QByteArray& r)
{
    ZEMLO_STATUS_CLASS status;
    const quint8 b1 = byteAt(r, 1);
    const quint8 b2 = byteAt(r, 2);
    status.compOn = {bit(b1, 0), bit(b1, 1)};
    status.defrostSuspend = bit(b1, 2);
    status.defrostActive = bit(b1, 3);
    status.refrigActive = bit(b1, 4);
    status.factoryTest = bit(b1, 5);
    status.h2Out = bit(b2, 0);
    status.co2Out = bit(b2, 1);
    status.syrupOut = {bit(b2, 2), bit(b2, 3), bit(b2, 4), bit(b2, 5)};
    // Offsets 3 to 6 hold one byte of eight flags per barrel.
    status.barrels.resize(4);
    for (int i = 0; i < 4; ++i) {
        const quint8 b = byteAt(r, 3 + i);
        ZEMLO_BARREL_STATUS_CLASS& barrel = status.barrels[i];
        barrel.prodLow = bit(b, 0);
        barrel.dispensingProd = bit(b, 1);
        barrel.fillEnabled = bit(b, 2);
        barrel.stallRecover = bit(b, 3);
        barrel.motorOn = bit(b, 4);
        barrel.dispensingCo2 = bit(b, 5);
        barrel.refrigOn = bit(b, 6);
        barrel.refrigPulldown = bit(b, 7);
    }
    return status;
}

ZEMLO_STATE_CLASS state(const QByteArray& r)
{
    ZEMLO_STATE_CLASS s;
    s.sysState = byteAt(r, 1);
    // Raw bytes, to be compared with the system and barrel state enumerations; ZBS_UNKNOWN (-1)
    // can never come from here.
    s.barrelState = {byteAt(r, 2), byteAt(r, 3), byteAt(r, 4), byteAt(r, 5)};
    return s;
}

ZEMLO_CONFIG_CLASS config(const QByteArray& r)
{
    ZEMLO_CONFIG_CLASS c;
    c.numBarrels = byteAt(r, 1);
    c.numCompressors = byteAt(r, 2);
    const quint8 sens = byteAt(r, 3);
    c.compLowSensEn = {bit(sens, 0), bit(sens, 2)};
    c.compHighSensEn = {bit(sens, 1), bit(sens, 3)};
    c.motorType = {byteAt(r, 4), byteAt(r, 5), byteAt(r, 6), byteAt(r, 7)};
    c.viscositySetPoint = {byteAt(r, 8), byteAt(r, 9), byteAt(r, 10), byteAt(r, 11)};
    return c;
}

ZEMLO_OPTION_CLASS option(const QByteArray& r)
{
    ZEMLO_OPTION_CLASS o;
    o.tempFormat = byteAt(r, 1);
    o.dateFormat = byteAt(r, 2);
    o.timeFormat = byteAt(r, 3);
    o.merchLight = byteAt(r, 4);
    o.syrupType = {byteAt(r, 5), byteAt(r, 6), byteAt(r, 7), byteAt(r, 8)};
    return o;
}

QVector<ZemloEnums::ZEMLO_ERROR_ENUM> errors(const QByteArray& r)
{
    QVector<ZemloEnums::ZEMLO_ERROR_ENUM> list;
    // Five slots; ZERR_NONE (255) marks an empty one and is dropped, so the list holds only the
    // codes present and may be empty.
    for (int i = 1; i <= 5; ++i) {
        const quint8 code = byteAt(r, i);
        if (code < ZemloEnums::ZERR_NONE)
            list.append(ZemloEnums::ZEMLO_ERROR_ENUM(code));
    }
    return list;
}

bool errorLogEntry(const QByteArray& r, ZEMLO_ERROR_CLASS& entry)
{
    // A zero at offset 1 or an error byte of 0xFF means no entry: false, with entry left
    // unchanged.
    if (byteAt(r, 1) == 0 || byteAt(r, 2) == 0xFF)
        return false;
    // Reset so the clear time of an earlier entry can't carry over.
    entry = ZEMLO_ERROR_CLASS();
    entry.error = ZemloEnums::ZEMLO_ERROR_ENUM(byteAt(r, 2));
    // The set time takes offsets 3 to 8, the clear time 9 to 14.
    entry.setTime = wireDateTime(r, 3);
    if (byteAt(r, 10) != 0) // a clear-time month of 0: not cleared
        entry.clearTime = wireDateTime(r, 9);
    return true;
}

QVector<ZEMLO_BARREL_DATA_CLASS> barrelData(const QByteArray& r)
{
    QVector<ZEMLO_BARREL_DATA_CLASS> barrels(4);
    for (int i = 0; i < 4; ++i) {
        // Viscosities at offsets 1 to 4, temperatures at 5 to 8.
        barrels[i].viscosity = byteAt(r, 1 + i);
        // Temperatures travel offset by 30: byte 0 is -30, byte 72 is 42.
        barrels[i].temperature = int(byteAt(r, 5 + i)) - 30;
    }
    return barrels;
}

quint32 total(const QByteArray& r)
{
    // Big-endian 32 bits from offsets 2 to 5, so 0, 1, 0, 0 gives 65536; offset 1 is not read
    // here.
    return (quint32(byteAt(r, 2)) << 24) | (quint32(byteAt(r, 3)) << 16) | (quint32(byteAt(r, 4)) << 8)
        | quint32(byteAt(r, 5));
}

} // namespace ZemloCodec
