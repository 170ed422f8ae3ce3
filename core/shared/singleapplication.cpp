#include "singleapplication.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <exception>

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

void SingleApplication::appendThread(QThread* thread)
{
    m_threads.append(thread);
}

void SingleApplication::shutdownThreads()
{
    qDebug() << "shutting down threads";
    // Every worker learns at once that the program ends, so one that is
    // waiting on a slow peer can skip the rest of its queued work instead of
    // holding up the others.
    for (QThread* thread : qAsConst(m_threads))
        thread->requestInterruption();
    for (QThread* thread : qAsConst(m_threads)) {
        qDebug() << "quitting thread" << QThread::currentThreadId();
        thread->quit();
        // Keep this thread's events flowing so that queued signals from the
        // stopping worker are still delivered while we wait for it.
        QElapsedTimer clock;
        clock.start();
        while (thread->isRunning() && !thread->isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (clock.elapsed() > m_threadStopTimeoutMs) {
                qWarning() << "SingleApplication::shutdownThreads thread did not stop within"
                           << m_threadStopTimeoutMs << "ms";
                break;
            }
            QThread::msleep(1);
        }
    }
}

void SingleApplication::quitApp()
{
    qDebug() << "quitting";
    shutdownThreads();
    QCoreApplication::quit();
}

bool SingleApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qDebug() << "Exception thrown:" << e.what();
    } catch (...) {
        qDebug() << "... exception thrown";
    }
    return false;
}
