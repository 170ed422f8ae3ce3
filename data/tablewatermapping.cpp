/*
 * Answers questions about water lines stored in table waterMapping, mostly by joining it to table
 * syrups on syrups.waterValves = waterMapping.name. Single values come back through
 * genericGetColumn, and lists through rowsOfTwo or by stepping an SqlQuery directly. Table names
 * go into the statements with arg, while the looked-up names and values are bound as parameters.
 * The restore functions replace the whole table from the defaults through genericRestoreTable.
 */
#include "tablewatermapping.h"

#include "sqlquery.h"

#include <QSqlQuery>

namespace {
const QString kTable = QStringLiteral("waterMapping");
const QString kSyrups = QStringLiteral("syrups");

// Collects the first two columns of each row as a two-item list; a failed statement gives the
// empty list, the same as a table with no rows.
QVariant rowsOfTwo(const QString& sql)
{
    QVariantList rows;
    DatabaseBase::openDatabase();
    SqlQuery q(sql);
    if (!q.result)
        return rows;
    while (q.query->next())
        rows.append(QVariant(QVariantList{q.query->value(0), q.query->value(1)}));
    return rows;
}
} // namespace

TableWaterMapping::TableWaterMapping(QObject* parent) : DatabaseBase(parent) {}

bool TableWaterMapping::initializeTable()
{
    if (!genericTableExists(kTable))
        return genericRestoreTable(kTable);
    return true;
}

bool TableWaterMapping::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}

int TableWaterMapping::getWaterType(const QString& name, const QString& type)
{
    // E.g. a syrup whose waterValves is "CW" joins the waterMapping row named "CW" and gets that
    // row's valves; with no match the result converts to 0.
    const QString sql = QStringLiteral("SELECT %1.valves FROM %2 join %1 on %1.name = %2.waterValves "
                                       "where %2.name = ? and %2.type = ?")
                            .arg(kTable, kSyrups);
    return genericGetColumn(sql, QVariantList{name, type}).toInt();
}

int TableWaterMapping::getWaterType(const QString& type, const QString& valveSide, int valvePos)
{
    // The side is a column name and stands bare in the statement.
    if (valveSide != QLatin1String("leftValves") && valveSide != QLatin1String("rightValves"))
        return 0;
    const QString sql = QStringLiteral("SELECT %1.valves FROM %2 join %1 on %1.name = %2.waterValves "
                                       "where %2.type = ? and %2.%3 = ?")
                            .arg(kTable, kSyrups, valveSide);
    return genericGetColumn(sql, QVariantList{type, QString::number(valvePos)}).toInt();
}

QVariant TableWaterMapping::getWaterList()
{
    return rowsOfTwo(QStringLiteral("SELECT valves, name from %1").arg(kTable));
}

QVariant TableWaterMapping::getWaterNameMap()
{
    return rowsOfTwo(QStringLiteral("SELECT name, userDefinedName from %1").arg(kTable));
}

// A missing or empty value converts to 0.0.
double TableWaterMapping::getWaterFlowRate(const QString& waterType)
{
    return genericGetColumn(QStringLiteral("SELECT flowRate from %1 where name = ?").arg(kTable),
                            QVariantList{waterType})
        .toDouble();
}

bool TableWaterMapping::setWaterFlowRate(const QString& waterType, double flowRate)
{
    // The rate is stored as text with at most six significant digits, e.g. 1.2345678 becomes
    // "1.23457".
    return genericQuery(QStringLiteral("UPDATE %1 set flowRate = ? where name = ?").arg(kTable),
                        QVariantList{QString::number(flowRate, 'g', 6), waterType});
}

QList<WaterData> TableWaterMapping::getWaterFlowRates()
{
    QList<WaterData> list;
    openDatabase();
    SqlQuery q(QStringLiteral("SELECT name, userDefinedName, flowRate FROM %1").arg(kTable));
    if (!q.result)
        return list;
    while (q.query->next()) {
        WaterData d;
        d.name = q.query->value(0).toString();
        d.userDefinedName = q.query->value(1).toString();
        // flowRate is kept as the column's text, not parsed; waterType is not filled in here.
        d.flowRate = q.query->value(2).toString();
        list.append(d);
    }
    return list;
}

QHash<int, WaterData> TableWaterMapping::getWaterDataList()
{
    QHash<int, WaterData> hash;
    const QString sql = QStringLiteral("SELECT %2.id, %1.name, %1.flowRate FROM %2 inner join %1 on %2.waterValves = %1.name")
                            .arg(kTable, kSyrups);
    // Each row must come back as a three-item list of id, line name and flow rate; rows of another
    // shape are skipped rather than read out of range.
    const QVariantList rows = genericGetMapList(sql).toList();
    for (const QVariant& r : rows) {
        const QVariantList row = r.toList();
        if (row.size() != 3)
            continue;
        WaterData d;
        d.flowRate = row.at(2).toString();
        d.waterType = row.at(1).toString();
        // Keyed by syrups.id, so a second row with the same id replaces the first; name and
        // userDefinedName stay empty in these entries.
        hash.insert(row.at(0).toInt(), d);
    }
    return hash;
}
