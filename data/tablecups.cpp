/*
 * Keeps table cups: size labels with an image, an enabled flag and a pour time. initializeTable()
 * rebuilds from the defaults only when the table is missing. Each statement opens the connection
 * first and runs through SqlQuery, whose constructor prepares, binds and executes, so result tells
 * whether it worked.
 */
#include "tablecups.h"

#include "sqlquery.h"
#include "tidewellpaths.h"

#include <QDebug>
#include <QSqlQuery>
#include <QTime>

namespace {
const QString kTable = QStringLiteral("cups");

QString timeText(float time)
{
    return QString::number(double(time), 'g', 6);
}
} // namespace

TableCups::TableCups(QObject* parent) : DatabaseBase(parent)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(QTime::currentTime().msec()));
    QT_WARNING_POP
}

bool TableCups::initializeTable()
{
    if (!genericTableExists(kTable))
        return restoreTableDefaults();
    return true;
}

bool TableCups::restoreTableDefaults()
{
    if (!genericRestoreTable(kTable)) {
        qDebug() << "cup restore failed";
        return false;
    }
    const QString image = QStringLiteral("%1%2").arg(TidewellPaths::picturesSharedDir(),
                                                     QStringLiteral("Cups/Cup_Blank.png"));
    // Pour times are stored as text with up to six significant digits, so
    // 1.1 stays "1.1" although the float holds 1.10000002.
    bool ok = insert(image, QStringLiteral("KD"), 1.1f);
    // The call comes before && ok, so every insert runs even after a failure and the first failure
    // is kept.
    ok = insert(image, QStringLiteral("S"), 2.3f) && ok;
    ok = insert(image, QStringLiteral("M"), 3.2f) && ok;
    ok = insert(image, QStringLiteral("L"), 4.3f) && ok;
    if (!ok)
        qDebug() << "cup restore failed: default cups not inserted";
    return ok;
}

bool TableCups::insert(const QString& image, const QString& label, float time)
{
    openDatabase();
    SqlQuery q(QStringLiteral("INSERT INTO %1 (enabled, image, label, time) VALUES ('1', ?, ?, ?)").arg(kTable),
               QVariantList{image, label, timeText(time)});
    return q.result;
}

bool TableCups::update(int id, const QString& image, const QString& label, bool enabled, float time)
{
    openDatabase();
    SqlQuery q(QStringLiteral("UPDATE %1 SET enabled = ?, time = ?, image = ?, label = ? where id = ?").arg(kTable),
               QVariantList{enabled ? QStringLiteral("1") : QStringLiteral("0"), timeText(time), image, label, id});
    return q.result;
}

QVariantList TableCups::getCups()
{
    QVariantList cups;
    openDatabase();
    SqlQuery q(QStringLiteral("SELECT id, enabled, image, label, time FROM %1").arg(kTable));
    // A failed select gives an empty list.
    if (!q.result)
        return cups;
    while (q.query->next()) {
        // Each entry is id, enabled, image, time, label: time comes before label, unlike the
        // column order of the SELECT.
        cups.append(QVariant(QVariantList{q.query->value(0).toInt(), q.query->value(1).toBool(),
                                          q.query->value(2).toString(), q.query->value(4).toString(),
                                          q.query->value(3).toString()}));
    }
    return cups;
}

QVariantList TableCups::getSizes()
{
    QVariantList sizes;
    openDatabase();
    // Ordered by id, so after a restore the sizes come as KD, S, M, L.
    SqlQuery q(QStringLiteral("SELECT label FROM %1 ORDER BY id ASC").arg(kTable));
    if (!q.result)
        return sizes;
    while (q.query->next())
        sizes.append(q.query->value(0).toString());
    return sizes;
}
