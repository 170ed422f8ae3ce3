#pragma once

#include "quencocomport.h"

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class QThread;

// The cable test of the controller board's two USB-serial cables.
//
// The technician plugs in the merchandiser cable, then the UI cable; each is
// recognised as the serial port that is new in the system's port list. The
// merchandiser port must then answer a merchandiser poll (0xF7 from the
// controller's address, answered by the program's own merchandiser display
// emulation with F6 xx FC 01), and on the UI port a request of the program
// must arrive (its controller worker probes every port with a versions
// request, code 0x01, within two of its search intervals, `zemloComRetry`).
//
// One object per test, run in a QThread of its own by the controller API:
// the thread's started signal runs run(), finished() quits the thread and
// deletes the object. Every wait runs in the object's nested event loop,
// which delivers the queued abort().
//
// A port that cannot be opened (still held by another search, or not ready
// yet) is opened again every 100 ms until its test's time runs out or the
// test is aborted.
//
// A thread asked to quit (QThread::quit, as the application does when it
// ends) ends the test as aborted at once; see stopThread.
class ZemloTestThread : public QObject
{
    Q_OBJECT
public:
    // Default timings, in milliseconds.
    static constexpr int kScanIntervalMs = 1000;   // port scan while waiting for a cable
    static constexpr int kPollIntervalMs = 300;    // merchandiser polls
    static constexpr int kMerchTestMs = 60000;     // limit of the merchandiser test
    static constexpr int kOpenRetryMs = 100;       // after a failed open
    static constexpr int kDefaultComRetryMs = 30000; // `zemloComRetry` when unset

    explicit ZemloTestThread(QObject* parent = nullptr);
    ~ZemloTestThread() override;

    // Timings; set before the thread starts.
    void setScanInterval(int ms) { m_scanIntervalMs = ms; }
    void setPollInterval(int ms) { m_pollIntervalMs = ms; }
    void setMerchTestTime(int ms) { m_merchTestMs = ms; }
    void setOpenRetryInterval(int ms) { m_openRetryMs = ms; }

    // For the owner of the test thread, from its own thread at quit: asks the
    // test to end (as an abort) and waits for the thread at most waitMs.
    // False, logged, when the thread still runs at the limit; the caller must
    // then leave the thread object alive.
    static bool stopThread(QThread* thread, unsigned long waitMs);

signals:
    void finished();
    void waitingForMerchCable();
    void waitingForUiCable();
    void startingTest();
    void testComplete(bool bMerchResult, bool bUiResult, bool bAborted, bool bTimeout);

public slots:
    void run();
    void abort();
    void timeout();
    void testTimeout();
    void rxDataReady(QByteArray qbyaData, QString strPort, int nTxAddress);

private:
    QuencoComPort* openPort(const QString& port, bool bLog);
    // Opens the port under test into m_port, retrying while the test's time
    // lasts; false when the test timed out or was aborted first.
    bool openWithRetry(const QString& port);
    void testMerchPort(const QString& port);
    void testZemloUiPort(const QString& port);
    void waitForCable();
    void scanPorts();
    // Runs the event loop until a step ends it; false when the test was
    // aborted (also by the thread quitting).
    bool waitStep();
    void leaveLoop();
    void dropPort();

    QSet<QString> m_knownPorts;
    QSet<QString> m_loggedPorts;     // the list as last logged
    QString m_merchPort;
    QString m_uiPort;
    QuencoComPort* m_port = nullptr; // child; only while a port test runs
    QUENCO_PORT_SET_CLASS m_portSettings;
    QEventLoop m_loop;
    QTimer m_stepTimer;              // port scan, merchandiser poll, open retry
    QTimer m_testTimer;              // limit of one port test
    bool m_waitingForPort = false;
    bool m_merchTestRunning = false;
    bool m_merchResult = false;
    bool m_uiResult = false;
    bool m_timedOut = false;
    bool m_aborted = false;
    bool m_retryPending = false;

    int m_scanIntervalMs = kScanIntervalMs;
    int m_pollIntervalMs = kPollIntervalMs;
    int m_merchTestMs = kMerchTestMs;
    int m_openRetryMs = kOpenRetryMs;
};
