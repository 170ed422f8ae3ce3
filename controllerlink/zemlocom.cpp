/*
 * ZemloCom drives the controller's UI port. Each command method builds a payload with ZemloCodec,
 * sends it through transact and txRx, and decodes the answer into a record. txRx frames the
 * payload and takes the port mutex, waiting no longer than maxRxWait. exchange then spaces the
 * write from the last transmission, drops stale input, writes, and collects pieces until an end
 * byte is seen or the response window runs out. Deframing and the length and code check run after
 * the port mutex is released, under a second lock that guards the peer log. A successful open
 * stores the settings and restarts the error-log cursor.
 */
#include "zemlocom.h"

#include "zemlocodec.h"
#include "zemloframe.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

namespace {

// Requests go from the service program to the controller.
const ZemloFrameEncoder& requestEncoder()
{
    // Built on first use and shared by every frame() call, which lets frame stay static; C++ makes
    // this one-time initialisation thread-safe.
    static const ZemloFrameEncoder encoder(QCA_CONTROLLER, QCA_UI_PROGRAM);
    return encoder;
}

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

// The cast gives 0 to 255, so a response code above 0x7F compares correctly with a quint8 instead
// of as a negative char.
quint8 byteAt(const QByteArray& bytes, int i)
{
    return quint8(bytes.at(i));
}

} // namespace

// The serial transport is the default; setTransport can replace it, for example with an in-process
// board.
ZemloCom::ZemloCom(QObject* parent)
    : QObject(parent)
    , m_port(new ZemloSerialTransport(this))
{
}

ZemloCom::~ZemloCom() = default;

void ZemloCom::setTransport(std::unique_ptr<ZemloTransport> transport)
{
    QMutexLocker lock(&m_mutex);
    m_port = std::move(transport);
}

// Settings are stored only on success, so a failed open keeps the previous m_settings; the failing
// transport is still closed so nothing half-open is left.
bool ZemloCom::open(const ZEMLO_COM_PORT_STRUCT& settings, bool quiet)
{
    QMutexLocker lock(&m_mutex);
    if (m_port->open(settings)) {
        if (!quiet)
            logLine(QStringLiteral("ZemloCom: Opened port ") + settings.portName);
        m_settings = settings;
        resetErrorLogPosition();
        return true;
    }
    if (!quiet)
        logLine(QStringLiteral("ZemloCom Can't open %1, error code %2").arg(settings.portName, m_port->errorText()));
    m_port->close();
    return false;
}

// Logs before taking the mutex and reports true whatever the transport did.
bool ZemloCom::close(bool quiet)
{
    if (!quiet)
        logLine(QStringLiteral("ZemloCom: Close port ") + m_port->portName());
    QMutexLocker lock(&m_mutex);
    m_port->close();
    return true;
}

bool ZemloCom::isOpen() const
{
    return m_port->isOpen();
}

bool ZemloCom::aborted()
{
    return QThread::currentThread()->isInterruptionRequested();
}

// When nothing has been sent yet, elapsed counts as 0 and the whole interval is waited. Example:
// interval 700 and last transmission 650 ms ago gives total 50, slept as 20, 20 and 10 ms.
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
        // Slices are at most 20 ms, so a stop request ends the wait within about one slice.
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 20)));
    }
}

QByteArray ZemloCom::frame(const QByteArray& payload)
{
    // Anything above kMaxPayload is refused here, and txRx reports the empty frame as an
    // unsupported operation.
    if (payload.size() > kMaxPayload) {
        logLine(QStringLiteral("ZemloCom frame refused, payload of %1 bytes").arg(payload.size()));
        return QByteArray();
    }
    return requestEncoder().encode(payload);
}

bool ZemloCom::deframe(QByteArray& buffer)
{
    return ZemloResponseReceiver::deframe(buffer);
}

bool ZemloCom::collect(QByteArray& response, const QByteArray& piece)
{
    return ZemloResponseReceiver::collect(response, piece);
}

// Returns true whenever the write succeeded, even if nothing came back; txRx then sees an empty
// response and rejects it on length.
bool ZemloCom::exchange(const QByteArray& out, QByteArray& response, long intervalMs)
{
    txWait(intervalMs);
    if (aborted())
        return false;

    // Whatever came in before the request is stale.
    m_port->discardInput();
    if (!m_port->write(out, m_settings.maxRxWait))
        return false;
    // The timer starts after the write, so both the spacing of the next request and the response
    // window count from the end of this transmission.
    m_lastTx.start();

    // The loop ends on a read wait with no data, on collect seeing an end byte, or once maxRxWait
    // has passed since the write; in each case the caller gets whatever was collected.
    for (;;) {
        if (!m_port->waitForReadyRead(m_settings.maxRxWait))
            break;
        if (collect(response, m_port->readAll()))
            break;
        if (m_lastTx.elapsed() > m_settings.maxRxWait)
            break;
    }
    return true;
}

// Fails, and logs unless quiet, when the payload cannot be framed, the thread was asked to stop,
// the port stays busy for maxRxWait, the write fails, deframing fails, or the answer has the wrong
// length or code.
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
        // The port's error text is copied while the mutex is still held, before another
        // transaction can change it.
        errorText = m_port->errorText();
        // Unlocking before deframing lets the next transaction use the port while this answer is
        // checked; only the peer log needs a lock from here on.
        m_mutex.unlock();
        QMutexLocker peerLogLock(&m_peerLogMutex);
        // An empty response skips deframing and fails the length check below, because every
        // command's answer is at least one byte long.
        if (sent && (response.isEmpty() || ZemloResponseReceiver::deframe(response, &m_peerLog))) {
            // Example: getStatus needs exactly 7 bytes starting with 0x0C (code 0x0D minus one).
            if (response.size() == expectedLength && byteAt(response, 0) == responseCode)
                ok = true;
            else if (!quiet)
                m_peerLog.logWith(QStringLiteral("ZemloCom tx/rx invalid response"), [&response] {
                    return QStringLiteral(" ( %1 ) : %2").arg(response.size()).arg(PeerLog::hexExcerpt(response));
                });
        }
    }
    if (!ok && !quiet)
        logLine(QStringLiteral("ZemloCom tx/rx failed, error code ") + errorText);
    return ok;
}

// --- commands --------------------------------------------------------------

using namespace ZemloCodec;

// On failure txRx logs its error first, then this adds a line that names the command; quiet
// suppresses both.
bool ZemloCom::transact(const ZemloCodec::Command& command, const QByteArray& request, QByteArray& answer,
                        const char* failure, long intervalMs, bool quiet)
{
    if (txRx(request, command.answerCode(), command.answerLength, answer, intervalMs, quiet))
        return true;
    if (!quiet)
        logLine(QStringLiteral("ZemloCom %1 failed").arg(QLatin1String(failure)));
    return false;
}

bool ZemloCom::getVersions(ZEMLO_VERSIONS_CLASS& versions, bool quiet)
{
    if (!isOpen())
        return false;
    QByteArray r;
    // getVersions is the only command that passes its quiet flag on; every other command always
    // logs failures.
    if (!transact(kGetVersions, request(kGetVersions), r, "getVersion", -1, quiet))
        return false;
    versions = ZemloCodec::versions(r);
    return true;
}

bool ZemloCom::setFactoryMode(bool on)
{
    if (!isOpen())
        return false;
    logLine(QStringLiteral("ZemloCom setFactoryMode ") + (on ? QStringLiteral("true") : QStringLiteral("false")));
    QByteArray r;
    return transact(kSetFactoryMode, factoryModeRequest(on), r, "setFactoryMode");
}

bool ZemloCom::getRtClock(QDateTime& clock)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!transact(kGetRtClock, request(kGetRtClock), r, "getRtClock"))
        return false;
    clock = rtClock(r);
    return true;
}

bool ZemloCom::setRtClock(const QDateTime& clock)
{
    if (!isOpen())
        return false;
    // The date is checked before anything is sent, so an out-of-range clock never reaches the
    // port.
    const QByteArray request = rtClockRequest(clock);
    if (request.isEmpty()) {
        logLine(QStringLiteral("ZemloCom setRtClock invalid date: ") + clock.toString(QStringLiteral("yy-MM-dd hh:mm:ss")));
        logLine(QStringLiteral("ZemloCom setRtClock failed"));
        return false;
    }
    QByteArray r;
    return transact(kSetRtClock, request, r, "setRtClock");
}

bool ZemloCom::getFreqVolt(ZEMLO_FREQ_VOLT_CLASS& freqVolt)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!transact(kGetFreqVolt, request(kGetFreqVolt), r, "getFreqVolt"))
        return false;
    freqVolt = ZemloCodec::freqVolt(r);
    return true;
}

bool ZemloCom::getCompressorSensor(ZEMLO_COMP_CLASS& sensors)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!transact(kGetCompressorSensor, request(kGetCompressorSensor), r, "getCompressorSensor"))
        return false;
    sensors = compressorSensor(r);
    return true;
}

bool ZemloCom::getStatus(ZEMLO_STATUS_CLASS& status)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!transact(kGetStatus, request(kGetStatus), r, "getStatus"))
        return false;
    status = ZemloCodec::status(r);
    return true;
}

bool ZemloCom::getState(ZEMLO_STATE_CLASS& state)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!transact(kGetState, request(kGetState), r, "getState"))
        return false;
    state = ZemloCodec::state(r);
    return true;
}

bool ZemloCom::getConfig(ZEMLO_CONFIG_CLASS& config)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!transact(kGetConfig, request(kGetConfig), r, "getConfig"))
        return false;
    config = ZemloCodec::config(r);
    return true;
}

bool ZemloCom::setConfig(const ZEMLO_CONFIG_CLASS& config)
{
    if (!isOpen())
        return false;
    const QByteArray request = configRequest(config);
    if (request.isEmpty()) {
        logLine(QStringLiteral("ZemloCom setConfig incomplete configuration"));
        logLine(QStringLiteral("ZemloCom setConfig failed"));
        return false;
    }
    QByteArray r;
    return transact(kSetConfig, request, r, "setConfig");
}

bool ZemloCom::getOption(ZEMLO_OPTION_CLASS& option)
{
    if (!isOpen())
        return false;
    QByteArray r;
    if (!transact(kGetOption, request(kGetOption), r, "getOption"))
        return false;
    option = ZemloCodec::option(r);
    return true;
}

bool ZemloCom::setOption(const ZEMLO_OPTION_CLASS& option)
{
    if (!isOpen())
        return false;
    const QByteArray request = optionRequest(option);
    if (request.isEmpty()) {
        logLine(QStringLiteral("ZemloCom setOption incomplete options"));
        logLine(QStringLiteral("ZemloCom setOption failed"));
        return false;
    }
    QByteArray r;
    return transact(kSetOption, request, r, "setOption");
}

bool ZemloCom::getErrors(QVector<ZemloEnums::ZEMLO_ERROR_ENUM>& errors)
{
    if (!isOpen())
        return false;
    errors.clear();
    QByteArray r;
    if (!transact(kGetErrors, request(kGetErrors), r, "getError")) {
        // A failed exchange leaves errors holding only ZERR_COMM, so a caller that lists the
        // errors still shows that communication failed.
        errors.append(ZemloEnums::ZERR_COMM);
        return false;
    }
    errors = ZemloCodec::errors(r);
    return true;
}

bool ZemloCom::getErrorLog(QVector<ZEMLO_ERROR_CLASS>& log)
{
    if (!isOpen())
        return false;
    log.clear();
    // The cursor decides which indices to read and fills log. The lambda only turns one read into
    // Failed (exchange failed), Empty (empty slot) or Entry.
    return m_errorLog.walk(
        [this](int index, ZEMLO_ERROR_CLASS& entry) {
            QByteArray r;
            if (!transact(kGetErrorLog, errorLogRequest(index), r, "getErrorLog"))
                return ZemloErrorLogCursor::Read::Failed;
            return errorLogEntry(r, entry) ? ZemloErrorLogCursor::Read::Entry : ZemloErrorLogCursor::Read::Empty;
        },
        log);
}

void ZemloCom::resetErrorLogPosition()
{
    m_errorLog.reset();
}

bool ZemloCom::clearErrorLog()
{
    if (!isOpen())
        return false;
    logLine(QStringLiteral("ZemloCom clearErrorLog"));
    QByteArray r;
    if (!transact(kClearErrorLog, request(kClearErrorLog), r, "clearErrorLog"))
        return false;
    // The board writes its log from slot 1 again.
    resetErrorLogPosition();
    return true;
}

bool ZemloCom::sendDebugCommand(const ZEMLO_COMMAND_STRUCT& command)
{
    if (!isOpen())
        return false;
    const QByteArray request = debugRequest(command);
    if (request.isEmpty()) {
        logLine(QStringLiteral("ZemloCom sendDebugCommand incomplete flags"));
        logLine(QStringLiteral("ZemloCom sendDebugCommand failed"));
        return false;
    }
    QByteArray r;
    return transact(kSendDebug, request, r, "sendDebugCommand");
}

bool ZemloCom::getBarrelData(QVector<ZEMLO_BARREL_DATA_CLASS>& barrels)
{
    if (!isOpen())
        return false;
    // Sized before the exchange, so on failure the caller keeps four entries: existing ones stay,
    // added ones are default-constructed.
    barrels.resize(4);
    QByteArray r;
    if (!transact(kGetBarrelData, request(kGetBarrelData), r, "getBarrelData"))
        return false;
    barrels = barrelData(r);
    return true;
}

bool ZemloCom::getTotals(ZemloEnums::ZEMLO_TOTALS_ENUM total, quint32& value)
{
    if (!isOpen())
        return false;
    // Only totals inside the enumeration produce a request; any other value is logged and never
    // sent.
    const QByteArray request = totalsRequest(total);
    if (request.isEmpty()) {
        logLine(QStringLiteral("ZemloCom getTotals no such total: %1").arg(int(total)));
        logLine(QStringLiteral("ZemloCom getTotals failed"));
        return false;
    }
    QByteArray r;
    if (!transact(kGetTotals, request, r, "getTotals"))
        return false;
    value = ZemloCodec::total(r);
    return true;
}

bool ZemloCom::setScreen(ZemloEnums::ZEMLO_SCREEN_ENUM screen)
{
    if (!isOpen())
        return false;
    qDebug().nospace() << "ZemloCom::setScreen " << screen;
    QByteArray r;
    return transact(kSetScreen, screenRequest(screen), r, "setScreen");
}

bool ZemloCom::refreshScreen()
{
    if (!isOpen())
        return false;
    logLine(QStringLiteral("ZemloCom::refreshScreen"));
    QByteArray r;
    return transact(kRefreshScreen, request(kRefreshScreen), r, "refreshScreen");
}

bool ZemloCom::pressKey(ZemloEnums::ZEMLO_KEY_ENUM key)
{
    if (!isOpen())
        return false;
    qDebug().nospace() << "ZemloCom::pressKey: " << key;
    QByteArray r;
    // The press's result is ignored. The release is spaced by m_keyReleaseInterval from the
    // press's transmission, and only the release's result is returned.
    transact(kPressKey, keyRequest(key), r, "pressKey");
    // The key is released whatever became of the press.
    return transact(kPressKey, keyRequest(ZemloEnums::ZKE_NO_KEY), r, "pressKey", m_keyReleaseInterval);
}
