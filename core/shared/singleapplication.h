#pragma once

#include <QApplication>
#include <QList>

class QThread;

// Application object shared by both programs: keeps the worker threads that
// must stop when the program quits, and catches exceptions that escape event
// delivery so that no exception ends the program.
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

public slots:
    void quitApp();

private:
    QList<QThread*> m_threads;
    int m_threadStopTimeoutMs = 5000;
};
