#include "qsqlcipherdriver.h"

// The key functions of SQLCipher are declared only with the codec enabled.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlDriverCreator>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <limits>

// One driver object per connection, one result object per QSqlQuery. All of
// them are used from the thread that owns the connection only.
//
// Lock discipline: the two programs share the file and serialise their writes
// through SQLite's file lock alone, so a statement must never keep a read
// lock longer than needed. A result reads one row ahead of the caller; when
// that step reports the end, the statement is reset at once, so the lock is
// gone as soon as the last row has been handed out. finish(), a failed step
// and deactivation reset the statement as well.

namespace {

const char kDriverName[] = "QSQLCIPHER";
const char kBusyTimeoutOption[] = "QSQLITE_BUSY_TIMEOUT";

class CipherDriver;

QString fromUtf16(const void* text)
{
    return text ? QString::fromUtf16(static_cast<const char16_t*>(text)) : QString();
}

// An error carrying SQLite's own message and code for `db`.
QSqlError sqliteError(sqlite3* db, const QString& what, QSqlError::ErrorType type)
{
    const int code = db ? sqlite3_errcode(db) : SQLITE_ERROR;
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    return QSqlError(what, text, type, QString::number(code));
}

// The Qt type of a declared column type, by SQLite's affinity rules.
QVariant::Type typeOfDeclared(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.isEmpty())
        return QVariant::Invalid;
    if (t.contains(QLatin1String("INT")))
        return QVariant::LongLong;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return QVariant::String;
    if (t.contains(QLatin1String("BLOB")))
        return QVariant::ByteArray;
    return QVariant::Double; // REAL and NUMERIC affinity
}

// True when `sql` holds nothing but blanks, semicolons and comments from `pos` on.
bool onlySeparatorsFrom(const QString& sql, int pos)
{
    const int n = sql.size();
    while (pos < n) {
        const QChar c = sql.at(pos);
        if (c.isSpace() || c == QLatin1Char(';')) {
            ++pos;
        } else if (c == QLatin1Char('-') && pos + 1 < n && sql.at(pos + 1) == QLatin1Char('-')) {
            const int eol = sql.indexOf(QLatin1Char('\n'), pos);
            pos = eol < 0 ? n : eol + 1;
        } else if (c == QLatin1Char('/') && pos + 1 < n && sql.at(pos + 1) == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), pos + 2);
            pos = end < 0 ? n : end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// Runs one statement to its end on `db`, handing every row to `onRow`.
template <typename OnRow>
bool runStatement(sqlite3* db, const QString& sql, QSqlError* error, const QString& what, OnRow onRow)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare16_v2(db, sql.utf16(), sql.size() * int(sizeof(QChar)), &stmt, nullptr);
    if (rc == SQLITE_OK && stmt) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            onRow(stmt);
    }
    const bool ok = (rc == SQLITE_OK || rc == SQLITE_DONE);
    if (!ok && error)
        *error = sqliteError(db, what, QSqlError::StatementError);
    sqlite3_finalize(stmt);
    return ok;
}

class CipherResult : public QSqlResult
{
public:
    explicit CipherResult(const CipherDriver* driver);
    ~CipherResult() override;

    // The connection is closing: the statement goes and the result is
    // inactive; a later exec() fails until the query is prepared again.
    void connectionClosing();
    void driverGone() { m_driver = nullptr; }

protected:
    bool prepare(const QString& query) override;
    bool exec() override;
    bool reset(const QString& query) override;
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool fetch(int i) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override { return -1; }
    int numRowsAffected() override { return m_rowsAffected; }
    QSqlRecord record() const override;
    QVariant lastInsertId() const override { return m_lastInsertId; }
    void detachFromResultSet() override;
    void setActive(bool active) override;
    void setForwardOnly(bool forward) override;

private:
    sqlite3* db() const;
    void finalizeStatement();
    void releaseRows();
    bool bindValues();
    bool bindOne(int index, const QVariant& value);
    int bindText(int index, const QString& text);
    QVector<QVariant> readRow() const;
    bool stepRow();
    bool ensureRow(int i);
    void dropRowsBefore(int i);

    CipherDriver* m_driver;
    sqlite3_stmt* m_stmt = nullptr;
    // Rows read from the statement and not yet dropped; m_rows[0] is row
    // m_firstRow. In forward-only mode only the current row and the one
    // read ahead are kept.
    QVector<QVector<QVariant>> m_rows;
    int m_firstRow = 0;
    bool m_done = true;          // the statement has no further rows (and was reset)
    QSqlError m_stepError;       // failure of a read-ahead step, reported by the next fetch
    int m_rowsAffected = -1;
    QVariant m_lastInsertId;
};

class CipherDriver : public QSqlDriver
{
public:
    CipherDriver() = default;
    ~CipherDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
              const QString& options) override;
    void close() override;
    QSqlResult* createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString& table) const override;
    QSqlIndex primaryIndex(const QString& table) const override;
    QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;

    sqlite3* connection() const { return m_db; }
    void attach(CipherResult* result) const { m_results.append(result); }
    void detach(CipherResult* result) const { m_results.removeOne(result); }

private:
    static sqlite3* openKeyed(const QString& db, const QByteArray& key, QSqlError* error);
    static bool writeNewFileHeader(sqlite3* handle);
    bool runTransactionStatement(const QString& sql, const QString& what);
    // Rows of "PRAGMA table_info" for `table`: name, type, notnull, default, pk.
    QVector<QVector<QVariant>> tableInfo(const QString& table) const;
    QSqlField fieldOf(const QVector<QVariant>& info, const QString& table) const;

    sqlite3* m_db = nullptr;
    mutable QVector<CipherResult*> m_results;
};

// ---------------------------------------------------------------- result

CipherResult::CipherResult(const CipherDriver* driver)
    : QSqlResult(driver), m_driver(const_cast<CipherDriver*>(driver))
{
    driver->attach(this);
}

CipherResult::~CipherResult()
{
    finalizeStatement();
    if (m_driver)
        m_driver->detach(this);
}

sqlite3* CipherResult::db() const
{
    return m_driver ? m_driver->connection() : nullptr;
}

void CipherResult::connectionClosing()
{
    finalizeStatement();
    QSqlResult::setActive(false);
    setAt(QSql::BeforeFirstRow);
}

void CipherResult::finalizeStatement()
{
    releaseRows();
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

void CipherResult::releaseRows()
{
    m_rows.clear();
    m_firstRow = 0;
    m_done = true;
    m_stepError = QSqlError();
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

bool CipherResult::prepare(const QString& query)
{
    finalizeStatement();
    m_rowsAffected = -1;
    m_lastInsertId = QVariant();
    setSelect(false);
    sqlite3* handle = db();
    if (!handle) {
        setLastError(QSqlError(QStringLiteral("Unable to prepare statement: the database is not open"), QString(),
                               QSqlError::ConnectionError));
        return false;
    }
    const void* tail = nullptr;
    const int rc = sqlite3_prepare16_v2(handle, query.utf16(), query.size() * int(sizeof(QChar)), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        setLastError(sqliteError(handle, QStringLiteral("Unable to prepare statement"), QSqlError::StatementError));
        finalizeStatement();
        return false;
    }
    if (!m_stmt) {
        setLastError(QSqlError(QStringLiteral("Unable to prepare statement: the text holds no statement"), QString(),
                               QSqlError::StatementError));
        return false;
    }
    const int used = int(static_cast<const QChar*>(tail) - query.constData());
    if (!onlySeparatorsFrom(query, used)) {
        finalizeStatement();
        setLastError(QSqlError(QStringLiteral("Unable to prepare statement: the text holds more than one statement"),
                               QString(), QSqlError::StatementError));
        return false;
    }
    return true;
}

bool CipherResult::reset(const QString& query)
{
    return prepare(query) && exec();
}

bool CipherResult::exec()
{
    releaseRows();
    setAt(QSql::BeforeFirstRow);
    m_rowsAffected = -1;
    m_lastInsertId = QVariant();
    sqlite3* handle = db();
    if (!m_stmt || !handle) {
        setLastError(QSqlError(QStringLiteral("Unable to execute statement: no prepared statement on an open database"),
                               QString(), QSqlError::StatementError));
        QSqlResult::setActive(false);
        return false;
    }
    // A statement that failed (for example on "database is locked") runs
    // again from the start with the values bound now.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    if (!bindValues()) {
        QSqlResult::setActive(false);
        return false;
    }

    const int changesBefore = sqlite3_total_changes(handle);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_done = false;
        m_rows.append(readRow());
        setSelect(true);
        QSqlResult::setActive(true);
        return true;
    }
    if (rc == SQLITE_DONE) {
        if (sqlite3_total_changes(handle) != changesBefore) {
            m_rowsAffected = sqlite3_changes(handle);
            m_lastInsertId = qlonglong(sqlite3_last_insert_rowid(handle));
        } else {
            m_rowsAffected = 0;
        }
        sqlite3_reset(m_stmt);
        m_done = true;
        setSelect(sqlite3_column_count(m_stmt) > 0);
        QSqlResult::setActive(true);
        return true;
    }
    const QSqlError error = sqliteError(handle, QStringLiteral("Unable to execute statement"),
                                        QSqlError::StatementError);
    sqlite3_reset(m_stmt);
    setLastError(error);
    QSqlResult::setActive(false);
    return false;
}

bool CipherResult::bindValues()
{
    const int count = sqlite3_bind_parameter_count(m_stmt);
    const QVector<QVariant>& values = boundValues();
    bool allPositional = true;
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(m_stmt, i);
        QVariant value;
        if (name && name[0] != '?') {
            // ":name": the value bound under that name (or by position for
            // its first occurrence, which Qt maps to the same slot).
            allPositional = false;
            value = boundValue(QString::fromUtf8(name));
        } else {
            if (i > values.size()) {
                setLastError(QSqlError(QStringLiteral("Parameter count mismatch"), QString(),
                                       QSqlError::StatementError));
                return false;
            }
            value = values.at(i - 1);
        }
        if (!bindOne(i, value)) {
            setLastError(sqliteError(db(), QStringLiteral("Unable to bind parameters"), QSqlError::StatementError));
            return false;
        }
    }
    if (allPositional && values.size() > count) {
        setLastError(QSqlError(QStringLiteral("Parameter count mismatch"), QString(), QSqlError::StatementError));
        return false;
    }
    return true;
}

bool CipherResult::bindOne(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    // A string binds as text, empty or not: QML hands an empty text over as
    // a null QString. Only a value without content of another type (no
    // value at all, QML's null) binds as NULL.
    if (value.userType() == QMetaType::QString) {
        rc = bindText(index, value.toString());
    } else if (value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.userType()) {
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::ULongLong:
            if (value.toULongLong() <= qulonglong(std::numeric_limits<qint64>::max()))
                rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            else
                rc = bindText(index, value.toString());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QDateTime:
            rc = bindText(index, value.toDateTime().toString(Qt::ISODateWithMs));
            break;
        default:
            rc = bindText(index, value.toString());
            break;
        }
    }
    return rc == SQLITE_OK;
}

int CipherResult::bindText(int index, const QString& text)
{
    // SQLite binds a null pointer as NULL: an empty text gets a pointer of its own.
    static const ushort empty = 0;
    const ushort* data = text.isEmpty() ? &empty : text.utf16();
    return sqlite3_bind_text16(m_stmt, index, data, text.size() * int(sizeof(QChar)), SQLITE_TRANSIENT);
}

QVector<QVariant> CipherResult::readRow() const
{
    const int columns = sqlite3_column_count(m_stmt);
    QVector<QVariant> row(columns);
    for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            row[i] = qlonglong(sqlite3_column_int64(m_stmt, i));
            break;
        case SQLITE_FLOAT:
            row[i] = sqlite3_column_double(m_stmt, i);
            break;
        case SQLITE_BLOB: {
            const char* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
            const int bytes = sqlite3_column_bytes(m_stmt, i);
            row[i] = bytes > 0 ? QByteArray(data, bytes) : QByteArray("");
            break;
        }
        case SQLITE_TEXT: {
            const QChar* data = static_cast<const QChar*>(sqlite3_column_text16(m_stmt, i));
            const int bytes = sqlite3_column_bytes16(m_stmt, i);
            row[i] = bytes > 0 ? QString(data, bytes / int(sizeof(QChar))) : QString(QLatin1String(""));
            break;
        }
        default:
            // NULL reads as a null text, whatever the column's declared
            // type, so that it converts to empty text rather than to 0.
            row[i] = QVariant(QVariant::String);
            break;
        }
    }
    return row;
}

bool CipherResult::stepRow()
{
    if (m_done || !m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_rows.append(readRow());
        return true;
    }
    if (rc != SQLITE_DONE)
        m_stepError = sqliteError(db(), QStringLiteral("Unable to fetch row"), QSqlError::StatementError);
    sqlite3_reset(m_stmt);
    m_done = true;
    return false;
}

bool CipherResult::ensureRow(int i)
{
    while (m_firstRow + m_rows.size() <= i) {
        if (!stepRow())
            return false;
    }
    return true;
}

void CipherResult::dropRowsBefore(int i)
{
    const int drop = std::min(int(m_rows.size()), std::max(0, i - m_firstRow));
    if (drop > 0) {
        m_rows.remove(0, drop);
        m_firstRow += drop;
    }
}

bool CipherResult::fetch(int i)
{
    if (i < 0 || !isActive() || !isSelect())
        return false;
    if (i < m_firstRow || (isForwardOnly() && i < at()))
        return false;
    if (!ensureRow(i)) {
        if (m_stepError.isValid()) {
            setLastError(m_stepError);
            m_stepError = QSqlError();
        }
        return false;
    }
    setAt(i);
    if (isForwardOnly())
        dropRowsBefore(i);
    ensureRow(i + 1); // read ahead, see the note at the top
    return true;
}

bool CipherResult::fetchFirst()
{
    return fetch(0);
}

bool CipherResult::fetchLast()
{
    if (!isActive() || !isSelect())
        return false;
    while (stepRow()) {
        if (isForwardOnly() && m_rows.size() > 1)
            dropRowsBefore(m_firstRow + m_rows.size() - 1);
    }
    if (m_stepError.isValid()) {
        setLastError(m_stepError);
        m_stepError = QSqlError();
        return false;
    }
    const int last = m_firstRow + m_rows.size() - 1;
    return last >= 0 && fetch(last);
}

QVariant CipherResult::data(int field)
{
    const int row = at() - m_firstRow;
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    return m_rows.at(row).value(field);
}

bool CipherResult::isNull(int field)
{
    return data(field).isNull();
}

QSqlRecord CipherResult::record() const
{
    QSqlRecord rec;
    if (!m_stmt)
        return rec;
    const int columns = sqlite3_column_count(m_stmt);
    for (int i = 0; i < columns; ++i) {
        const QString name = fromUtf16(sqlite3_column_name16(m_stmt, i));
        const QString declared = fromUtf16(sqlite3_column_decltype16(m_stmt, i));
        rec.append(QSqlField(name, typeOfDeclared(declared)));
    }
    return rec;
}

void CipherResult::detachFromResultSet()
{
    releaseRows();
}

void CipherResult::setActive(bool active)
{
    QSqlResult::setActive(active);
    if (!active)
        releaseRows();
}

void CipherResult::setForwardOnly(bool forward)
{
    QSqlResult::setForwardOnly(forward);
    if (forward && at() >= 0)
        dropRowsBefore(at());
}

// ---------------------------------------------------------------- driver

CipherDriver::~CipherDriver()
{
    close();
    for (CipherResult* result : qAsConst(m_results))
        result->driverGone();
}

bool CipherDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case NamedPlaceholders:
    case PositionalPlaceholders:
    case LastInsertId:
    case SimpleLocking:
    case FinishQuery:
        return true;
    case QuerySize:
    case BatchOperations:
    case LowPrecisionNumbers:
    case EventNotifications:
    case MultipleResultSets:
    case CancelQuery:
        return false;
    }
    return false;
}

bool CipherDriver::open(const QString& db, const QString& user, const QString& password, const QString& host,
                        int port, const QString& options)
{
    Q_UNUSED(user);
    Q_UNUSED(host);
    Q_UNUSED(port);
    if (isOpen())
        close();

    int busyTimeoutMs = 0;
    const QStringList parts = options.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString option = part.trimmed();
        if (option.isEmpty())
            continue;
        const int eq = option.indexOf(QLatin1Char('='));
        const QString name = option.left(eq).trimmed();
        bool ok = false;
        const int value = eq < 0 ? 0 : option.mid(eq + 1).trimmed().toInt(&ok);
        if (name == QLatin1String(kBusyTimeoutOption) && ok && value >= 0)
            busyTimeoutMs = value;
        else
            qWarning() << "QSQLCIPHER: ignoring connect option" << option;
    }

    const QByteArray key = password.toUtf8();
    QSqlError error;
    sqlite3* handle = openKeyed(db, key, &error);
    if (handle && !key.isEmpty() && db != QLatin1String(":memory:") && !db.isEmpty()
        && QFileInfo(db).size() == 0 && !writeNewFileHeader(handle)) {
        // Another connection created the file first: key again, now that
        // its salt can be read.
        sqlite3_close_v2(handle);
        handle = openKeyed(db, key, &error);
    }
    if (!handle) {
        setLastError(error);
        setOpenError(true);
        return false;
    }
    sqlite3_busy_timeout(handle, busyTimeoutMs);

    m_db = handle;
    setOpen(true);
    setOpenError(false);
    return true;
}

sqlite3* CipherDriver::openKeyed(const QString& db, const QByteArray& key, QSqlError* error)
{
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, flags, nullptr) != SQLITE_OK) {
        *error = sqliteError(handle, QStringLiteral("Error opening database"), QSqlError::ConnectionError);
        sqlite3_close_v2(handle);
        return nullptr;
    }

    // When plain SQLite got loaded into the process in place of SQLCipher,
    // the key would silently do nothing and the file would be written in the
    // clear. "PRAGMA cipher_version" reads nothing from the file, so it is
    // asked before the key: the key function is then never handed a
    // connection of a foreign library.
    QString cipherVersion;
    runStatement(handle, QStringLiteral("PRAGMA cipher_version"), nullptr, QString(),
                 [&cipherVersion](sqlite3_stmt* stmt) { cipherVersion = fromUtf16(sqlite3_column_text16(stmt, 0)); });
    if (cipherVersion.isEmpty()) {
        *error = QSqlError(QStringLiteral("Error opening database: the SQLite library in use has no encryption "
                                          "(PRAGMA cipher_version gave no answer)"),
                           QString(), QSqlError::ConnectionError);
        sqlite3_close_v2(handle);
        return nullptr;
    }

    if (!key.isEmpty() && sqlite3_key(handle, key.constData(), key.size()) != SQLITE_OK) {
        *error = sqliteError(handle, QStringLiteral("Error setting the database key"), QSqlError::ConnectionError);
        sqlite3_close_v2(handle);
        return nullptr;
    }
    return handle;
}

// SQLCipher 3 reads a file's salt when the key is set and makes up a new one
// when the file is still empty. A connection keyed on an empty file that
// another connection then creates could never read it. So a connection that
// finds the file empty writes the header (with its salt) at once, under an
// exclusive lock. Returns false when another connection had already written
// it, so that this one must be keyed again.
bool CipherDriver::writeNewFileHeader(sqlite3* handle)
{
    const auto run = [handle](const char* sql) {
        return runStatement(handle, QString::fromLatin1(sql), nullptr, QString(), [](sqlite3_stmt*) {});
    };
    sqlite3_busy_timeout(handle, 2000);
    if (!run("BEGIN EXCLUSIVE"))
        return sqlite3_errcode(handle) != SQLITE_NOTADB;
    if (!run("COMMIT"))
        run("ROLLBACK");
    return true;
}

void CipherDriver::close()
{
    if (!m_db)
        return;
    for (CipherResult* result : qAsConst(m_results))
        result->connectionClosing();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    setOpen(false);
    setOpenError(false);
}

QSqlResult* CipherDriver::createResult() const
{
    return new CipherResult(this);
}

bool CipherDriver::runTransactionStatement(const QString& sql, const QString& what)
{
    if (!m_db)
        return false;
    QSqlError error;
    if (!runStatement(m_db, sql, &error, what, [](sqlite3_stmt*) {})) {
        setLastError(QSqlError(error.driverText(), error.databaseText(), QSqlError::TransactionError,
                               error.nativeErrorCode()));
        return false;
    }
    return true;
}

bool CipherDriver::beginTransaction()
{
    return runTransactionStatement(QStringLiteral("BEGIN"), QStringLiteral("Unable to begin transaction"));
}

bool CipherDriver::commitTransaction()
{
    return runTransactionStatement(QStringLiteral("COMMIT"), QStringLiteral("Unable to commit transaction"));
}

bool CipherDriver::rollbackTransaction()
{
    return runTransactionStatement(QStringLiteral("ROLLBACK"), QStringLiteral("Unable to roll back transaction"));
}

QStringList CipherDriver::tables(QSql::TableType type) const
{
    QStringList names;
    if (!m_db)
        return names;
    QStringList kinds;
    if (type & QSql::Tables)
        kinds << QStringLiteral("type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    if (type & QSql::Views)
        kinds << QStringLiteral("type='view'");
    if (!kinds.isEmpty()) {
        const QString sql = QStringLiteral("SELECT name FROM sqlite_master WHERE (%1) ORDER BY name")
                                .arg(kinds.join(QLatin1String(") OR (")));
        runStatement(m_db, sql, nullptr, QString(),
                     [&names](sqlite3_stmt* stmt) { names << fromUtf16(sqlite3_column_text16(stmt, 0)); });
    }
    if (type & QSql::SystemTables)
        names << QStringLiteral("sqlite_master");
    return names;
}

QVector<QVector<QVariant>> CipherDriver::tableInfo(const QString& table) const
{
    QVector<QVector<QVariant>> rows;
    if (!m_db || table.isEmpty())
        return rows;
    QString schema;
    QString name = table;
    if (!isIdentifierEscaped(table, TableName) && table.contains(QLatin1Char('.'))) {
        schema = table.section(QLatin1Char('.'), 0, 0);
        name = table.section(QLatin1Char('.'), 1);
    }
    QString sql = QStringLiteral("PRAGMA ");
    if (!schema.isEmpty())
        sql += escapeIdentifier(schema, TableName) + QLatin1Char('.');
    sql += QStringLiteral("table_info(") + escapeIdentifier(name, TableName) + QLatin1Char(')');
    runStatement(m_db, sql, nullptr, QString(), [&rows](sqlite3_stmt* stmt) {
        // cid, name, type, notnull, dflt_value, pk
        QVector<QVariant> row;
        row << fromUtf16(sqlite3_column_text16(stmt, 1)) << fromUtf16(sqlite3_column_text16(stmt, 2))
            << sqlite3_column_int(stmt, 3)
            << (sqlite3_column_type(stmt, 4) == SQLITE_NULL ? QVariant()
                                                             : QVariant(fromUtf16(sqlite3_column_text16(stmt, 4))))
            << sqlite3_column_int(stmt, 5);
        rows << row;
    });
    return rows;
}

QSqlField CipherDriver::fieldOf(const QVector<QVariant>& info, const QString& table) const
{
    QSqlField field(info.at(0).toString(), typeOfDeclared(info.at(1).toString()), table);
    field.setRequired(info.at(2).toInt() != 0);
    field.setDefaultValue(info.at(3));
    return field;
}

QSqlRecord CipherDriver::record(const QString& table) const
{
    QSqlRecord rec;
    for (const auto& info : tableInfo(table))
        rec.append(fieldOf(info, table));
    return rec;
}

QSqlIndex CipherDriver::primaryIndex(const QString& table) const
{
    QVector<QVector<QVariant>> keys;
    for (const auto& info : tableInfo(table)) {
        if (info.at(4).toInt() > 0)
            keys << info;
    }
    std::sort(keys.begin(), keys.end(), [](const QVector<QVariant>& a, const QVector<QVariant>& b) {
        return a.at(4).toInt() < b.at(4).toInt();
    });
    QSqlIndex index(table);
    for (const auto& info : keys)
        index.append(fieldOf(info, table));
    return index;
}

QString CipherDriver::escapeIdentifier(const QString& identifier, IdentifierType type) const
{
    if (identifier.isEmpty() || isIdentifierEscaped(identifier, type))
        return identifier;
    QStringList parts = identifier.split(QLatin1Char('.'));
    for (QString& part : parts) {
        part.replace(QLatin1Char('"'), QLatin1String("\"\""));
        part = QLatin1Char('"') + part + QLatin1Char('"');
    }
    return parts.join(QLatin1Char('.'));
}

} // namespace

namespace QSqlCipher {

void registerDriver()
{
    static const bool registered = [] {
        QSqlDatabase::registerSqlDriver(QLatin1String(kDriverName), new QSqlDriverCreator<CipherDriver>);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace QSqlCipher
