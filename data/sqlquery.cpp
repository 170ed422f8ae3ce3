#include "sqlquery.h"

#include "databasebase.h"
#include "storehealth.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJSValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

int SqlQuery::lockRetryMs = 500;

namespace {

const QString kLocked = QStringLiteral("database is locked");

// A long lock would otherwise log a line per wait; the first wait and then
// every Nth are logged with the count, so the lock stays visible without
// flooding the log.
constexpr int kLockLogEvery = 20;

// The calling thread's wait for a lock after its stop request (see the
// header); the deadline starts with the first wait that sees the request.
thread_local int t_stopLockWaitMs = 0;
thread_local bool t_stopDeadlineArmed = false;
thread_local QDeadlineTimer t_stopDeadline;

// The calling thread's NoLockWait scopes (see the header).
thread_local int t_noWaitDepth = 0;
thread_local bool t_noWaitRefused = false;

} // namespace

SqlQuery::SqlQuery()
    : query(new QSqlQuery(QSqlDatabase::database(DatabaseBase::connectionName(), false)))
{
}

SqlQuery::SqlQuery(const QString& text)
    : SqlQuery()
{
    sqlText = text;
    prepare(text);
    exec();
}

SqlQuery::SqlQuery(const QString& text, const QVariantList& values)
    : SqlQuery()
{
    sqlText = text;
    prepare(text);
    bind(values);
    exec();
}

SqlQuery::~SqlQuery()
{
    query->finish();
    query->clear();
    delete query;
}

bool SqlQuery::retryOnDatabaseLocked(const std::function<bool()>& step)
{
    if (t_noWaitDepth > 0 && t_noWaitRefused)
        return false;
    int waits = 0;
    for (;;) {
        if (step())
            return true;
        if (query->lastError().databaseText() != kLocked)
            return false;
        if (t_noWaitDepth > 0) {
            t_noWaitRefused = true;
            return false;
        }
        // A thread asked to stop does not wait for another program's lock,
        // or only as long as it was given for that.
        qint64 pauseMs = lockRetryMs;
        if (QThread::currentThread()->isInterruptionRequested()) {
            if (t_stopLockWaitMs > 0 && !t_stopDeadlineArmed) {
                t_stopDeadline.setRemainingTime(t_stopLockWaitMs);
                t_stopDeadlineArmed = true;
            }
            if (t_stopLockWaitMs <= 0 || t_stopDeadline.hasExpired()) {
                qDebug() << "SqlQuery::retryOnDatabaseLocked database is locked, thread stopping: given up";
                return false;
            }
            pauseMs = qBound<qint64>(1, t_stopDeadline.remainingTime(), pauseMs);
        }
        ++waits;
        if (waits == 1 || waits % kLockLogEvery == 0)
            qDebug() << "SqlQuery::retryOnDatabaseLocked database is locked, waiting; waits so far:" << waits;
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
}

void SqlQuery::setStopLockWaitMs(int ms)
{
    t_stopLockWaitMs = ms;
    t_stopDeadlineArmed = false;
}

int SqlQuery::stopLockWaitMs()
{
    return t_stopLockWaitMs;
}

SqlQuery::NoLockWait::NoLockWait()
{
    if (t_noWaitDepth++ == 0)
        t_noWaitRefused = false;
}

SqlQuery::NoLockWait::~NoLockWait()
{
    if (--t_noWaitDepth == 0)
        t_noWaitRefused = false;
}

bool SqlQuery::NoLockWait::refused() const
{
    return t_noWaitRefused;
}

bool SqlQuery::lockRefused()
{
    return t_noWaitDepth > 0 && t_noWaitRefused;
}

bool SqlQuery::prepare(const QString& text)
{
    // A store found unusable at the start is not touched.
    if (!StoreHealth::fault().isEmpty())
        return false;
    return retryOnDatabaseLocked([this, &text] { return prepareOnce(text); });
}

void SqlQuery::bind(const QVariantList& values)
{
    for (const QVariant& v : values)
        addBindValue(v);
}

void SqlQuery::addBindValue(const QVariant& value)
{
    QVariant v = value;
    if (v.userType() == qMetaTypeId<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    m_values << v;
    query->addBindValue(v);
}

bool SqlQuery::exec()
{
    if (!StoreHealth::fault().isEmpty())
        return result = false;
    return retryOnDatabaseLocked([this] { return execOnce(); });
}

bool SqlQuery::prepareOnce(const QString& text)
{
    QElapsedTimer clock;
    clock.start();
    const bool ok = query->prepare(text);
    if (DatabaseBase::_debug)
        qDebug() << "[" << clock.elapsed() << "ms]" << DatabaseBase::connectionName() << "SQL: prepared"
                 << (ok ? "true" : "false") << text;
    // A full or damaged store is said once, not per statement.
    if (query->lastError().isValid() && query->lastError().databaseText() != kLocked
        && !StoreHealth::noteFailure(query->lastError()))
        qWarning() << "SQLERROR:" << query->lastError().text();
    // A repeated prepare drops earlier bindings; restore them.
    if (ok)
        for (const QVariant& v : qAsConst(m_values))
            query->addBindValue(v);
    return ok;
}

bool SqlQuery::execOnce()
{
    QElapsedTimer clock;
    clock.start();
    result = query->exec();
    if (DatabaseBase::_debug)
        qDebug() << "[" << clock.elapsed() << "ms]" << DatabaseBase::connectionName() << "SQL: executed "
                 << (result ? "true" : "false");
    // A locked database is waited out and logged by the retry, not here.
    if (result && !query->isSelect())
        StoreHealth::noteWriteDone();
    if (!result && query->lastError().databaseText() != kLocked && !StoreHealth::noteFailure(query->lastError()))
        qCritical() << "SQLERROR: [" << clock.elapsed() << "ms]" << DatabaseBase::connectionName() << "/n"
                    << (sqlText.isEmpty() ? query->lastQuery() : sqlText);
    return result;
}
