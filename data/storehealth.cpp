/*
 * Decides whether the live SQLite store can be used and reports failures of the store itself once
 * per process. check() opens the file with the key on a separate connection, runs the quick check,
 * and keeps any reason as the fault behind a mutex. An atomic flag lets fault() skip the lock when
 * no fault is set. noteFailure() sorts errors by SQLite's primary code and logs full and damaged
 * states only the first time each is seen; noteWriteDone() ends the full state. A thread-local
 * flag tells each thread, through takeFullFailure(), that one of its own statements met a full
 * store.
 */
#include "storehealth.h"

#include "secrets.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

#include <sqlite3.h>

namespace {

QMutex g_mutex;
QString g_fault;
std::atomic<bool> g_hasFault{false};
std::atomic<bool> g_full{false};
std::atomic<bool> g_damageSaid{false};
thread_local bool t_fullFailure = false;

int sqliteCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // The native code is SQLite's extended result; keeping the low eight bits gives the primary
    // code, so 266 becomes 10. Non-numeric text gives -1.
    return ok ? (code & 0xff) : -1;
}

QString liveFile()
{
    return TidewellPaths::liveDatabaseFile();
}

// Opens the file on a connection of its own and runs the quick check;
// the reason it cannot be used, or empty.
QString quickCheck(const QString& key)
{
    const QString name = QStringLiteral("storecheck");
    QString reason;
    {
        // The inner scope destroys db before removeDatabase(), which needs every handle of the
        // connection released.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLCIPHER"), name);
        db.setDatabaseName(liveFile());
        db.setPassword(key);
        const bool opened = db.open();
        // The key is dropped from the connection as soon as open() has used it.
        db.setPassword(QString());
        if (!opened) {
            reason = db.lastError().databaseText();
            if (reason.isEmpty())
                reason = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                // Another program holding the store's lock is no fault: the
                // file is in use, so it can be read.
                const int code = sqliteCode(q.lastError());
                if (code != SQLITE_BUSY && code != SQLITE_LOCKED)
                    reason = q.lastError().databaseText();
            } else {
                QStringList problems;
                while (q.next())
                    problems << q.value(0).toString();
                // A sound file answers one row "ok". Otherwise up to three of the check's lines
                // become the reason.
                if (problems != QStringList{QStringLiteral("ok")})
                    reason = QStringLiteral("the check found: %1")
                                 .arg(problems.mid(0, 3).join(QStringLiteral("; ")).simplified());
            }
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return reason;
}

} // namespace

namespace StoreHealth {

QString check()
{
    // Cleared first, so a repeated check does not keep an earlier fault.
    setFault(QString());
    const QFileInfo file(liveFile());
    if (!file.exists() || file.size() == 0)
        return QString();
    QString why;
    const QString key = Secrets::databasePassphrase(&why);
    // Having no key counts as a fault, with the reason Secrets gave.
    const QString reason = key.isEmpty() ? QStringLiteral("no database key (%1)").arg(why) : quickCheck(key);
    if (reason.isEmpty())
        return QString();
    setFault(reason);
    qCritical().noquote() << QStringLiteral("Store: the database %1 cannot be used: %2; it is left as it is and "
                                            "nothing is read from or written to it")
                                 .arg(file.absoluteFilePath(), reason);
    return reason;
}

QString fault()
{
    // When no fault is set, this returns without the mutex.
    if (!g_hasFault.load())
        return QString();
    QMutexLocker lock(&g_mutex);
    return g_fault;
}

void setFault(const QString& reason)
{
    QMutexLocker lock(&g_mutex);
    g_fault = reason;
    g_hasFault.store(!reason.isEmpty());
}

bool isFull(const QSqlError& error)
{
    return sqliteCode(error) == SQLITE_FULL;
}

bool isStoreFailure(const QSqlError& error)
{
    const int code = sqliteCode(error);
    return code == SQLITE_FULL || code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

bool noteFailure(const QSqlError& error)
{
    const int code = sqliteCode(error);
    // Stays set until takeFullFailure() reads it, so several refusals between calls are reported
    // once.
    t_fullFailure = t_fullFailure || code == SQLITE_FULL;
    if (code == SQLITE_FULL) {
        // exchange() returns the old value, so only the first thread to see the full store logs
        // it.
        if (!g_full.exchange(true))
            qCritical().noquote() << QStringLiteral("Store: %1 is full: writes are refused until there is room")
                                         .arg(liveFile());
        return true;
    }
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        if (!g_damageSaid.exchange(true))
            qCritical().noquote() << QStringLiteral("Store: %1 cannot be read: %2").arg(liveFile(), error.databaseText());
        return true;
    }
    return false;
}

void noteWriteDone()
{
    // Logs the recovery only when the store had been marked full.
    if (g_full.exchange(false))
        qWarning().noquote() << QStringLiteral("Store: %1 takes writes again").arg(liveFile());
}

bool takeFullFailure()
{
    const bool was = t_fullFailure;
    t_fullFailure = false;
    return was;
}

bool failureSaid()
{
    return g_hasFault.load() || g_full.load();
}

bool full()
{
    return g_full.load();
}

} // namespace StoreHealth
