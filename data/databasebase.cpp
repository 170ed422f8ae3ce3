/*
 * Runs the table classes' SQL on one connection per thread to the encrypted live database.
 * Building a table object makes sure the thread's named connection exists and adds the object to a
 * thread-local tally. Destroying one lowers the tally, and closeDatabase closes only at zero. Each
 * generic operation goes through Statement: open (refused on a store fault or a missing key),
 * prepare, bind a value list, then execute. Table and column names placed in SQL text are first
 * checked by isIdentifier.
 */
#include "databasebase.h"

#include "secrets.h"
#include "sqlquery.h"
#include "storehealth.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QJSValue>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

bool DatabaseBase::_debug = false;

namespace {

const QString kDriver = QStringLiteral("QSQLCIPHER");

// Table objects alive in this thread. The connection is closed only when the
// last one goes: closing earlier would finalize another live query of the
// same thread and cut its results short.
thread_local int t_users = 0;

// A page's JavaScript array arrives as a QJSValue and is first turned into a plain list, so [5,
// "a"] binds 5 and "a". Any non-list value gives an empty list, so nothing is bound.
QVariantList toValueList(const QVariant& values)
{
    QVariant v = values;
    if (v.userType() == qMetaTypeId<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    // Only a list binds; the pages' old "leaveOpen" text or null is ignored.
    if (v.type() == QVariant::List || v.type() == QVariant::StringList)
        return v.toList();
    return QVariantList();
}

QString liveDatabasePath()
{
    return QDir::toNativeSeparators(TidewellPaths::liveDatabaseFile());
}

} // namespace

DatabaseBase::DatabaseBase(QObject* parent)
    : QObject(parent)
{
    const QString dir = TidewellPaths::databaseDir();
    if (!QDir(dir).exists())
        QDir().mkpath(dir);

    const QString name = connectionName();
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen() && !db.isValid()) {
        // A connection of this name left by a finished thread whose id was
        // reused belongs to that thread: replace it.
        if (QSqlDatabase::contains(name)) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
        qDebug() << "threadDatabaseConnection created " << liveDatabasePath();
        QSqlDatabase added = QSqlDatabase::addDatabase(kDriver, name);
        added.setDatabaseName(liveDatabasePath());
    }
    // Every object counts, even when the connection already existed, because the destructor
    // releases once per object.
    retainConnection();
}

DatabaseBase::~DatabaseBase()
{
    releaseConnection();
}

void DatabaseBase::retainConnection()
{
    ++t_users;
}

void DatabaseBase::releaseConnection()
{
    // The guard keeps the tally from going below zero. With two table objects the tally is 2:
    // deleting one leaves 1 and keeps the connection, and deleting the other reaches 0 and closes
    // it.
    if (t_users > 0)
        --t_users;
    if (t_users == 0)
        closeDatabase();
}

QString DatabaseBase::connectionName()
{
    // The connection is named by the thread id as a decimal number, so each thread finds only the
    // connection it added; a Qt connection may be used only from the thread that created it.
    return QStringLiteral("%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

bool DatabaseBase::openDatabase()
{
    QElapsedTimer clock;
    clock.start();
    if (_debug)
        qDebug() << "";
    // The connection is fetched without opening, so the open below comes only after the fault and
    // key checks.
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (db.isOpen()) {
        if (_debug)
            qDebug() << "[" << clock.elapsed() << "ms]" << connectionName() << "DB: IS OPEN";
        return true;
    }
    // A store found unusable at the start is never opened again.
    if (!StoreHealth::fault().isEmpty())
        return false;
    // The key is the connection's password: the driver applies it before
    // anything is read, so it never stands in SQL text or in a log line.
    const QString key = Secrets::databasePassphrase();
    if (key.isEmpty()) {
        qCritical() << "Error:" << "openDatabase" << "no database key in the settings; not opening";
        return false;
    }
    db.setPassword(key);
    const bool ok = db.open();
    // The key is cleared right after the open so it does not stay set on the connection object.
    db.setPassword(QString());
    if (_debug)
        qDebug() << "[" << clock.elapsed() << "ms]" << connectionName() << "DB: OPENED";
    if (!ok)
        qDebug() << "Error:" << "openDatabase" << db.lastError().text();
    return ok;
}

bool DatabaseBase::closeDatabase()
{
    if (t_users > 0)
        return false; // still in use by a table object of this thread
    QElapsedTimer clock;
    clock.start();
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    db.close();
    if (_debug)
        qDebug() << "[" << clock.elapsed() << "ms]" << connectionName() << "DB: CLOSED ";
    const bool stillOpen = db.isOpen();
    if (stillOpen)
        qDebug() << "Error:" << "closeDatabase" << db.lastError().text();
    if (_debug)
        qDebug() << "";
    // Returns true when the close failed, the reverse of the meaning of openDatabase's result.
    return stillOpen;
}

bool DatabaseBase::closeDatabaseNow()
{
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    db.close();
    qDebug() << connectionName() << "DB: CLOSED on request";
    return db.isOpen();
}

namespace {

// A failure that is no news: a statement refused for the lock, or a store
// that is unusable, full or damaged (said once elsewhere).
bool quiet(const SqlQuery& q)
{
    return SqlQuery::lockRefused() || !StoreHealth::fault().isEmpty()
           || StoreHealth::isStoreFailure(q.query->lastError());
}

// Common frame of the generic operations: open, prepare, bind, execute.
struct Statement
{
    // Members start in declaration order, so this must stay above q for the open to come first.
    bool opened = DatabaseBase::openDatabase(); // before the query is made on the connection
    SqlQuery q;
    bool ok = false;
    Statement(const QString& sql, const QVariant& values)
    {
        q.sqlText = sql;
        q.prepare(sql);
        q.bind(toValueList(values));
        ok = q.exec();
    }
    void logFailure(const char* operation, const QString& sql) const
    {
        if (quiet(q))
            return;
        qDebug() << "Error:" << operation << sql + QStringLiteral(" resulted in error");
        qDebug() << "!!! query failed: " << q.query->lastError().text() << " !!!";
    }
};

} // namespace

// Gives the first column of the first row as an int, or -1 for no row or a failed statement; a
// text value such as "abc" converts to 0. The remaining rows are stepped through so the statement
// runs to its end.
int DatabaseBase::genericGetID(const QString& sql, const QVariant& values)
{
    Statement s(sql, values);
    if (!s.ok) {
        s.logFailure("genericGetID", sql);
        return -1;
    }
    int id = -1;
    if (s.q.query->next())
        id = s.q.query->value(0).toInt();
    while (s.q.query->next()) {
    }
    return id;
}

QVariantList DatabaseBase::genericGetIDs(const QString& sql, const QVariant& values)
{
    QVariantList ids;
    {
        Statement s(sql, values);
        if (s.ok) {
            while (s.q.query->next())
                ids << s.q.query->value(0).toInt();
            return ids;
        }
        s.logFailure("genericGetIDs", sql);
    }
    closeDatabase();
    return ids;
}

// Returns the first column of the first row as text, so 42 becomes "42"; no row or a failure gives
// an empty string.
QVariant DatabaseBase::genericGetColumn(const QString& sql, const QVariant& values)
{
    {
        Statement s(sql, values);
        if (s.ok) {
            QString text;
            if (s.q.query->next())
                text = s.q.query->value(0).toString();
            while (s.q.query->next()) {
            }
            return text;
        }
        s.logFailure("genericGetColumn", sql);
    }
    closeDatabase();
    return QString();
}

QVariantList DatabaseBase::genericGetColumnList(const QString& sql, const QVariant& values)
{
    QVariantList list;
    {
        Statement s(sql, values);
        if (s.ok) {
            while (s.q.query->next())
                list << s.q.query->value(0);
            return list;
        }
        s.logFailure("genericGetColumnList", sql);
    }
    closeDatabase();
    return list;
}

QVariant DatabaseBase::genericGetMapList(const QString& sql, const QVariant& values)
{
    QVariantList rows;
    Statement s(sql, values);
    if (s.ok && !s.q.query->lastError().isValid()) {
        const int count = s.q.query->record().count();
        while (s.q.query->next()) {
            QVariantList row;
            row.reserve(count);
            for (int i = 0; i < count; ++i)
                row << s.q.query->value(i);
            rows << QVariant(row);
        }
    }
    return QVariant(rows);
}

bool DatabaseBase::genericQuery(const QString& sql, const QVariant& values)
{
    {
        Statement s(sql, values);
        if (s.ok)
            return true;
        if (quiet(s.q))
            return false;
        qDebug() << "Error:" << "genericQuery" << "while executing query: " + sql;
        qDebug() << "!!! query failed: " << s.q.query->lastError().text() << " !!!";
    }
    closeDatabase();
    return false;
}

namespace {

int columnCount(const QString& table)
{
    DatabaseBase::openDatabase();
    SqlQuery q;
    q.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    int count = 0;
    if (q.exec())
        while (q.query->next())
            ++count;
    return count;
}

} // namespace

// Returns the first row with that id as a list of column texts, one per column counted; the id is
// bound as text.
QVariantList DatabaseBase::getRowAsList(const QString& table, int databaseID)
{
    QVariantList list;
    if (!isIdentifier(table)) {
        qDebug() << "Error:" << "getRowAsList" << "not a table name:" << table;
        return list;
    }
    const int count = columnCount(table);
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE id=?").arg(table);
    {
        Statement s(sql, QVariantList{QString::number(databaseID)});
        if (s.ok) {
            if (s.q.query->next())
                for (int i = 0; i < count; ++i)
                    list << s.q.query->value(i).toString();
            while (s.q.query->next()) {
            }
            return list;
        }
        s.logFailure("getRowAsList", sql);
    }
    closeDatabase();
    return list;
}

// Every matching row is appended flat, followed by the column count once, so two rows of three
// columns give six strings and then 3. An empty keyName selects all rows. No match gives an empty
// list without the count.
QVariantList DatabaseBase::getRowAsList(const QString& table, const QString& keyName, const QString& keyValue)
{
    QVariantList list;
    if (!isIdentifier(table) || (!keyName.isEmpty() && !isIdentifier(keyName))) {
        qDebug() << "Error:" << "getRowAsList" << "not a table or column name:" << table << keyName;
        return list;
    }
    const int count = columnCount(table);
    QString sql;
    QVariantList values;
    if (!keyName.isEmpty()) {
        sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, keyName);
        values << keyValue;
    } else {
        sql = QStringLiteral("SELECT * FROM %1").arg(table);
    }
    {
        Statement s(sql, values);
        if (s.ok) {
            while (s.q.query->next())
                for (int i = 0; i < count; ++i)
                    list << s.q.query->value(i).toString();
            if (!list.isEmpty())
                list << count;
            return list;
        }
        s.logFailure("getRowAsList", sql);
    }
    closeDatabase();
    return list;
}

bool DatabaseBase::runWithoutWaiting(const QJSValue& function)
{
    SqlQuery::NoLockWait noWait;
    QJSValue call = function;
    // A script error is only logged; the result reports lock refusals alone, so it can be true
    // even when the function threw.
    const QJSValue result = call.call();
    if (result.isError())
        qWarning().noquote() << "DatabaseBase::runWithoutWaiting:" << result.toString();
    return !noWait.refused();
}

bool DatabaseBase::isIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // The pattern is anchored: "cups_2" passes, while "2cups", "a b" and an empty name fail.
    return re.match(name).hasMatch();
}

QString DatabaseBase::quoted(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    // For example, it's becomes 'it''s': the apostrophe is doubled inside the added quotes.
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}
