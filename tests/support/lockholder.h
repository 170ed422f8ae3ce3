#pragma once

// Another program's write lock on the store, as a backup script or a
// technician's sqlcipher shell takes it.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// A second process (the sqlcipher tool, key on its standard input) that
// holds an exclusive lock on the live database until release(), or at most
// `maxHoldS` seconds when that is given (then the tool is ended, and the
// lock goes with it): code that would wait for the lock in the test's own
// thread returns after that, and finds the lock gone.
class LockHolder
{
public:
    ~LockHolder() { release(); }

    bool hold(const QString& file, const QString& key, int timeoutMs = 10000, int maxHoldS = 0)
    {
        if (maxHoldS > 0)
            m_proc.start(QStringLiteral("timeout"), {QString::number(maxHoldS), QStringLiteral("sqlcipher"), file});
        else
            m_proc.start(QStringLiteral("sqlcipher"), {file});
        if (!m_proc.waitForStarted(timeoutMs))
            return false;
        // Another connection's short transaction (a thread of the test
        // writing) is waited for; a lock still not taken then ends the tool,
        // so "locked-now" means the lock is held.
        m_proc.write(QStringLiteral("PRAGMA key='%1';\n.bail on\n.timeout %2\nBEGIN EXCLUSIVE;\nSELECT 'locked-now';\n")
                         .arg(key)
                         .arg(timeoutMs / 2)
                         .toUtf8());
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains("locked-now")) {
            if (clock.elapsed() > timeoutMs || m_proc.state() != QProcess::Running)
                return false;
            m_proc.waitForReadyRead(100);
            out += m_proc.readAllStandardOutput();
        }
        return true;
    }

    void release()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.write("COMMIT;\n.quit\n");
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }

    // Asks the system, not the event loop: the caller may have been kept
    // from it while the lock went.
    bool holding()
    {
        if (m_proc.state() == QProcess::Running)
            m_proc.waitForFinished(0);
        return m_proc.state() == QProcess::Running;
    }

private:
    QProcess m_proc;
};
