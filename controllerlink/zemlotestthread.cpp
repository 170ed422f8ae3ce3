#include "zemlotestthread.h"

#include "tabledictionary.h"

#include <QDebug>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <climits>

namespace {

// Exit code of the wait loop when one of our own steps ends it; a thread
// that is quitting ends it with 0 or makes it return -1 at once.
constexpr int kStepDone = 1;

const unsigned char kPollF7[] = {0xF7};
constexpr quint8 kMerchAnswer = 0xF6;
constexpr quint8 kUiVersionRequest = 0x01;

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

QString listText(const QSet<QString>& ports)
{
    QStringList sorted(ports.begin(), ports.end());
    std::sort(sorted.begin(), sorted.end());
    return QStringLiteral("(%1)").arg(sorted.join(QStringLiteral(", ")));
}

QSet<QString> toSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

ZemloTestThread::ZemloTestThread(QObject* parent)
    : QObject(parent)
    , m_loop(this)
    , m_stepTimer(this)
    , m_testTimer(this)
{
    logLine(QStringLiteral("ZemloTestThread::ZemloTestThread CONSTRUCTOR"));
}

ZemloTestThread::~ZemloTestThread()
{
    logLine(QStringLiteral("ZemloTestThread::~ZemloTestThread DESTRUCTOR"));
    dropPort();
}

bool ZemloTestThread::stopThread(QThread* thread, unsigned long waitMs)
{
    if (!thread || !thread->isRunning())
        return true;
    // quit() also ends the test's nested wait, which the test takes as an
    // abort; no queued call is needed, so this works whatever the test
    // object's state (it may already have deleted itself).
    thread->requestInterruption();
    thread->quit();
    if (thread->wait(waitMs))
        return true;
    logLine(QStringLiteral("ZemloTestThread::stopThread test thread still running after %1 ms").arg(waitMs));
    return false;
}

void ZemloTestThread::run()
{
    logLine(QStringLiteral("ZemloTestThread::run"));
    connect(&m_stepTimer, &QTimer::timeout, this, &ZemloTestThread::timeout, Qt::UniqueConnection);
    connect(&m_testTimer, &QTimer::timeout, this, &ZemloTestThread::testTimeout, Qt::UniqueConnection);
    m_testTimer.setSingleShot(true);

    m_knownPorts = toSet(QuencoComPort::getPortList(true));
    m_loggedPorts = m_knownPorts;
    logLine(QStringLiteral("ZemloTestThread current ports: ") + listText(m_knownPorts));

    if (!m_aborted) {
        emit waitingForMerchCable();
        waitForCable();
    }
    if (!m_aborted) {
        emit waitingForUiCable();
        waitForCable();
    }
    m_waitingForPort = false;
    emit startingTest();

    bool timedOut = false;
    if (!m_aborted) {
        testMerchPort(m_merchPort);
        timedOut = m_timedOut;
        m_timedOut = false;
        if (!m_aborted) {
            testZemloUiPort(m_uiPort);
            timedOut = timedOut || m_timedOut;
            m_timedOut = false;
        }
    }

    m_stepTimer.stop();
    m_testTimer.stop();
    emit testComplete(m_merchResult, m_uiResult, m_aborted, timedOut);
    emit finished();
    logLine(QStringLiteral("ZemloTestThread FINISHED"));
}

void ZemloTestThread::waitForCable()
{
    m_waitingForPort = true;
    m_stepTimer.setSingleShot(false);
    m_stepTimer.start(m_scanIntervalMs);
    waitStep();
    m_stepTimer.stop();
}

bool ZemloTestThread::waitStep()
{
    if (!m_aborted && !QThread::currentThread()->isInterruptionRequested()) {
        const int result = m_loop.exec();
        if (result == kStepDone && !QThread::currentThread()->isInterruptionRequested())
            return !m_aborted;
    }
    if (!m_aborted) {
        logLine(QStringLiteral("ZemloTestThread: thread quitting"));
        m_aborted = true;
    }
    return false;
}

void ZemloTestThread::leaveLoop()
{
    if (m_loop.isRunning())
        m_loop.exit(kStepDone);
}

void ZemloTestThread::abort()
{
    logLine(QStringLiteral("ZemloTestThread::abort"));
    m_aborted = true;
    leaveLoop();
}

void ZemloTestThread::timeout()
{
    if (m_aborted || m_timedOut)
        return;
    if (m_retryPending) {
        // The port test waiting in openWithRetry opens its port again.
        m_retryPending = false;
        m_stepTimer.stop();
        leaveLoop();
        return;
    }
    if (!m_waitingForPort) {
        if (m_merchTestRunning && m_port && m_port->isOpen())
            m_port->txData(kPollF7, sizeof kPollF7);
        return;
    }
    scanPorts();
}

void ZemloTestThread::scanPorts()
{
    // Unlimited waits must not flood the log (1000 identical lines in a row
    // reboot the board): the list is logged when it changes.
    const QSet<QString> now = toSet(QuencoComPort::getPortList(false));
    if (now != m_loggedPorts) {
        m_loggedPorts = now;
        logLine(QStringLiteral("ZemloTestThread current ports: ") + listText(now));
    }

    // A port that went away is forgotten, so that plugging it in again
    // counts as new; compared by name, so that one going and another coming
    // between two scans is still seen.
    m_knownPorts.intersect(now);
    QSet<QString> fresh = now;
    fresh.subtract(m_knownPorts);
    if (fresh.isEmpty())
        return;
    // Either way they do not count as new again.
    m_knownPorts.unite(fresh);

    if (fresh.size() > 1) {
        logLine(QStringLiteral("ZemloTestThread: Detected multiple new ports: ") + listText(fresh));
        return;
    }
    const QString port = *fresh.constBegin();
    if (m_merchPort.isEmpty()) {
        m_merchPort = port;
        logLine(QStringLiteral("ZemloTestThread merch port: ") + port);
    } else {
        m_uiPort = port;
        logLine(QStringLiteral("ZemloTestThread UI port: ") + port);
    }
    m_stepTimer.stop();
    leaveLoop();
}

QuencoComPort* ZemloTestThread::openPort(const QString& port, bool bLog)
{
    auto* p = new QuencoComPort(this);
    connect(p, &QuencoComPort::rxDataReady, this, &ZemloTestThread::rxDataReady);
    m_portSettings.portName = port;
    m_portSettings.baud = QSerialPort::Baud38400;
    m_portSettings.dataBits = QSerialPort::Data8;
    m_portSettings.flowControl = QSerialPort::NoFlowControl;
    m_portSettings.parity = QSerialPort::NoParity;
    m_portSettings.stopBits = QSerialPort::OneStop;
    if (p->open(m_portSettings, bLog) != QPE_NONE) {
        delete p;
        return nullptr;
    }
    return p;
}

bool ZemloTestThread::openWithRetry(const QString& port)
{
    // The first attempt logs; the retries stay quiet, ten a second.
    for (int attempt = 0;; ++attempt) {
        m_port = openPort(port, attempt == 0);
        if (m_port) {
            if (attempt > 0)
                logLine(QStringLiteral("ZemloTestThread opened %1 after %2 retries").arg(port).arg(attempt));
            return true;
        }
        if (attempt == 0)
            logLine(QStringLiteral("ZemloTestThread retry later..."));
        m_retryPending = true;
        m_stepTimer.setSingleShot(false);
        m_stepTimer.start(m_openRetryMs);
        const bool going = waitStep();
        m_retryPending = false;
        m_stepTimer.stop();
        if (!going || m_timedOut)
            return false;
    }
}

void ZemloTestThread::dropPort()
{
    delete m_port; // closes it
    m_port = nullptr;
}

void ZemloTestThread::testMerchPort(const QString& port)
{
    logLine(QStringLiteral("ZemloTestThread::testMerchPort ") + port);
    m_stepTimer.setSingleShot(false);
    m_testTimer.setSingleShot(true);
    m_portSettings.rxAddress = QCA_CONTROLLER;
    m_portSettings.txAddress = QCA_MERCHANDISER;
    m_merchTestRunning = true;
    m_testTimer.start(m_merchTestMs);
    if (!openWithRetry(port)) {
        m_testTimer.stop();
        return;
    }
    // An 0xF7 poll every step; the test's whole time counts from the open.
    m_stepTimer.start(m_pollIntervalMs);
    m_testTimer.start(m_merchTestMs);
    waitStep();
    m_stepTimer.stop();
    m_testTimer.stop();
    dropPort();
}

void ZemloTestThread::testZemloUiPort(const QString& port)
{
    logLine(QStringLiteral("ZemloTestThread::testZemloUiPort ") + port);
    m_merchTestRunning = false;
    // The controller's and the program's addresses on the UI port: we take
    // the controller's place and wait for the program's request.
    m_portSettings.rxAddress = QCA_CONTROLLER;
    m_portSettings.txAddress = QCA_UI_PROGRAM;

    int retry = kDefaultComRetryMs;
    {
        TableDictionary dictionary; // this thread's database connection
        retry = TableDictionary::getDictionaryValue(QStringLiteral("zemloComRetry"), kDefaultComRetryMs);
    }
    // Not a number, zero or negative would end the test at once or never.
    if (retry <= 0)
        retry = kDefaultComRetryMs;
    const int limit = retry > INT_MAX / 2 ? INT_MAX : 2 * retry;

    m_testTimer.setSingleShot(true);
    m_testTimer.start(limit);
    if (!openWithRetry(port)) {
        m_testTimer.stop();
        return;
    }
    // Nothing is sent: the test waits for a request to arrive.
    m_testTimer.start(limit);
    waitStep();
    m_testTimer.stop();
    dropPort();
}

void ZemloTestThread::rxDataReady(QByteArray qbyaData, QString strPort, int nTxAddress)
{
    logLine(QStringLiteral("ZemloTestThread::rxDataReady %1 (0x%2): %3")
                .arg(strPort, QString::number(nTxAddress, 16), QString::fromLatin1(qbyaData.toHex())));
    if (m_aborted || m_timedOut || qbyaData.isEmpty())
        return;
    const quint8 code = quint8(qbyaData.at(0));
    if (code == kUiVersionRequest && !m_merchTestRunning) {
        logLine(QStringLiteral("ZemloTestThread: ZemloUI test successful"));
        m_uiResult = true;
        m_stepTimer.stop();
        leaveLoop();
        return;
    }
    if (code == kMerchAnswer && m_merchTestRunning && qbyaData.size() >= 4 && quint8(qbyaData.at(2)) == 0xFC
        && quint8(qbyaData.at(3)) == 0x01) {
        logLine(QStringLiteral("ZemloTestThread: Merch test successful"));
        m_merchResult = true;
        m_stepTimer.stop();
        leaveLoop();
    }
}

void ZemloTestThread::testTimeout()
{
    if (m_aborted)
        return;
    logLine(QStringLiteral("ZemloTestThread::testTimeout"));
    m_timedOut = true;
    leaveLoop();
}
