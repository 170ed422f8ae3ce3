#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

class QSqlQuery;

// A statement on the calling thread's connection. Prepare and execute are
// repeated every 500 ms while SQLite answers "database is locked"; bound
// values are kept across the repeats.
class SqlQuery
{
public:
    SqlQuery();
    explicit SqlQuery(const QString& text);
    SqlQuery(const QString& text, const QVariantList& values);
    ~SqlQuery();

    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;

    bool prepare(const QString& text);
    // Binds values to the prepared statement's placeholders in order.
    void bind(const QVariantList& values);
    void addBindValue(const QVariant& value);
    bool exec();
    bool retryOnDatabaseLocked(const std::function<bool()>& step);

    QSqlQuery* query;
    bool result = false;
    QString sqlText;

    // How long one wait lasts; 500 ms on the board, shorter in tests.
    static int lockRetryMs;

    // For the calling thread: how long a locked database is still waited
    // for once the thread has been asked to stop, counted from the first
    // wait that sees the stop request; then the statement gives up. 0 (the
    // default): given up at once. A worker whose queued writes must reach
    // the file at quit sets it when its thread starts.
    static void setStopLockWaitMs(int ms);
    static int stopLockWaitMs();

    // For the calling thread while it lives: a statement that finds the
    // database locked fails at once instead of waiting, and so does every
    // later statement of the scope, so that nothing is written on the
    // strength of a read that failed for the lock. For a thread that must
    // not wait (the pour program's GUI thread): it keeps what it has and
    // tries again later. Scopes nest; the outermost decides.
    class NoLockWait
    {
    public:
        NoLockWait();
        ~NoLockWait();
        NoLockWait(const NoLockWait&) = delete;
        NoLockWait& operator=(const NoLockWait&) = delete;
        // True once a statement of the scope found the database locked.
        bool refused() const;
    };
    // True inside a NoLockWait scope whose statements are being refused:
    // their failures are no faults and are not logged as such.
    static bool lockRefused();

private:
    bool prepareOnce(const QString& text);
    bool execOnce();
    QVariantList m_values;
};
