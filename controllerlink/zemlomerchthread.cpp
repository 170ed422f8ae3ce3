/*
 * Plays the merchandiser display on a serial link: it finds the port on which frames from the
 * controller address arrive, then answers each poll there and passes on status changes.
 * findMerchPort tries the saved port alone first, then opens every port that is not excluded at
 * once. It then waits in a nested event loop until rxDataReady records the first port that
 * delivered a controller frame. One timer serves the probe wait, the repeating supervision period
 * and the retry after a failed search, and timeout uses m_supervising, m_frameSeen and m_lost to
 * decide whether to search again. A failed search emits a communication-error status and turns
 * logging off until a search succeeds.
 */
#include "zemlomerchthread.h"

#include "systemmessagesext.h"
#include "tabledictionary.h"

#include <QDebug>
#include <QThread>

// Static, so every instance shares it; it starts true so the first search logs.
std::atomic<bool> ZemloMerchThread::s_log{true};

namespace {

// Dictionary key of the port that last delivered controller frames in an all-ports search.
const QString kPortKey = QStringLiteral("zemloMerchPort");

// Wait-loop exit codes of our own; a thread that is quitting ends the loop
// with 0 (quit) or makes it return -1 at once.
constexpr int kWaitOver = 1;

// Poll codes and their fixed replies.
constexpr quint8 kPollStatus = 0x23;
constexpr quint8 kPollF7 = 0xF7;
constexpr quint8 kPollFF = 0xFF;
// answer sends each reply whole, with sizeof giving the length of its array.
const unsigned char kReplyStatus[] = {0x22};
const unsigned char kReplyF7[] = {0xF6, 0x0A, 0xFC, 0x01};
const unsigned char kReplyFF[] = {0xFE};

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

// Port names as the enumeration gives them ("ttyUSB0") or as paths.
QString portPath(const QString& port)
{
    // "ttyUSB0" becomes "/dev/ttyUSB0" and "/dev/ttyS1" is kept, so the excluded set matches
    // either spelling.
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

} // namespace

ZemloMerchThread::ZemloMerchThread(QObject* parent)
    : QObject(parent)
    , m_waitLoop(this)
    , m_timer(this)
    , m_lastBarrelStatus(4, ZemloEnums::MBS_UNKNOWN)
{
}

ZemloMerchThread::~ZemloMerchThread()
{
    delete m_port; // closes without logging
    m_port = nullptr;
}

void ZemloMerchThread::registerTypes()
{
    qRegisterMetaType<MERCH_STATUS_CLASS>("MERCH_STATUS_CLASS");
}

void ZemloMerchThread::run()
{
    logLine(QStringLiteral("ZemloMerchThread starting..."));
    if (!m_dictionary)
        m_dictionary = new TableDictionary(this);
    if (!m_messages)
        m_messages = new SystemMessagesExt(this);
    // UniqueConnection keeps a second call of run from connecting timeout twice, which would run
    // it twice per expiry.
    connect(&m_timer, &QTimer::timeout, this, &ZemloMerchThread::timeout, Qt::UniqueConnection);
    m_timer.setSingleShot(true);
    findMerchPort();
}

void ZemloMerchThread::excludePort(const QString& port)
{
    // The lock is needed because excludePort may run on another thread while a search reads the
    // set.
    QMutexLocker lock(&m_excludedMutex);
    m_excluded.insert(portPath(port));
}

bool ZemloMerchThread::isExcluded(const QString& port) const
{
    QMutexLocker lock(&m_excludedMutex);
    return m_excluded.contains(portPath(port));
}

QuencoComPort* ZemloMerchThread::openPort(QString port, bool bLog)
{
    // Signals are connected before opening, and only portName of the shared settings changes per
    // port. A port that fails to open is deleted and null is returned.
    auto* p = new QuencoComPort(this);
    connect(p, &QuencoComPort::rxDataReady, this, &ZemloMerchThread::rxDataReady);
    connect(p, &QuencoComPort::comError, this, &ZemloMerchThread::comError);
    m_portSettings.portName = port;
    if (p->open(m_portSettings, bLog) == QPE_NONE)
        return p;
    delete p;
    return nullptr;
}

bool ZemloMerchThread::waitForPoll()
{
    // rxDataReady and timeout end the loop with kWaitOver, and stop ends it with 0. A true result
    // only means "not stopping"; whether a frame came is told by m_foundPort.
    m_timer.start(m_probeWaitMs);
    const int result = m_waitLoop.exec();
    return result == kWaitOver && !m_stopping;
}

void ZemloMerchThread::findMerchPort()
{
    // A snapshot, so the whole search logs or stays quiet even though s_log changes at its end.
    const bool log = s_log;
    m_timer.stop();
    m_timer.setSingleShot(true);
    const QStringList ports = QuencoComPort::getPortList(log);
    if (log)
        logLine(QStringLiteral("ZemloMerchThread::findMerchPort in (%1)").arg(ports.join(QStringLiteral(", "))));

    m_portSettings = QUENCO_PORT_SET_CLASS();
    m_portSettings.rxAddress = kDisplayAddress;
    m_portSettings.txAddress = kControllerAddress;
    // The link in use is closed first so that its port can be probed again.
    if (m_port) {
        m_port->close(log);
        delete m_port;
        m_port = nullptr;
    }
    // rxDataReady fills this only while it is empty, so the first frame of this search decides.
    m_foundPort.clear();

    // The port of the last working link first, alone.
    const QString saved = TableDictionary::getDictionaryValue(kPortKey);
    QuencoComPort* savedPort = nullptr;
    if (!saved.isEmpty() && ports.contains(saved) && !isExcluded(saved)) {
        savedPort = openPort(saved, log);
        // If the saved port opened but the thread is stopping, the search ends here. If the wait
        // merely ran out, the all-ports probe follows.
        if (savedPort && !waitForPoll()) {
            delete savedPort;
            return;
        }
    }

    // A found port here can only be the saved one, because it was the only port open.
    if (savedPort && !m_foundPort.isEmpty()) {
        m_port = savedPort;
    } else {
        delete savedPort;
        // Every port at once; the first controller frame on any ends the wait.
        QVector<QuencoComPort*> opened;
        for (const QString& name : ports) {
            if (isExcluded(name))
                continue;
            if (QuencoComPort* p = openPort(name, log))
                opened.append(p);
        }
        // All opened ports share one probe wait, and the first controller frame on any of them
        // ends it.
        const bool going = waitForPoll();
        m_timer.stop();
        for (QuencoComPort* p : opened) {
            // Only the port whose name matches the found one is kept. Every other port is deleted,
            // and so are all of them when stopping.
            if (going && !m_port && !m_foundPort.isEmpty() && p->getPortName() == m_foundPort)
                m_port = p;
            else
                delete p;
        }
        // When stopping, the search ends with no port, no message and no timer.
        if (!going)
            return;
        if (m_port)
            TableDictionary::setDictionaryValue(kPortKey, m_foundPort);
    }

    // On success the timer repeats every supervision period. m_frameSeen is cleared so that each
    // period needs a fresh frame, and s_log is set so that the next failure logs again.
    if (m_port && m_port->isOpen()) {
        logLinkMessage(false, m_port->getPortName());
        emit merchandiserRunning(m_port->getPortName());
        m_timer.setSingleShot(false);
        m_supervising = true;
        m_frameSeen = false;
        m_timer.start(m_supervisionMs);
        s_log = true;
        return;
    }

    delete m_port;
    m_port = nullptr;
    if (log)
        logLinkMessage(true, QString());
    m_supervising = false;
    // m_lost makes the next timeout, after m_retryMs, start a new search.
    m_lost = true;
    m_timer.setSingleShot(true);
    m_timer.start(m_retryMs);
    emit merchandiserDisconnected();
    m_lastSysStatus = ZemloEnums::MSS_COMM_ERROR;
    // Later status polls are compared against this error status by readStatus.
    m_lastBarrelStatus.fill(ZemloEnums::MBS_BRL_ERROR, 4);
    MERCH_STATUS_CLASS status;
    status.sysStatus = m_lastSysStatus;
    status.barrels = m_lastBarrelStatus;
    emit merchandiserState(status);
    // Further failed searches stay quiet until a search finds a port.
    s_log = false;
}

void ZemloMerchThread::rxDataReady(QByteArray qbyaData, QString strPort, int nTxAddress)
{
    if (nTxAddress != kControllerAddress)
        return;
    // Without m_port a search is running, so the frame only marks its port and ends the probe
    // wait.
    if (!m_port) {
        // A search is running: this is the port. The frame is not answered.
        if (m_foundPort.isEmpty())
            m_foundPort = strPort;
        m_timer.stop();
        if (m_waitLoop.isRunning())
            m_waitLoop.exit(kWaitOver);
        return;
    }
    // A frame within the period keeps the link: the next timeout sees m_frameSeen.
    if (m_supervising)
        m_frameSeen = true;
    // The reply is sent before the status is read and emitted.
    answer(qbyaData);
    if (!qbyaData.isEmpty() && quint8(qbyaData.at(0)) == kPollStatus)
        readStatus(qbyaData);
}

void ZemloMerchThread::answer(const QByteArray& poll)
{
    // An empty frame maps to -1 and is logged as unexpected through the default case.
    switch (poll.isEmpty() ? -1 : int(quint8(poll.at(0)))) {
    case kPollF7:
        m_port->txData(kReplyF7, sizeof kReplyF7);
        break;
    case kPollFF:
        m_port->txData(kReplyFF, sizeof kReplyFF);
        break;
    case kPollStatus:
        m_port->txData(kReplyStatus, sizeof kReplyStatus);
        break;
    default:
        logUnexpected(poll);
        break;
    }
}

void ZemloMerchThread::logUnexpected(const QByteArray& poll)
{
    // A controller that keeps sending a code we do not know must not flood
    // the log (1000 identical lines in a row reboot the board).
    m_unexpected.log(QStringLiteral("ZemloMerchThread Unexpected command: ") + PeerLog::hexExcerpt(poll));
}

void ZemloMerchThread::readStatus(const QByteArray& poll)
{
    // Byte 1 the system status, bytes 3 to 6 the barrels; byte 2 is not
    // read; a byte beyond the end counts as 0.
    auto byteAt = [&poll](int i) { return i < poll.size() ? int(quint8(poll.at(i))) : 0; };
    // Example: the frame 23 05 xx 01 02 03 04 gives system status 5 and barrels 1, 2, 3, 4; the
    // frame 23 05 alone gives four barrels of 0.
    const int sysStatus = byteAt(1);
    // Compared in place: nearly every poll repeats the last status.
    bool same = sysStatus == m_lastSysStatus && m_lastBarrelStatus.size() == 4;
    for (int i = 0; same && i < 4; ++i)
        same = m_lastBarrelStatus.at(i) == byteAt(3 + i);
    if (same)
        return;
    QVector<ZemloEnums::MERCH_BRL_STAT_ENUM> barrels(4);
    for (int i = 0; i < 4; ++i)
        barrels[i] = ZemloEnums::MERCH_BRL_STAT_ENUM(byteAt(3 + i));
    m_lastSysStatus = sysStatus;
    m_lastBarrelStatus = barrels;
    MERCH_STATUS_CLASS status;
    status.sysStatus = sysStatus;
    status.barrels = barrels;
    emit merchandiserState(status);
}

void ZemloMerchThread::timeout()
{
    if (m_supervising) {
        // Example: with a 5000 ms period, a frame at 1200 ms keeps the link at the 5000 ms tick. A
        // tick at 10000 ms with no frame since then sets m_lost.
        m_lost = !m_frameSeen;
        m_frameSeen = false;
    }
    // m_lost is also set by a failed search, so the expiry of the retry wait starts the next
    // search.
    if (m_lost) {
        m_supervising = false;
        m_lost = false;
        findMerchPort();
        return;
    }
    // Otherwise the probe wait ran out, and waitForPoll returns with m_foundPort still empty.
    if (m_waitLoop.isRunning())
        m_waitLoop.exit(kWaitOver);
}

void ZemloMerchThread::comError(QUENCO_PORT_ERROR_ENUM eError, QString strPort)
{
    Q_UNUSED(eError);
    Q_UNUSED(strPort);
}

void ZemloMerchThread::stop()
{
    logLine(QStringLiteral("ZemloMerchThread::stop"));
    // Set before the loop exits, so waitForPoll returns false even if the loop returned kWaitOver.
    m_stopping = true;
    m_timer.stop();
    if (m_waitLoop.isRunning())
        m_waitLoop.exit(0);
    // This quits the event loop of the calling thread, so stop has to run in this object's thread
    // to end it.
    QThread::currentThread()->quit();
}

void ZemloMerchThread::logLinkMessage(bool bActive, const QString& strText)
{
    if (!m_messages)
        m_messages = new SystemMessagesExt(this);
    m_messages->logMessage(SysMsgsEnums::SM_MOD_WRENCHDECK, SysMsgsEnums::SM_SEV_CRITICAL,
                           bActive ? SysMsgsEnums::SM_STATE_ACTIVE : SysMsgsEnums::SM_STATE_EVENT,
                           SysMsgsEnums::SM_ID_ZEMLO_ER_SYSTEM_COMM_485, strText);
}
