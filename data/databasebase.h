#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Base of every table class of both programs.
//
// It holds no data: all operations are static and work on the calling
// thread's own connection to the encrypted live database. A thread gets its
// connection when it builds its first table object. The connection stays
// open while any table object of that thread is alive (closing it would
// finalize other live queries of the same thread and repeat the costly key
// derivation); it is closed when the last one of the thread goes.
class DatabaseBase : public QObject
{
    Q_OBJECT
public:
    explicit DatabaseBase(QObject* parent = nullptr);
    ~DatabaseBase() override;

    // Logs timing lines of opens, closes and statements when true.
    static bool _debug;

    static QString connectionName();
    static bool openDatabase();
    // Returns whether the connection is still open afterwards.
    static bool closeDatabase();
    // Closes this thread's connection even while table objects of the thread
    // hold it, for a caller that is about to have the database file replaced
    // (no query of the thread may be running). The next operation opens it
    // again. Returns whether it is still open afterwards.
    static bool closeDatabaseNow();

    // Generic operations for the pages and the table classes. Each runs one
    // statement; a failure gives the operation's failure value and log lines.
    // `values`, when given, are bound to the statement's placeholders ("?" or
    // ":name") in order; the pages' old second argument ("leaveOpen" or null)
    // is ignored.
    Q_INVOKABLE static int genericGetID(const QString& sql = QString(), const QVariant& values = QVariant());
    Q_INVOKABLE static QVariantList genericGetIDs(const QString& sql = QString(), const QVariant& values = QVariant());
    Q_INVOKABLE static QVariant genericGetColumn(const QString& sql = QString(), const QVariant& values = QVariant());
    Q_INVOKABLE static QVariantList genericGetColumnList(const QString& sql = QString(), const QVariant& values = QVariant());
    Q_INVOKABLE static QVariant genericGetMapList(const QString& sql = QString(), const QVariant& values = QVariant());
    Q_INVOKABLE static bool genericQuery(const QString& sql = QString(), const QVariant& values = QVariant());
    Q_INVOKABLE static QVariantList getRowAsList(const QString& table, int databaseID);
    Q_INVOKABLE static QVariantList getRowAsList(const QString& table, const QString& keyName,
                                                 const QString& keyValue = QString());

    // Calls `function` (a function of the page) with every statement it
    // runs refusing to wait for a locked database (SqlQuery::NoLockWait):
    // true when none of them found it locked. For a page of a thread that
    // must not wait; it applies what it read only when this is true.
    Q_INVOKABLE static bool runWithoutWaiting(const QJSValue& function);

    // Table maintenance from the defaults database (see databasebase_maintenance.cpp).
    static bool genericTableExists(const QString& table);
    static bool genericColumnExists(const QString& table, const QString& column);
    static bool genericAddColumn(const QString& table, const QString& column, const QString& definition);
    static bool genericDropTable(const QString& table);
    static bool genericRestoreTable(const QString& table);
    static bool genericUpdateTable(const QString& table);

    // True when `name` is a plain SQL identifier (letters, digits, '_'),
    // so it may stand bare in SQL text as a table or column name.
    static bool isIdentifier(const QString& name);
    // `text` as an SQL string literal, apostrophes doubled.
    static QString quoted(const QString& text);

private:
    static void retainConnection();
    static void releaseConnection();
};
