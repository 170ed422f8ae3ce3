#include "zemlocom.h"

#include "zemlocrc.h"

#include <QDebug>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QThread>
#include <QVarLengthArray>

#include <cstring>

namespace {

const quint8 kRequestHeader[4] = {0x01, 0x40, 0x55, 0x55};  // to 0x0140 from 0x5555
const quint8 kResponseHeader[4] = {0x55, 0x55, 0x01, 0x40}; // to 0x5555 from 0x0140

// Command codes; the answer carries the code minus one.
enum : quint8 {
    CMD_GET_VERSIONS = 0x01,
    CMD_SET_FACTORY_MODE = 0x03,
    CMD_GET_RT_CLOCK = 0x05,
    CMD_SET_RT_CLOCK = 0x07,
    CMD_GET_FREQ_VOLT = 0x09,
    CMD_GET_COMPRESSOR_SENSOR = 0x0B,
    CMD_GET_STATUS = 0x0D,
    CMD_GET_STATE = 0x0F,
    CMD_GET_CONFIG = 0x11,
    CMD_SET_CONFIG = 0x13,
    CMD_GET_OPTION = 0x15,
    CMD_SET_OPTION = 0x17,
    CMD_GET_ERRORS = 0x19,
    CMD_GET_ERROR_LOG = 0x1B,
    CMD_CLEAR_ERROR_LOG = 0x1D,
    CMD_SEND_DEBUG = 0x1F,
    CMD_GET_BARREL_DATA = 0x21,
    CMD_GET_TOTALS = 0x23,
    CMD_SET_SCREEN = 0x25,
    CMD_REFRESH_SCREEN = 0x27,
    CMD_PRESS_KEY = 0x29,
};

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

bool needsEscape(quint8 b)
{
    return b == ZemloCom::kEscapeByte || b == ZemloCom::kStartByte || b == ZemloCom::kEndByte;
}

// Writes b at out, escaped when needed; returns the position after it.
char* putEscaped(char* out, quint8 b)
{
    if (needsEscape(b)) {
        *out++ = char(ZemloCom::kEscapeByte);
        *out++ = char(b ^ 0x20);
    } else {
        *out++ = char(b);
    }
    return out;
}

quint8 byteAt(const QByteArray& bytes, int i)
{
    return quint8(bytes.at(i));
}

int word16(const QByteArray& bytes, int i)
{
    return (byteAt(bytes, i) << 8) | byteAt(bytes, i + 1);
}

bool bit(quint8 byte, int n)
{
    return (byte >> n) & 1;
}

// Six bytes year-2000, month, day, hour, minute, second as a local date-time;
// values out of range give an invalid date-time.
QDateTime wireDateTime(const QByteArray& bytes, int i)
{
    auto two = [&](int k) { return QStringLiteral("%1").arg(byteAt(bytes, i + k), 2, 10, QLatin1Char('0')); };
    const QString text = QStringLiteral("20%1-%2-%3T%4:%5:%6")
                             .arg(two(0), two(1), two(2), two(3), two(4), two(5));
    return QDateTime::fromString(text, Qt::ISODate);
}

template <typename E>
QString enumText(E value)
{
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

} // namespace

ZemloCom::ZemloCom(QObject* parent)
    : QObject(parent)
    , m_port(this)
{
}

ZemloCom::~ZemloCom() = default;

QString ZemloCom::portErrorText() const
{
    const QMetaEnum e = QMetaEnum::fromType<QSerialPort::SerialPortError>();
    return QStringLiteral("%1 : %2").arg(QString::fromLatin1(e.valueToKey(m_port.error())), m_port.errorString());
}

bool ZemloCom::open(const ZEMLO_COM_PORT_STRUCT& settings, bool quiet)
{
    QMutexLocker lock(&m_mutex);
    m_port.close();
    m_port.setPortName(settings.portName);
    const bool ok = m_port.open(QIODevice::ReadWrite)
        && m_port.setBaudRate(settings.baud, QSerialPort::AllDirections)
        && m_port.setDataBits(QSerialPort::DataBits(settings.dataBits))
        && m_port.setFlowControl(QSerialPort::FlowControl(settings.flowControl))
        && m_port.setParity(QSerialPort::Parity(settings.parity))
        && m_port.setStopBits(QSerialPort::StopBits(settings.stopBits));
    if (ok) {
        if (!quiet)
            logLine(QStringLiteral("ZemloCom: Opened port ") + settings.portName);
        m_settings = settings;
        resetErrorLogPosition();
        return true;
    }
    if (!quiet)
        logLine(QStringLiteral("ZemloCom Can't open %1, error code %2").arg(settings.portName, portErrorText()));
    m_port.close();
    return false;
}

bool ZemloCom::close(bool quiet)
{
    if (!quiet)
        logLine(QStringLiteral("ZemloCom: Close port ") + m_port.portName());
    QMutexLocker lock(&m_mutex);
    m_port.close();
    return true;
}

bool ZemloCom::isOpen() const
{
    return m_port.isOpen();
}

bool ZemloCom::aborted()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void ZemloCom::txWait(long intervalMs)
{
    const qint64 elapsed = m_lastTx.isValid() ? m_lastTx.elapsed() : 0;
    if (elapsed >= intervalMs)
        return;
    // In slices, so that a thread asked to stop does not wait it out.
    QElapsedTimer waited;
    waited.start();
    const qint64 total = intervalMs - elapsed;
    while (!aborted()) {
        const qint64 left = total - waited.elapsed();
        if (left <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 20)));
    }
}

QByteArray ZemloCom::frame(const QByteArray& payload)
{
    if (payload.size() > kMaxPayload) {
        logLine(QStringLiteral("ZemloCom frame refused, payload of %1 bytes").arg(payload.size()));
        return QByteArray();
    }
    const auto* data = reinterpret_cast<const quint8*>(payload.constData());
    const int n = payload.size();

    ZemloCRC crc;
    crc.update(kRequestHeader, 4);
    crc.update(data, quint8(n));

    // Sized for the worst case, every payload byte and the CRC escaped.
    QByteArray out(1 + 4 + 2 * (n + 1) + 1, Qt::Uninitialized);
    char* p = out.data();
    *p++ = char(kStartByte);
    memcpy(p, kRequestHeader, 4);
    p += 4;
    for (int i = 0; i < n; ++i)
        p = putEscaped(p, data[i]);
    p = putEscaped(p, crc.getValue());
    *p++ = char(kEndByte);
    out.resize(int(p - out.constData()));
    return out;
}

bool ZemloCom::deframe(QByteArray& buffer)
{
    const int start = buffer.indexOf(char(kStartByte));
    if (start < 0) {
        logLine(QStringLiteral("ZemloCom deframe missing BOF: ") + hex(buffer));
        logLine(QStringLiteral("deframe invalid address: ") + hex(buffer));
        return false;
    }
    const int size = buffer.size();
    int pos = start + 1;
    if (size - pos < 4 || memcmp(buffer.constData() + pos, kResponseHeader, 4) != 0) {
        logLine(QStringLiteral("deframe invalid address: ") + hex(buffer));
        return false;
    }
    ZemloCRC crc;
    crc.update(kResponseHeader, 4);
    pos += 4;

    // Unescaped data bytes, at most as many as the bytes after the header.
    QVarLengthArray<quint8, kMaxFrameBytes> data(size - pos);
    const auto* in = reinterpret_cast<const quint8*>(buffer.constData());
    int count = 0;
    bool ended = false;
    while (pos < size) {
        quint8 b = in[pos++];
        if (b == kEndByte) {
            ended = true;
            break;
        }
        if (b == kEscapeByte) {
            if (pos >= size)
                break; // the escaped byte has not arrived: no end either
            b = in[pos++] ^ 0x20;
        }
        data[count++] = b;
    }
    if (!ended) {
        logLine(QStringLiteral("deframe missing EOF: ") + hex(buffer));
        return false;
    }
    // The data byte right before the end byte is the CRC; none counts as 0.
    quint8 received = 0;
    if (count > 0)
        received = data[--count];
    // The CRC routine counts in 8 bits; a longer run (never a valid answer)
    // goes through in pieces so that nothing is checked modulo 256.
    for (int done = 0; done < count;) {
        const int piece = qMin(255, count - done);
        crc.update(data.constData() + done, quint8(piece));
        done += piece;
    }
    if (crc.getValue() != received) {
        logLine(QStringLiteral("deframe failed CRC (expected %1) : %2").arg(crc.getValue()).arg(hex(buffer)));
        return false;
    }
    // The payload is never longer than the buffer: reuse its storage.
    memcpy(buffer.data(), data.constData(), size_t(count));
    buffer.resize(count);
    return true;
}

bool ZemloCom::collect(QByteArray& response, const QByteArray& piece)
{
    // Only the new bytes can hold the end byte (never the first byte).
    int from = qMax(1, response.size());
    response.append(piece);
    if (response.size() > kMaxFrameBytes) {
        // Too long for one frame: hunt for the last start byte.
        const int start = response.lastIndexOf(char(kStartByte));
        if (start < 0 || response.size() - start > kMaxFrameBytes)
            response.clear();
        else
            response.remove(0, start);
        from = 1;
    }
    return response.indexOf(char(kEndByte), from) > 0;
}

bool ZemloCom::exchange(const QByteArray& out, QByteArray& response, long intervalMs)
{
    txWait(intervalMs);
    if (aborted())
        return false;

    // Whatever came in before the request is stale: drop both what the port
    // object holds and what waits in the driver.
    m_port.readAll();
    m_port.clear(QSerialPort::Input);
    m_port.clearError();

    if (m_port.write(out) != out.size())
        return false;
    if (!m_port.waitForBytesWritten(m_settings.maxRxWait))
        return false;
    m_lastTx.start();

    for (;;) {
        if (!m_port.waitForReadyRead(m_settings.maxRxWait))
            break;
        if (collect(response, m_port.readAll()))
            break;
        if (m_lastTx.elapsed() > m_settings.maxRxWait)
            break;
    }
    return true;
}

bool ZemloCom::txRx(const QByteArray& request, quint8 responseCode, int expectedLength,
                    QByteArray& response, long intervalMs, bool quiet)
{
    // A buffer left from an earlier exchange must never end this read early.
    response.clear();
    if (intervalMs < 0)
        intervalMs = m_settings.minTxInterval;

    bool ok = false;
    // The port's error is read only by the holder of the mutex; a transaction
    // that never got the port reports why in the same form.
    QString errorText;
    const QByteArray out = frame(request);
    if (out.isEmpty()) {
        errorText = QStringLiteral("UnsupportedOperationError : request too long");
    } else if (aborted()) {
        errorText = QStringLiteral("OperationError : stopping");
    } else if (!m_mutex.tryLock(m_settings.maxRxWait)) {
        errorText = QStringLiteral("TimeoutError : port busy");
    } else {
        const bool sent = exchange(out, response, intervalMs);
        errorText = portErrorText();
        m_mutex.unlock();
        if (sent && (response.isEmpty() || deframe(response))) {
            if (response.size() == expectedLength && byteAt(response, 0) == responseCode)
                ok = true;
            else if (!quiet)
                logLine(QStringLiteral("ZemloCom tx/rx invalid response ( %1 ) : %2").arg(response.size()).arg(hex(response)));
        }
    }
    if (!ok && !quiet)
        logLine(QStringLiteral("ZemloCom tx/rx failed, error code ") + errorText);
    return ok;
}

// --- commands --------------------------------------------------------------

bool ZemloCom::getVersions(ZEMLO_VERSIONS_CLASS& versions, bool quiet)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_VERSIONS)), CMD_GET_VERSIONS - 1, 9, r, -1, quiet)) {
        if (!quiet)
            logLine(QStringLiteral("ZemloCom getVersion failed"));
        return false;
    }
    auto pair = [&](int i) { return QStringLiteral("%1.%2").arg(byteAt(r, i)).arg(byteAt(r, i + 1)); };
    versions.uiBoard = pair(1);
    versions.ioBoard = pair(3);
    versions.motorBoard = pair(5);
    versions.statusBoard = pair(7);
    return true;
}

bool ZemloCom::setFactoryMode(bool on)
{
    if (!isOpen())
        return false;
    logLine(QStringLiteral("ZemloCom setFactoryMode ") + (on ? QStringLiteral("true") : QStringLiteral("false")));
    QByteArray request;
    request.append(char(CMD_SET_FACTORY_MODE));
    request.append(char(on ? 1 : 0));
    QByteArray r;
    if (!txRx(request, CMD_SET_FACTORY_MODE - 1, 1, r)) {
        logLine(QStringLiteral("ZemloCom setFactoryMode failed"));
        return false;
    }
    return true;
}

bool ZemloCom::getRtClock(QDateTime& clock)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_RT_CLOCK)), CMD_GET_RT_CLOCK - 1, 8, r)) {
        logLine(QStringLiteral("ZemloCom getRtClock failed"));
        return false;
    }
    clock = wireDateTime(r, 1);
    return true;
}

bool ZemloCom::setRtClock(const QDateTime& clock)
{
    if (!isOpen())
        return false;
    // The controller keeps two-digit years from 2008 to 2040; the full year
    // is checked so that 2108 is not taken for 2008.
    const QDate d = clock.date();
    const QTime t = clock.time();
    const bool valid = clock.isValid() && d.year() >= 2008 && d.year() <= 2040
        && d.month() >= 1 && d.month() <= 12 && d.day() >= 1 && d.day() <= 31
        && t.hour() >= 0 && t.hour() <= 23 && t.minute() >= 0 && t.minute() <= 59
        && t.second() >= 0 && t.second() <= 59;
    if (!valid) {
        logLine(QStringLiteral("ZemloCom setRtClock invalid date: ") + clock.toString(QStringLiteral("yy-MM-dd hh:mm:ss")));
        logLine(QStringLiteral("ZemloCom setRtClock failed"));
        return false;
    }
    QByteArray request;
    request.append(char(CMD_SET_RT_CLOCK));
    request.append(char(d.year() - 2000));
    request.append(char(d.month()));
    request.append(char(d.day()));
    request.append(char(t.hour()));
    request.append(char(t.minute()));
    request.append(char(t.second()));
    QByteArray r;
    if (!txRx(request, CMD_SET_RT_CLOCK - 1, 1, r)) {
        logLine(QStringLiteral("ZemloCom setRtClock failed"));
        return false;
    }
    return true;
}

bool ZemloCom::getFreqVolt(ZEMLO_FREQ_VOLT_CLASS& freqVolt)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_FREQ_VOLT)), CMD_GET_FREQ_VOLT - 1, 4, r)) {
        logLine(QStringLiteral("ZemloCom getFreqVolt failed"));
        return false;
    }
    freqVolt.freq = byteAt(r, 1);
    freqVolt.volt = word16(r, 2);
    return true;
}

bool ZemloCom::getCompressorSensor(ZEMLO_COMP_CLASS& sensors)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_COMPRESSOR_SENSOR)), CMD_GET_COMPRESSOR_SENSOR - 1, 10, r)) {
        logLine(QStringLiteral("ZemloCom getCompressorSensor failed"));
        return false;
    }
    const quint8 flags = byteAt(r, 1);
    sensors.lowValid = {bit(flags, 0), bit(flags, 2)};
    sensors.highValid = {bit(flags, 1), bit(flags, 3)};
    sensors.highValue = {word16(r, 2), word16(r, 6)};
    sensors.lowValue = {word16(r, 4), word16(r, 8)};
    return true;
}

bool ZemloCom::getStatus(ZEMLO_STATUS_CLASS& status)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_STATUS)), CMD_GET_STATUS - 1, 7, r)) {
        logLine(QStringLiteral("ZemloCom getStatus failed"));
        return false;
    }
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
    return true;
}

bool ZemloCom::getState(ZEMLO_STATE_CLASS& state)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_STATE)), CMD_GET_STATE - 1, 6, r)) {
        logLine(QStringLiteral("ZemloCom getState failed"));
        return false;
    }
    state.sysState = byteAt(r, 1);
    state.barrelState = {byteAt(r, 2), byteAt(r, 3), byteAt(r, 4), byteAt(r, 5)};
    return true;
}

bool ZemloCom::getConfig(ZEMLO_CONFIG_CLASS& config)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_CONFIG)), CMD_GET_CONFIG - 1, 12, r)) {
        logLine(QStringLiteral("ZemloCom getConfig failed"));
        return false;
    }
    config.numBarrels = byteAt(r, 1);
    config.numCompressors = byteAt(r, 2);
    const quint8 sens = byteAt(r, 3);
    config.compLowSensEn = {bit(sens, 0), bit(sens, 2)};
    config.compHighSensEn = {bit(sens, 1), bit(sens, 3)};
    config.motorType = {byteAt(r, 4), byteAt(r, 5), byteAt(r, 6), byteAt(r, 7)};
    config.viscositySetPoint = {byteAt(r, 8), byteAt(r, 9), byteAt(r, 10), byteAt(r, 11)};
    return true;
}

bool ZemloCom::setConfig(const ZEMLO_CONFIG_CLASS& config)
{
    if (!isOpen())
        return false;
    if (config.compLowSensEn.size() < 2 || config.compHighSensEn.size() < 2
        || config.motorType.size() < 4 || config.viscositySetPoint.size() < 4) {
        logLine(QStringLiteral("ZemloCom setConfig incomplete configuration"));
        logLine(QStringLiteral("ZemloCom setConfig failed"));
        return false;
    }
    QByteArray request;
    request.append(char(CMD_SET_CONFIG));
    request.append(char(config.numBarrels & 0xFF));
    request.append(char(config.numCompressors & 0xFF));
    request.append(char((config.compLowSensEn[0] ? 1 : 0) | (config.compHighSensEn[0] ? 2 : 0)
                        | (config.compLowSensEn[1] ? 4 : 0) | (config.compHighSensEn[1] ? 8 : 0)));
    for (int i = 0; i < 4; ++i)
        request.append(char(config.motorType[i] & 0xFF));
    for (int i = 0; i < 4; ++i)
        request.append(char(config.viscositySetPoint[i] & 0xFF));
    QByteArray r;
    if (!txRx(request, CMD_SET_CONFIG - 1, 1, r)) {
        logLine(QStringLiteral("ZemloCom setConfig failed"));
        return false;
    }
    return true;
}

bool ZemloCom::getOption(ZEMLO_OPTION_CLASS& option)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_OPTION)), CMD_GET_OPTION - 1, 9, r)) {
        logLine(QStringLiteral("ZemloCom getOption failed"));
        return false;
    }
    option.tempFormat = byteAt(r, 1);
    option.dateFormat = byteAt(r, 2);
    option.timeFormat = byteAt(r, 3);
    option.merchLight = byteAt(r, 4);
    option.syrupType = {byteAt(r, 5), byteAt(r, 6), byteAt(r, 7), byteAt(r, 8)};
    return true;
}

bool ZemloCom::setOption(const ZEMLO_OPTION_CLASS& option)
{
    if (!isOpen())
        return false;
    if (option.syrupType.size() < 4) {
        logLine(QStringLiteral("ZemloCom setOption incomplete options"));
        logLine(QStringLiteral("ZemloCom setOption failed"));
        return false;
    }
    QByteArray request;
    request.append(char(CMD_SET_OPTION));
    request.append(char(option.tempFormat & 0xFF));
    request.append(char(option.dateFormat & 0xFF));
    request.append(char(option.timeFormat & 0xFF));
    request.append(char(option.merchLight & 0xFF));
    for (int i = 0; i < 4; ++i)
        request.append(char(option.syrupType[i] & 0xFF));
    QByteArray r;
    if (!txRx(request, CMD_SET_OPTION - 1, 1, r)) {
        logLine(QStringLiteral("ZemloCom setOption failed"));
        return false;
    }
    return true;
}

bool ZemloCom::getErrors(QVector<ZemloEnums::ZEMLO_ERROR_ENUM>& errors)
{
    if (!isOpen())
        return false;
    errors.clear();
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_ERRORS)), CMD_GET_ERRORS - 1, 6, r)) {
        logLine(QStringLiteral("ZemloCom getError failed"));
        errors.append(ZemloEnums::ZERR_COMM);
        return false;
    }
    for (int i = 1; i <= 5; ++i) {
        const quint8 code = byteAt(r, i);
        if (code < ZemloEnums::ZERR_NONE)
            errors.append(ZemloEnums::ZEMLO_ERROR_ENUM(code));
    }
    return true;
}

bool ZemloCom::getErrorLog(QVector<ZEMLO_ERROR_CLASS>& log)
{
    if (!isOpen())
        return false;
    log.clear();
    std::set<int> pending = m_logUncleared;
    int index = m_logNextIndex;
    bool followPending = false;
    bool result = true;

    for (int n = 0; n < kErrorLogSize; ++n) {
        if (followPending) {
            if (pending.empty())
                break;
            index = *pending.begin();
        }
        QByteArray request;
        request.append(char(CMD_GET_ERROR_LOG));
        request.append(char(index));
        QByteArray r;
        if (!txRx(request, CMD_GET_ERROR_LOG - 1, 15, r)) {
            logLine(QStringLiteral("ZemloCom getErrorLog failed"));
            result = false;
            break;
        }
        if (byteAt(r, 1) == 0 || byteAt(r, 2) == 0xFF)
            break; // empty slot: the end of the log

        ZEMLO_ERROR_CLASS entry;
        entry.error = ZemloEnums::ZEMLO_ERROR_ENUM(byteAt(r, 2));
        entry.setTime = wireDateTime(r, 3);
        if (byteAt(r, 10) != 0) // a clear-time month of 0: not cleared
            entry.clearTime = wireDateTime(r, 9);
        if (entry.clearTime.isNull())
            m_logUncleared.insert(index);
        else
            m_logUncleared.erase(index);

        if (m_logFirstRun) {
            if (m_logLastTime.isNull() || !(entry.setTime < m_logLastTime))
                m_logNextIndex = index;
        } else if (entry.setTime < m_logLastTime) {
            // The walk has reached entries known before: from here on only
            // the ones still uncleared are read again.
            if (!followPending)
                m_logNextIndex = index;
            if (pending.empty())
                break;
            followPending = true;
            if (pending.count(index) == 0)
                continue;
        }

        pending.erase(index);
        if (m_logLastTime.isNull() || m_logLastTime < entry.setTime)
            m_logLastTime = entry.setTime;
        log.append(entry);
        logLine(QStringLiteral("ZemloCom::getErrorLog APPEND %1 = %2 : %3 - %4")
                    .arg(index)
                    .arg(enumText(entry.error), entry.setTime.toString(), entry.clearTime.toString()));
        index = index % kErrorLogSize + 1;
    }
    m_logFirstRun = false;
    return result;
}

void ZemloCom::resetErrorLogPosition()
{
    m_logLastTime = QDateTime();
    m_logUncleared.clear();
    m_logNextIndex = 1;
    m_logFirstRun = true;
}

bool ZemloCom::clearErrorLog()
{
    if (!isOpen())
        return false;
    logLine(QStringLiteral("ZemloCom clearErrorLog"));
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_CLEAR_ERROR_LOG)), CMD_CLEAR_ERROR_LOG - 1, 1, r)) {
        logLine(QStringLiteral("ZemloCom clearErrorLog failed"));
        return false;
    }
    return true;
}

bool ZemloCom::sendDebugCommand(const ZEMLO_COMMAND_STRUCT& command)
{
    if (!isOpen())
        return false;
    if (command.flagsA.size() < 2 || command.flagsB.size() < 20) {
        logLine(QStringLiteral("ZemloCom sendDebugCommand incomplete flags"));
        logLine(QStringLiteral("ZemloCom sendDebugCommand failed"));
        return false;
    }
    quint8 b1 = (command.flag0 & 1) | (command.flagsA[0] ? 0x02 : 0);
    for (int i = 0; i < 6; ++i)
        b1 |= (command.flagsB[i] ? 1 : 0) << (2 + i);
    quint8 b2 = 0;
    for (int i = 0; i < 8; ++i)
        b2 |= (command.flagsB[6 + i] ? 1 : 0) << i;
    quint8 b3 = command.flagsA[1] ? 0x40 : 0;
    for (int i = 0; i < 6; ++i)
        b3 |= (command.flagsB[14 + i] ? 1 : 0) << i;
    QByteArray request;
    request.append(char(CMD_SEND_DEBUG));
    request.append(char(b1));
    request.append(char(b2));
    request.append(char(b3));
    request.append(char(0));
    QByteArray r;
    if (!txRx(request, CMD_SEND_DEBUG - 1, 1, r)) {
        logLine(QStringLiteral("ZemloCom sendDebugCommand failed"));
        return false;
    }
    return true;
}

bool ZemloCom::getBarrelData(QVector<ZEMLO_BARREL_DATA_CLASS>& barrels)
{
    if (!isOpen())
        return false;
    barrels.resize(4);
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_GET_BARREL_DATA)), CMD_GET_BARREL_DATA - 1, 9, r)) {
        logLine(QStringLiteral("ZemloCom getBarrelData failed"));
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        barrels[i].viscosity = byteAt(r, 1 + i);
        barrels[i].temperature = int(byteAt(r, 5 + i)) - 30;
    }
    return true;
}

bool ZemloCom::getTotals(ZemloEnums::ZEMLO_TOTALS_ENUM total, quint32& value)
{
    if (!isOpen())
        return false;
    if (total < 0 || total >= ZemloEnums::ZTE_COUNT) {
        logLine(QStringLiteral("ZemloCom getTotals no such total: %1").arg(int(total)));
        logLine(QStringLiteral("ZemloCom getTotals failed"));
        return false;
    }
    QByteArray request;
    request.append(char(CMD_GET_TOTALS));
    request.append(char(total));
    QByteArray r;
    if (!txRx(request, CMD_GET_TOTALS - 1, 6, r)) {
        logLine(QStringLiteral("ZemloCom getTotals failed"));
        return false;
    }
    value = (quint32(byteAt(r, 2)) << 24) | (quint32(byteAt(r, 3)) << 16)
        | (quint32(byteAt(r, 4)) << 8) | quint32(byteAt(r, 5));
    return true;
}

bool ZemloCom::setScreen(ZemloEnums::ZEMLO_SCREEN_ENUM screen)
{
    if (!isOpen())
        return false;
    qDebug().nospace() << "ZemloCom::setScreen " << screen;
    QByteArray request;
    request.append(char(CMD_SET_SCREEN));
    request.append(char(screen & 0xFF));
    QByteArray r;
    if (!txRx(request, CMD_SET_SCREEN - 1, 1, r)) {
        logLine(QStringLiteral("ZemloCom setScreen failed"));
        return false;
    }
    return true;
}

bool ZemloCom::refreshScreen()
{
    if (!isOpen())
        return false;
    logLine(QStringLiteral("ZemloCom::refreshScreen"));
    QByteArray r;
    if (!txRx(QByteArray(1, char(CMD_REFRESH_SCREEN)), CMD_REFRESH_SCREEN - 1, 1, r)) {
        logLine(QStringLiteral("ZemloCom refreshScreen failed"));
        return false;
    }
    return true;
}

bool ZemloCom::pressKey(ZemloEnums::ZEMLO_KEY_ENUM key)
{
    if (!isOpen())
        return false;
    qDebug().nospace() << "ZemloCom::pressKey: " << key;
    QByteArray press;
    press.append(char(CMD_PRESS_KEY));
    press.append(char((key >> 8) & 0xFF));
    press.append(char(key & 0xFF));
    QByteArray r;
    if (!txRx(press, CMD_PRESS_KEY - 1, 1, r))
        logLine(QStringLiteral("ZemloCom pressKey failed"));

    // The key is released whatever became of the press.
    QByteArray release;
    release.append(char(CMD_PRESS_KEY));
    release.append(char(0));
    release.append(char(0));
    if (!txRx(release, CMD_PRESS_KEY - 1, 1, r, m_keyReleaseInterval)) {
        logLine(QStringLiteral("ZemloCom pressKey failed"));
        return false;
    }
    return true;
}
