#include "singleapplication.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The pair the signal handler writes the signal's number to; the GUI
// thread reads the other end.
int g_stopSignalPipe[2] = {-1, -1};

const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls here: one byte written, errno kept. A full
// pipe already holds a signal that is still to be read.
void onStopSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    ssize_t ignored = ::write(g_stopSignalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

const char* stopSignalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a stop signal";
    }
}

} // namespace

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

void SingleApplication::catchStopSignals()
{
    if (m_stopNotifier)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_stopSignalPipe) != 0) {
        qWarning() << "SingleApplication: no pipe for the stop signals; they end the program at once:"
                   << strerror(errno);
        return;
    }
    m_stopNotifier = new QSocketNotifier(g_stopSignalPipe[0], QSocketNotifier::Read, this);
    connect(m_stopNotifier, &QSocketNotifier::activated, this, &SingleApplication::readStopSignal);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls carry on.
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) {
        if (sigaction(signal, &action, nullptr) != 0)
            qWarning() << "SingleApplication: the handler of" << stopSignalName(signal)
                       << "could not be installed:" << strerror(errno);
    }
}

void SingleApplication::readStopSignal()
{
    char bytes[16];
    ssize_t n = 0;
    while ((n = ::read(g_stopSignalPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (m_stopSignalled) {
                qDebug().noquote() << QStringLiteral("%1 received while quitting already")
                                          .arg(QLatin1String(stopSignalName(bytes[i])));
                continue;
            }
            m_stopSignalled = true;
            qDebug().noquote() << QStringLiteral("%1 received: quitting").arg(QLatin1String(stopSignalName(bytes[i])));
            emit stopSignalled();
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
