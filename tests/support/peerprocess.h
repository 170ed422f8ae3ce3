#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Drives one tidewell-testpeer process for a test or benchmark: starts it
// with options, sends commands on its standard input and waits for its
// output lines.
class PeerProcess
{
public:
    PeerProcess();
    ~PeerProcess();

    static QString program();

    // Starts the peer and waits for its "ready" line.
    bool start(const QStringList& args, int timeoutMs = 10000);
    // The peer's unique bus name, from its "ready" line.
    QString uniqueName() const { return m_uniqueName; }

    void send(const QString& command);
    // Sends "ping" and waits for "pong": the commands sent before it are
    // carried out and what the peer emitted has been routed by the bus.
    bool sync(int timeoutMs = 5000);
    // The same, keeping the lines that came before the "pong" in `lines`
    // (consumed); false when no "pong" came.
    bool sync(QStringList* lines, int timeoutMs = 5000);

    // Waits for the next unread line that starts with prefix, skipping and
    // consuming the lines before it; returns it, or a null string.
    QString waitFor(const QString& prefix, int timeoutMs = 5000);
    // Unread lines so far (reads what has arrived, waits for nothing).
    QStringList pending();
    void clear();

    // Ends the peer: "quit", then kill after a short wait.
    void stop();
    QProcess& process() { return m_proc; }

private:
    void readAvailable();

    QProcess m_proc;
    QByteArray m_buffer;
    QStringList m_lines;
    QString m_uniqueName;
};
