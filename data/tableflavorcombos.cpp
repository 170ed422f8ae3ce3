#include "tableflavorcombos.h"

#include "sqlquery.h"

#include <QDebug>
#include <QJSValue>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kTable = QStringLiteral("flavorCombos");

// Brand name and the fifteen flags, in the table's column order after `id`.
constexpr int kRowValues = 16;

// One statement on this thread's connection; a locked database is waited out.
bool run(const QString& sql, const QVariantList& values = QVariantList())
{
    SqlQuery q;
    q.sqlText = sql;
    if (!q.prepare(sql))
        return false;
    q.bind(values);
    if (q.exec())
        return true;
    qDebug() << "Error:" << "saveCombos" << sql << q.query->lastError().text();
    return false;
}

QVariantList toList(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant().toList();
    return value.toList();
}
} // namespace

TableFlavorCombos::TableFlavorCombos(QObject* parent)
    : DatabaseBase(parent)
{
}

bool TableFlavorCombos::initializeTable()
{
    return genericTableExists(kTable) || genericRestoreTable(kTable);
}

bool TableFlavorCombos::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}

bool TableFlavorCombos::saveCombos(const QVariant& rows)
{
    const QVariantList list = toList(rows);
    QList<QVariantList> checked;
    checked.reserve(list.size());
    for (const QVariant& row : list) {
        const QVariantList values = toList(row);
        if (values.size() != kRowValues) {
            qDebug() << "Error:" << "saveCombos" << "a row has" << values.size() << "values instead of" << kRowValues;
            return false;
        }
        QVariantList texts;
        for (const QVariant& v : values)
            texts << v.toString();
        checked << texts;
    }

    if (!openDatabase())
        return false;
    // IMMEDIATE takes the write lock before anything is deleted, so the
    // pour program can read the old rows until the commit.
    if (!run(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    bool ok = run(QStringLiteral("DELETE FROM flavorCombos"));
    const QString insert = QStringLiteral(
        "INSERT INTO flavorCombos (id, syrup, f1, f2, f3, f4, f12, f13, f14, f23, f24, f34, "
        "f123, f124, f134, f234, f1234) VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; ok && i < checked.size(); ++i)
        ok = run(insert, checked.at(i));
    if (ok && run(QStringLiteral("COMMIT")))
        return true;
    run(QStringLiteral("ROLLBACK"));
    return false;
}
