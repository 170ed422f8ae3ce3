/*
 * Reads and writes the extended system-message table through bound SQL statements. Each public
 * method builds its SQL text and a value list in placeholder order. It runs them through the
 * file-local Statement helper on the calling thread's connection and logs failures with describe.
 * Times go in as UTC Unix seconds via toStored and come back through
 * QDateTime::fromSecsSinceEpoch, and an element of -1 maps to and from NULL. clearPending sets
 * pending to 0, and removeMessages deletes only rows whose pending is 0.
 */
#include "tablesysmesgext.h"

#include "clock.h"
#include "sqlquery.h"
#include "storehealth.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

const QString TableSysMesgExt::tableName = QStringLiteral("systemMessagesExt");

namespace {

// One statement on the calling thread's connection, opened first.
struct Statement
{
    // Members initialize in declaration order, so the connection is opened before q is built;
    // moving opened below q would reverse that.
    bool opened = DatabaseBase::openDatabase();
    SqlQuery q;
    bool ok = false;
    Statement(const QString& sql, const QVariantList& values)
    {
        q.sqlText = sql;
        q.prepare(sql);
        q.bind(values);
        // Success needs both exec returning true and no error recorded on the query.
        ok = q.exec() && !q.query->lastError().isValid();
    }
};

// Renders SQL with its bound values for log lines, e.g. an element of -1 shows as NULL at the end
// of the bracketed list, where toString would print nothing.
QString describe(const QString& sql, const QVariantList& values)
{
    QStringList shown;
    for (const QVariant& v : values)
        shown << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    return sql + QStringLiteral(" [") + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Maps a negative element to a null int so it is bound as SQL NULL: -1 gives NULL, 4 gives 4.
QVariant elementValue(int element)
{
    return element >= 0 ? QVariant(element) : QVariant(QVariant::Int);
}

} // namespace

TableSysMesgExt::TableSysMesgExt(QObject* parent)
    : DatabaseBase(parent)
{
}

// The same instant stores the same number whatever time zone the QDateTime carries.
qint64 TableSysMesgExt::toStored(const QDateTime& time)
{
    return time.toUTC().toSecsSinceEpoch();
}

bool TableSysMesgExt::initializeTable()
{
    const bool ok = genericUpdateTable(tableName);
    if (!ok)
        qDebug().noquote() << QStringLiteral("Unable to update table: ") + tableName;
    return ok;
}

int TableSysMesgExt::insertMessage(int nLevel, int nModule, int nState, int nMsgId, int nElement, int nPending,
                                   const QString& strText, int nIotSynced, const QDateTime* pqdtTime)
{
    // The struct overload passes a pointer to its own time, so a default (null) qdtTime also
    // stores the current time; the struct's nId is not used.
    const QDateTime when = (pqdtTime && !pqdtTime->isNull()) ? *pqdtTime : Clock::now();
    const QString sql =
        QStringLiteral("INSERT INTO %1 ( time, level, module, state, msg_id, pending, text, iot_synced, element ) "
                       "VALUES( ?, ?, ?, ?, ?, ?, ?, ?, ? )")
            .arg(tableName);
    // The value order must match the column list above, with element last in both.
    const QVariantList values{toStored(when), nLevel,  nModule,    nState,
                              nMsgId,         nPending, strText,   nIotSynced,
                              elementValue(nElement)};
    qDebug().noquote() << QStringLiteral("TableSysMesgExt::insertMessage ") + describe(sql, values);

    int id = -1;
    {
        Statement s(sql, values);
        // id stays -1 unless a row was actually inserted and lastInsertId converts to int.
        if (s.ok && s.q.query->numRowsAffected() > 0) {
            bool converted = false;
            id = s.q.query->lastInsertId().toInt(&converted);
            if (!converted)
                id = -1;
        }
    }
    if (id < 0) {
        qDebug().noquote() << QStringLiteral("TableSysMesgExt: Failed to insert message: ") + strText;
        return -1;
    }
    return id;
}

int TableSysMesgExt::insertMessage(TSME_MESG_STRUCT& sMesg)
{
    return insertMessage(sMesg.nLevel, sMesg.nModule, sMesg.nState, sMesg.nMsgId, sMesg.nElement, sMesg.nPending,
                         sMesg.strText, sMesg.nIotSynced, &sMesg.qdtTime);
}

int TableSysMesgExt::removeMessages(const QDateTime& qdtBefore)
{
    // Rows at or before this instant are never deleted.
    static const qint64 floor = toStored(QDateTime(QDate(2018, 1, 1), QTime(0, 0), Qt::LocalTime));
    // Both bounds are strict, so a row exactly at qdtBefore survives; pending rows are kept
    // whatever their age.
    const QString sql = QStringLiteral("DELETE FROM %1 where pending = 0 and time < ? and time > ?").arg(tableName);
    const QVariantList values{toStored(qdtBefore), floor};
    Statement s(sql, values);
    // 0 means the statement ran but nothing matched; only a failed statement gives -1.
    const int count = s.ok ? s.q.query->numRowsAffected() : -1;
    if (count < 0) {
        qDebug().noquote() << QStringLiteral("TableSysMesgExt: Failed to remove messages: ") + describe(sql, values);
        return -1;
    }
    return count;
}

int TableSysMesgExt::removeMessages(TSME_MESG_STRUCT&, TSME_TIME_MATCH_ENUM)
{
    return 0;
}

int TableSysMesgExt::removeMessages(QVector<int>&)
{
    return 0;
}

void TableSysMesgExt::clearPending(int nMsgId, int nElement, const QDateTime* pqdtTime)
{
    // Conditions are appended in step with values so placeholders and bindings stay aligned.
    // Example: clearPending(7, 2, &t) tests msg_id = ?, element = ? and time <= ? with [7, 2,
    // toStored(t)]; with -1 and a null pointer only msg_id is tested, which also covers rows whose
    // element is NULL.
    QString sql = QStringLiteral("UPDATE %1 set pending = 0 where msg_id = ?").arg(tableName);
    QVariantList values{nMsgId};
    if (nElement >= 0) {
        sql += QStringLiteral(" and element = ?");
        values << nElement;
    }
    if (pqdtTime && !pqdtTime->isNull()) {
        sql += QStringLiteral(" and time <= ?");
        values << toStored(*pqdtTime);
    }
    Statement s(sql, values);
    if (s.ok)
        qDebug().noquote() << QStringLiteral("TableSysMesgExt::clearPending cleared %1").arg(nMsgId);
    else
        qDebug().noquote() << QStringLiteral("TableSysMesgExt::clearPending query failed: ") + describe(sql, values);
}

QVector<TSME_MESG_STRUCT> TableSysMesgExt::getMessages(TSME_MESG_STRUCT& sFilter, TSME_TIME_MATCH_ENUM eMatch)
{
    QStringList conditions;
    QVariantList values;
    // Appends to both lists at once, keeping each value at the position of its ? placeholder.
    auto add = [&](const QString& condition, const QVariant& value) {
        conditions << condition;
        values << value;
    };
    if (sFilter.nId != -1)
        add(QStringLiteral("id=?"), sFilter.nId);
    // TSME_TIME_NONE or a null filter time adds no time test; any eMatch other than BEFORE and
    // AFTER compares for equality.
    if (eMatch != TSME_TIME_NONE && !sFilter.qdtTime.isNull()) {
        const QString op = eMatch == TSME_TIME_BEFORE ? QStringLiteral("<")
            : eMatch == TSME_TIME_AFTER              ? QStringLiteral(">")
                                                     : QStringLiteral("=");
        add(QStringLiteral("time") + op + QLatin1Char('?'), toStored(sFilter.qdtTime));
    }
    if (sFilter.nLevel != -1)
        add(QStringLiteral("level=?"), sFilter.nLevel);
    if (sFilter.nModule != -1)
        add(QStringLiteral("module=?"), sFilter.nModule);
    if (sFilter.nState != -1)
        add(QStringLiteral("state=?"), sFilter.nState);
    if (sFilter.nMsgId != -1)
        add(QStringLiteral("msg_id=?"), sFilter.nMsgId);
    if (sFilter.nElement != -1)
        add(QStringLiteral("element=?"), sFilter.nElement);
    if (!sFilter.strText.isEmpty())
        add(QStringLiteral("text=?"), sFilter.strText);
    if (sFilter.nPending != -1)
        add(QStringLiteral("pending=?"), sFilter.nPending);
    if (sFilter.nIotSynced != -1)
        add(QStringLiteral("iot_synced=?"), sFilter.nIotSynced);

    // With no conditions the where keyword is left out. Example: a filter with only nMsgId 5 and
    // nPending 1 gives where msg_id=? and pending=? order by time desc, bound to [5, 1].
    const QString sql = QStringLiteral("SELECT * FROM %1 %2 %3 order by time desc")
                            .arg(tableName, conditions.isEmpty() ? QString() : QStringLiteral("where "),
                                 conditions.join(QStringLiteral(" and ")));
    QVector<TSME_MESG_STRUCT> rows;
    Statement s(sql, values);
    if (!s.ok) {
        // A failed query returns an empty vector, the same as no match; the log line is skipped
        // when StoreHealth::failureSaid() returns true.
        if (!StoreHealth::failureSaid())
            qDebug().noquote() << QStringLiteral("TableSysMesgExt::getMessages query failed");
        return rows;
    }
    QSqlQuery& q = *s.q.query;
    while (q.next()) {
        TSME_MESG_STRUCT row;
        row.nId = q.value(QStringLiteral("id")).toInt();
        row.qdtTime = QDateTime::fromSecsSinceEpoch(q.value(QStringLiteral("time")).toLongLong());
        row.nLevel = q.value(QStringLiteral("level")).toInt();
        row.nModule = q.value(QStringLiteral("module")).toInt();
        row.nState = q.value(QStringLiteral("state")).toInt();
        row.nMsgId = q.value(QStringLiteral("msg_id")).toInt();
        row.nPending = q.value(QStringLiteral("pending")).toInt();
        row.nIotSynced = q.value(QStringLiteral("iot_synced")).toInt();
        row.strText = q.value(QStringLiteral("text")).toString();
        const QVariant element = q.value(QStringLiteral("element"));
        // Mirrors elementValue on insert; since -1 in the filter means any, a filter cannot select
        // only the NULL-element rows.
        row.nElement = element.isNull() ? -1 : element.toInt();
        rows << row;
    }
    return rows;
}
