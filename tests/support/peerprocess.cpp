/*
 * Runs the peer program as a child process and talks to it one line at a time. Commands go to its
 * standard input, each ending in a line feed. readAvailable collects its standard output in
 * m_buffer, splits it into whole lines and queues them in m_lines. waitFor, sync, pending and
 * clear all take from that one queue, so a line consumed by one call is not seen by another. start
 * must come first: it waits for the "ready " line and keeps its second word as the unique name.
 * stop, also run by the destructor, sends "quit" and kills the peer if it lingers.
 */
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

PeerProcess::PeerProcess()
{
    // Standard output carries the peer's lines; its errors go to the log.
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

PeerProcess::~PeerProcess()
{
    // stop returns at once when the process is not running, so destroying a peer that never
    // started is harmless.
    stop();
}

QString PeerProcess::program()
{
    const QString env = qEnvironmentVariable("TIDEWELL_TESTPEER");
    // An empty TIDEWELL_TESTPEER counts as unset, so the build-time path is used.
    return env.isEmpty() ? QStringLiteral(TIDEWELL_TESTPEER_PATH) : env;
}

bool PeerProcess::start(const QStringList& args, int timeoutMs)
{
    m_proc.start(program(), args);
    if (!m_proc.waitForStarted(timeoutMs))
        return false;
    // The ready line gets a full timeoutMs of its own, after the wait for the start, so the worst
    // case is about twice timeoutMs.
    const QString ready = waitFor(QStringLiteral("ready "), timeoutMs);
    if (ready.isNull())
        return false;
    // Field 1 of the space-separated line: "ready :1.42" gives ":1.42". A line with no second word
    // gives an empty name.
    m_uniqueName = ready.section(QLatin1Char(' '), 1, 1);
    return true;
}

void PeerProcess::send(const QString& command)
{
    m_proc.write(command.toUtf8() + '\n');
    // Waits up to a second so the command has left before the caller waits for the reply; the
    // result is not checked.
    m_proc.waitForBytesWritten(1000);
}

bool PeerProcess::sync(int timeoutMs)
{
    send(QStringLiteral("ping"));
    return !waitFor(QStringLiteral("pong"), timeoutMs).isNull();
}

bool PeerProcess::sync(QStringList* lines, int timeoutMs)
{
    send(QStringLiteral("ping"));
    for (;;) {
        // An empty prefix matches any line, so each line comes back in order until the "pong".
        const QString line = waitFor(QString(), timeoutMs);
        if (line.isNull())
            return false;
        if (line == QLatin1String("pong"))
            return true;
        lines->append(line);
    }
}

void PeerProcess::readAvailable()
{
    // Bytes after the last line feed stay in m_buffer until the rest of their line arrives:
    // "ab\ncd" queues "ab" and keeps "cd".
    m_buffer += m_proc.readAllStandardOutput();
    int nl;
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_buffer.left(nl));
        m_buffer.remove(0, nl + 1);
    }
}

QString PeerProcess::waitFor(const QString& prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        readAvailable();
        while (!m_lines.isEmpty()) {
            const QString line = m_lines.takeFirst();
            // Lines that do not match are taken out of the queue and lost.
            if (line.startsWith(prefix))
                return line;
        }
        // Checked only after the queue is drained, so lines the peer wrote before it exited are
        // still returned.
        if (deadline.hasExpired() || m_proc.state() == QProcess::NotRunning)
            return QString();
        // Keep the caller's own event loop (its bus endpoint) running.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Short 5 ms waits alternate with event processing, so both the pipe and the caller's loop
        // are served while waiting.
        m_proc.waitForReadyRead(5);
    }
}

QStringList PeerProcess::pending()
{
    readAvailable();
    // Returns a copy; the lines stay queued for later waits.
    return m_lines;
}

void PeerProcess::clear()
{
    // Reads first, so lines that have already arrived are dropped too. A partial line stays in
    // m_buffer.
    readAvailable();
    m_lines.clear();
}

void PeerProcess::stop()
{
    if (m_proc.state() == QProcess::NotRunning)
        return;
    send(QStringLiteral("quit"));
    if (!m_proc.waitForFinished(2000)) {
        // Kill only after "quit" has gone unanswered for two seconds.
        m_proc.kill();
        m_proc.waitForFinished(2000);
    }
}
