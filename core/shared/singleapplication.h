#pragma once

#include <QApplication>
#include <QList>

class QSocketNotifier;
class QThread;

// Application object shared by both programs: keeps the worker threads that
// must stop when the program quits, and catches exceptions that escape event
// delivery so that no exception ends the program.
//
// The stop signals of the system (SIGTERM at a reboot or an update, SIGINT,
// SIGHUP), once catchStopSignals() was called, end nothing at once: each
// becomes stopSignalled() in the GUI thread, which the program connects to
// its own quit, so that the orderly teardown runs (the workers' last writes,
// the log lines of what could not be written).
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int& argc, char** argv);

    void appendThread(QThread* thread);
    void shutdownThreads();

    bool notify(QObject* receiver, QEvent* event) override;

    // Longest wait for one registered thread at quit; a thread still running
    // after it is logged and left alone rather than destroyed while it runs.
    int threadStopTimeoutMs() const { return m_threadStopTimeoutMs; }
    void setThreadStopTimeoutMs(int ms) { m_threadStopTimeoutMs = ms; }

    // Catches SIGTERM, SIGINT and SIGHUP from now on (see above).
    void catchStopSignals();

public slots:
    void quitApp();

signals:
    // A stop signal arrived; emitted once, however many arrive.
    void stopSignalled();

private:
    void readStopSignal();

    QSocketNotifier* m_stopNotifier = nullptr;
    bool m_stopSignalled = false;
    QList<QThread*> m_threads;
    int m_threadStopTimeoutMs = 5000;
};
