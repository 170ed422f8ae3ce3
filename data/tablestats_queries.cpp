// The read side of the pour statistics: totals, charts and export rows.
//
// Every row is priced in ounces with a StatPour: the syrup's own ratio, its
// water line's flow rate and the ratios of the added flavours. The look-ups
// (names, ratios, water lines) are read once per query, not per row.
#include "tablestats.h"

#include "sqlquery.h"
#include "tablewatermapping.h"

#include <QDate>
#include <QDebug>
#include <QSet>
#include <QSqlQuery>

namespace {
const QString kPours = QStringLiteral("pourStatistics");
const QString kCounts = QStringLiteral("pourStatisticsCounts");
const QString kSyrups = QStringLiteral("syrups");
// Fallback text used for a water type that cannot be found.
const QString kUnknown = QStringLiteral("Unknown");

// The three look-ups of a query, and what is derived from them per row.
struct Pricing
{
    // Syrup id → name, as returned by getSyrupNames and ordered by id.
    QMap<int, QString> names;
    QHash<int, double> ratios;      // by syrup id, 0 read as 1
    QHash<int, double> ownRatios;   // by syrup id, as stored (getRatio)
    // Water line data by syrup id, read from the water mapping table.
    QHash<int, WaterData> water;
    QHash<QString, QStringList> flavorNames; // by combination text

    // Makes four reads: names, the ratio map, water data, and the stored ratios read directly. If
    // the last query fails, ownRatios stays empty and priceSyrup sets ratio 0 for every syrup.
    static Pricing load()
    {
        Pricing p;
        p.names = TableStats::getSyrupNames();
        p.ratios = TableStats::getRatioMap();
        p.water = TableWaterMapping::getWaterDataList();
        DatabaseBase::openDatabase();
        SqlQuery q(QStringLiteral("SELECT id, ratio FROM %1").arg(kSyrups));
        if (q.result) {
            while (q.query->next())
                p.ownRatios.insert(q.query->value(0).toInt(), q.query->value(1).toString().toDouble());
        }
        return p;
    }

    QString name(int id) const { return TableStats::getSyrupNameFromCache(names, id); }

    // The syrup's own ratio and water line.
    void priceSyrup(StatPour& pour) const
    {
        // A syrup with no entry gets 0.0. This is the stored value, unlike the ratios map, where 0
        // reads as 1.
        pour.setRatio(ownRatios.value(pour.syrupId(), 0.0));
        setWater(pour);
    }

    void setWater(StatPour& pour) const
    {
        const auto it = water.constFind(pour.syrupId());
        if (it != water.constEnd()) {
            pour.setWaterType(it->waterType);
            pour.setWaterFlowRate(it->flowRate.toDouble());
        }
    }

    // Names of the pour's flavours, in list order; shared per combination text.
    QStringList flavorNamesOf(const StatPour& pour, const QString& combination)
    {
        // Entries are cached by combination text, so the first pour seen with a given text decides
        // its name list for the rest of the query.
        auto it = flavorNames.constFind(combination);
        if (it != flavorNames.constEnd())
            return it.value();
        QStringList list;
        for (int id : pour.flavorCombination())
            list << name(id);
        flavorNames.insert(combination, list);
        return list;
    }
};

// Rounds through a formatted text: 3.14159 becomes "3.14", then 3.14.
double roundTwo(double ounces)
{
    return QString::number(ounces, 'f', 2).toDouble();
}

// " 12 " gives true with 12 stored. "12a" or an empty text gives false and leaves *value as it
// was. A null value pointer only skips the store.
bool isInteger(const QString& text, int* value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

// Sums of time and count per key of a grouped statement over a date range.
struct Sums
{
    // Both fields start at zero, so a Sums created by a hash look-up can be added to directly.
    qint64 time = 0;
    int count = 0;
};
} // namespace

QHash<int, double> TableStats::getRatioMap()
{
    QHash<int, double> ratios;
    const QVariantList rows = genericGetMapList(QStringLiteral("SELECT id, ratio FROM %1").arg(kSyrups)).toList();
    for (const QVariant& r : rows) {
        const QVariantList row = r.toList();
        // Rows that do not hold exactly two values are skipped.
        if (row.size() != 2)
            continue;
        const double ratio = row.at(1).toDouble();
        // A ratio of 0 becomes 1; this includes a null or non-numeric ratio, which reads as 0.
        ratios.insert(row.at(0).toInt(), ratio == 0.0 ? 1.0 : ratio);
    }
    return ratios;
}

QMap<int, QString> TableStats::getSyrupNames()
{
    QMap<int, QString> names;
    openDatabase();
    // Names are kept in a QMap, so callers iterate them by ascending id.
    SqlQuery q(QStringLiteral("Select %1.id, %1.name FROM %1").arg(kSyrups));
    if (!q.result)
        return names;
    while (q.query->next())
        names.insert(q.query->value(0).toInt(), q.query->value(1).toString());
    return names;
}

QHash<int, QString> TableStats::getWaterTypes()
{
    QHash<int, QString> types;
    openDatabase();
    // The water type is the waterValves column, read as text.
    SqlQuery q(QStringLiteral("Select %1.id, waterValves FROM %1").arg(kSyrups));
    if (!q.result)
        return types;
    while (q.query->next())
        types.insert(q.query->value(0).toInt(), q.query->value(1).toString());
    return types;
}

QString TableStats::getWaterType(const QHash<int, QString>& types, int id)
{
    return types.value(id, kUnknown);
}

// Builds one SELECT over the hour rows joined to their pairs and places the caller's condition
// between the join and the ORDER BY. It runs the statement forward-only and hands each row to the
// sink as a StatData. When grouped is set, time and count are summed and the date is cut to the
// day, so the condition has to bring its own GROUP BY. The values bind to the condition's
// placeholders in order.
bool TableStats::forEachFilteredRow(const QString& condition, const QVariantList& values, bool grouped,
                                    bool wholeOunces, const std::function<bool(const StatData&)>& sink)
{
    // The look-ups are loaded before the statement runs, so each row is priced from memory.
    Pricing pricing = Pricing::load();

    const QString columns = grouped
        ? QStringLiteral("syrup_id, sum(time) as time, sum(count) as count, strftime('%Y-%m-%d', date) as date, "
                         "flavor_combination")
        : QStringLiteral("syrup_id, time, count, date, flavor_combination");
    const QString sql = QStringLiteral("Select ") + columns
        + QStringLiteral(" FROM %2 inner join %1 on %1.id = %2.pour_statistics_id ").arg(kPours, kCounts) + condition
        // Rows of one hour come in the order they were first counted.
        + (grouped ? QStringLiteral(" order by date asc") : QStringLiteral(" order by date asc, %1.id asc").arg(kCounts));

    openDatabase();
    SqlQuery q;
    // Rows are read once, front to back: the driver need not keep them.
    q.query->setForwardOnly(true);
    // Forward-only mode is set before prepare, since it applies to statements executed after it.
    q.prepare(sql);
    q.bind(values);
    if (!q.exec())
        return false;

    // Small numbers repeat a lot; share their texts.
    QHash<qint64, QString> numberTexts;
    // Only values 0 to 1000 are cached, so the cache holds at most 1001 texts. Other values,
    // including negatives, get a fresh text each time.
    auto numberText = [&numberTexts](qint64 v) {
        if (v < 0 || v > 1000)
            return QString::number(v);
        auto it = numberTexts.constFind(v);
        if (it == numberTexts.constEnd())
            it = numberTexts.insert(v, QString::number(v));
        return it.value();
    };

    while (q.query->next()) {
        StatPour pour;
        pour.setSyrupId(q.query->value(0).toInt());
        pour.setMsec(q.query->value(1).toLongLong());
        pour.setCount(q.query->value(2).toInt());
        pour.setDate(q.query->value(3).toString());
        const QString combination = q.query->value(4).toString();
        pour.setFlavorCombination(combination);
        pour.setName(pricing.name(pour.syrupId()));
        // The syrup's stored ratio and water line must be set before genOunces computes the
        // ounces.
        pricing.priceSyrup(pour);
        pour.genOunces(pricing.ratios, true, true);

        StatData d;
        d.name = pour.name();
        d.flavors = pricing.flavorNamesOf(pour, combination);
        // With wholeOunces, 12.6 becomes "13". Otherwise six significant digits are kept, so
        // 12.345678 becomes "12.3457".
        d.ounces = wholeOunces ? QString::number(pour.ounces(), 'f', 0) : QString::number(pour.ounces(), 'g', 6);
        d.count = numberText(pour.count());
        d.msec = numberText(pour.msec());
        d.date = pour.date();
        d.waterType = pour.waterType();
        // When the sink returns false, reading stops, but the function still returns true; false
        // comes only from a failed exec.
        if (!sink(d))
            break;
    }
    return true;
}

QList<StatData> TableStats::getDataByFilter(const QString& brandId, const QStringList& flavorList, int weeksNumber,
                                            bool wholeOunces)
{
    QList<StatData> list;
    // Many rows share an hour: keep one text per hour (a million rows of
    // export would otherwise hold a million copies).
    QSet<QString> dates;
    // Each row's date is replaced by the one copy kept in the set, so rows of the same hour share
    // one string.
    auto collect = [&list, &dates](const StatData& d) {
        list.append(d);
        auto it = dates.constFind(d.date);
        if (it == dates.constEnd())
            it = dates.insert(d.date);
        list.last().date = *it;
        return true;
    };
    // The "ALL" match is exact and case-sensitive. On this path flavorList and weeksNumber are
    // ignored, and the rows stay hourly and ungrouped.
    if (brandId == QLatin1String("ALL")) {
        forEachFilteredRow(QString(), {}, false, wholeOunces, collect);
        return list;
    }
    int syrupId = 0;
    // A brand id that is not a number gives an empty list and runs no query.
    if (!isInteger(brandId, &syrupId)) {
        qDebug() << "TableStats::getDataByFilter: not a syrup id:" << brandId;
        return list;
    }
    // Days are local days: "today" is the dispenser's date, like the hour
    // buckets the rows are counted in.
    const QString startDay =
        QDateTime::currentDateTime().addDays(-7 * qint64(weeksNumber)).toString(QStringLiteral("yyyy-MM-dd"));
    // With weeksNumber = 2, the range runs from 14 days ago through today, 15 days in all, because
    // BETWEEN includes both ends. The qint64 cast keeps the multiplication in 64 bits.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString condition = QStringLiteral(
        "WHERE syrup_id = ? and flavor_combination = ? and date(date) BETWEEN date(?) AND date(?)"
        " group by strftime('%Y-%m-%d', date) ");
    // Stored combinations are text-sorted joins from insertPourStat, so flavorList matches only
    // when it is given in that order. An empty list joins to an empty text.
    forEachFilteredRow(condition, {syrupId, flavorList.join(QLatin1Char(',')), startDay, today}, true, wholeOunces,
                       collect);
    return list;
}

QVariant TableStats::getChartData(const QString& brandId, const QStringList& flavorList, int weeksNumber)
{
    QVariantList rows;
    const QList<StatData> data = getDataByFilter(brandId, flavorList, weeksNumber, true);
    for (const StatData& d : data)
        rows.append(QVariant(QVariantList{d.ounces, d.date}));
    return rows;
}

QList<StatData> TableStats::getDataForExport()
{
    // The weeks argument of 0 plays no part on the "ALL" path.
    return getDataByFilter(QStringLiteral("ALL"), QStringList(), 0, false);
}

bool TableStats::getDataForExport(const std::function<bool(const StatData&)>& sink)
{
    // The same statement as the "ALL" path, but dates are not deduplicated, because nothing is
    // kept.
    return forEachFilteredRow(QString(), {}, false, false, sink);
}

QList<StatData> TableStats::getDataByFilterBetweenDates(const QString& startDate, const QString& endDate)
{
    QList<StatData> list;
    // date() compares whole days, both ends are included, and the ounces come as whole-number
    // text.
    forEachFilteredRow(QStringLiteral("WHERE date(date) BETWEEN date(?) AND date(?)"), {startDate, endDate}, false,
                       true, [&list](const StatData& d) {
                           list.append(d);
                           return true;
                       });
    return list;
}

QVariant TableStats::getStatsByDrinks()
{
    QVariantList result;
    Pricing pricing = Pricing::load();

    openDatabase();
    SqlQuery q;
    q.query->setForwardOnly(true);
    // The ORDER BY has no effect on the result, because the totals are gathered in a QMap keyed by
    // syrup id and so come out by ascending id.
    q.prepare(QStringLiteral("SELECT %1.syrup_id, %2.count, %2.time, %1.flavor_combination as flavors FROM %1 "
                             "inner join %2 on %1.id=%2.pour_statistics_id order by count desc")
                  .arg(kPours, kCounts));
    if (!q.exec())
        return result;

    QMap<int, StatPourData> totals;
    while (q.query->next()) {
        StatPour pour;
        pour.setSyrupId(q.query->value(0).toInt());
        pour.setCount(q.query->value(1).toInt());
        pour.setMsec(q.query->value(2).toLongLong());
        pour.setFlavorCombination(q.query->value(3).toString());
        pricing.priceSyrup(pour);
        // Each hour row is priced on its own before being added, so a syrup's ounces are the sum
        // of its per-row ounces.
        pour.genOunces(pricing.ratios, true, true);

        auto it = totals.find(pour.syrupId());
        if (it == totals.end()) {
            StatPourData d;
            d.syrupId = pour.syrupId();
            d.name = pricing.name(pour.syrupId());
            d.msec = pour.msec();
            d.count = pour.count();
            d.ounces = pour.ounces();
            totals.insert(d.syrupId, d);
        } else {
            it->msec += pour.msec();
            it->count += pour.count();
            it->ounces += pour.ounces();
        }
    }
    for (const StatPourData& d : qAsConst(totals)) {
        // A total of 0 pours shows as an em dash instead of 0.
        const QVariant count = d.count > 0 ? QVariant(d.count) : QVariant(QStringLiteral("\u2014"));
        result.append(QVariant(QVariantList{d.name, roundTwo(d.ounces), count}));
    }
    return result;
}

QVariant TableStats::getStatsByFlavors()
{
    QVariantList result;
    Pricing pricing = Pricing::load();

    openDatabase();
    SqlQuery q;
    q.query->setForwardOnly(true);
    // Pours with no flavour, stored as "0", are left out.
    q.prepare(QStringLiteral("Select %1.syrup_id, %1.flavor_combination as flavors, %2.count, %2.time FROM %1 "
                             "inner join %2 on %1.id = %2.pour_statistics_id WHERE %1.flavor_combination != '0'")
                  .arg(kPours, kCounts));
    if (!q.exec())
        return result;

    QMap<QString, StatPourData> totals;
    while (q.query->next()) {
        StatPour pour;
        pour.setSyrupId(q.query->value(0).toInt());
        const QString combination = q.query->value(1).toString();
        pour.setFlavorCombination(combination);
        pour.setCount(q.query->value(2).toInt());
        pour.setMsec(q.query->value(3).toLongLong());
        // Unlike the other queries, only the water line is set here, not the syrup's stored ratio,
        // and genOunces runs with both flags off.
        pricing.setWater(pour);
        pour.genOunces(pricing.ratios, false, false);

        // The key is the joined flavour names, so the same flavours poured with different syrups
        // add into one row. The result is ordered by that text.
        const QString key = pricing.flavorNamesOf(pour, combination).join(QLatin1Char(','));
        auto it = totals.find(key);
        if (it == totals.end()) {
            StatPourData d;
            d.name = key;
            d.count = pour.count();
            d.ounces = pour.ounces();
            totals.insert(key, d);
        } else {
            it->count += pour.count();
            it->ounces += pour.ounces();
        }
    }
    for (const StatPourData& d : qAsConst(totals))
        result.append(QVariant(QVariantList{d.name, roundTwo(d.ounces), d.count}));
    return result;
}

namespace {
// Sums per key over a date range, from one grouped statement. `keyColumns`
// are bare column names of this file's own, never from a caller. Suits a
// range of one syrup: SQLite walks the hour index of that syrup's pairs.
bool rangeSums(const QString& keyColumns, const QString& extraCondition, const QVariantList& values,
               QHash<QString, Sums>& sums)
{
    // The key columns appear both in the SELECT and in the GROUP BY, so each distinct key produces
    // one sum.
    const QString sql = QStringLiteral("SELECT %1, sum(time) as time, sum(count) as count FROM %2 inner join %3 "
                                       "on %3.id = %2.pour_statistics_id WHERE date(date) BETWEEN date(?) AND date(?)")
                            .arg(keyColumns, kCounts, kPours)
        + extraCondition + QStringLiteral(" group by ") + keyColumns;
    // The key count is taken from the commas: "syrup_id, flavor_combination" gives 2, so time is
    // read at index 2 and count at index 3.
    const int keys = keyColumns.count(QLatin1Char(',')) + 1;
    DatabaseBase::openDatabase();
    SqlQuery q;
    q.query->setForwardOnly(true);
    q.prepare(sql);
    // The two dates bind first, then any placeholders in extraCondition, matching their order in
    // the SQL.
    q.bind(values);
    if (!q.exec())
        return false;
    while (q.query->next()) {
        QStringList key;
        for (int i = 0; i < keys; ++i)
            key << q.query->value(i).toString();
        Sums s;
        s.time = q.query->value(keys).toLongLong();
        s.count = q.query->value(keys + 1).toInt();
        // Key parts are joined with "|"; a single key column is stored as its plain text.
        sums.insert(key.join(QLatin1Char('|')), s);
    }
    return true;
}

// Sums per syrup and combination over a date range, for all syrups: one
// pass over the hour rows in file order. (Grouping in SQL would walk the
// hour index and fetch every row out of order, several times slower on the
// encrypted file.)
bool allPairSums(const QString& startDate, const QString& endDate, QHash<QPair<int, QString>, Sums>& sums)
{
    DatabaseBase::openDatabase();
    QHash<int, QPair<int, QString>> pairs;
    {
        // All pairs are read into memory first, so the hour rows can then be summed by pair id
        // alone.
        SqlQuery q(QStringLiteral("SELECT id, syrup_id, flavor_combination FROM %1").arg(kPours));
        if (!q.result)
            return false;
        while (q.query->next())
            pairs.insert(q.query->value(0).toInt(), qMakePair(q.query->value(1).toInt(), q.query->value(2).toString()));
    }
    QHash<int, Sums> byPair;
    {
        SqlQuery q;
        q.query->setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT pour_statistics_id, time, count FROM %1 "
                                 "WHERE date(date) BETWEEN date(?) AND date(?)")
                      .arg(kCounts));
        q.bind({startDate, endDate});
        if (!q.exec())
            return false;
        while (q.query->next()) {
            // operator[] creates a zeroed Sums the first time a pair id appears.
            Sums& s = byPair[q.query->value(0).toInt()];
            s.time += q.query->value(1).toLongLong();
            s.count += q.query->value(2).toInt();
        }
    }
    for (auto it = byPair.cbegin(); it != byPair.cend(); ++it) {
        const auto pair = pairs.constFind(it.key());
        if (pair == pairs.constEnd())
            continue; // an hour row without its pair counts nowhere, as in a join
        // Two pair rows with the same syrup and combination add into the same entry.
        Sums& s = sums[pair.value()];
        s.time += it->time;
        s.count += it->count;
    }
    return true;
}

QList<int> distinctSyrups()
{
    QList<int> ids;
    DatabaseBase::openDatabase();
    // Syrups come in ascending id order, and each id appears once even if it has several
    // combinations.
    SqlQuery q(QStringLiteral("Select distinct syrup_id FROM %1 order by syrup_id asc").arg(kPours));
    if (!q.result)
        return ids;
    while (q.query->next())
        ids << q.query->value(0).toInt();
    return ids;
}

QStringList distinctCombinations(int syrupId)
{
    QStringList combinations;
    DatabaseBase::openDatabase();
    // Combinations come in whatever order SQLite returns them, with no ORDER BY.
    SqlQuery q(QStringLiteral("Select distinct flavor_combination FROM %1 where syrup_id=?").arg(kPours),
               QVariantList{syrupId});
    if (!q.result)
        return combinations;
    while (q.query->next())
        combinations << q.query->value(0).toString();
    return combinations;
}
} // namespace

QVariant TableStats::getGraphDataSyrups(const QString& startDate, const QString& endDate)
{
    QVariantList result;
    Pricing pricing = Pricing::load();
    const QList<int> syrups = distinctSyrups();
    QHash<QPair<int, QString>, Sums> pairSums;
    // The sums are computed only when there are syrups; with none, no sum statement runs and the
    // result is empty.
    if (!syrups.isEmpty() && !allPairSums(startDate, endDate, pairSums))
        return result;
    QHash<int, Sums> sums;
    for (auto it = pairSums.cbegin(); it != pairSums.cend(); ++it) {
        Sums& s = sums[it.key().first];
        s.time += it->time;
        s.count += it->count;
    }

    // Every syrup that ever poured appears, even with a count of 0 in the range, ordered by
    // ascending id.
    for (int id : syrups) {
        const Sums s = sums.value(id);
        StatPour pour;
        pour.setSyrupId(id);
        pour.setMsec(s.time);
        pour.setCount(s.count);
        pour.setFlavorCombination(QString::number(id));
        pricing.priceSyrup(pour);
        pour.genOunces(pricing.ratios, true, true);
        result.append(QVariant(QVariantList{id, pricing.name(id), pour.count(), pour.ounces()}));
    }
    return result;
}

QVariant TableStats::getGraphDataFlavors(const QString& brandId, const QString& startDate, const QString& endDate)
{
    QVariantList result;
    int syrupId = 0;
    if (!isInteger(brandId, &syrupId)) {
        qDebug() << "TableStats::getGraphDataFlavors: not a syrup id:" << brandId;
        return result;
    }
    Pricing pricing = Pricing::load();
    const QStringList combinations = distinctCombinations(syrupId);
    QHash<QString, Sums> sums;
    // The values bind as the two dates first and then syrupId, matching BETWEEN followed by the
    // appended condition.
    if (!combinations.isEmpty()
        && !rangeSums(QStringLiteral("flavor_combination"), QStringLiteral(" and syrup_id = ?"),
                      {startDate, endDate, syrupId}, sums))
        return result;

    for (const QString& combination : combinations) {
        // A combination with no hour rows in the range gets a zeroed Sums, so it still appears
        // with count 0.
        const Sums s = sums.value(combination);
        StatPour pour;
        pour.setSyrupId(syrupId);
        pour.setMsec(s.time);
        pour.setCount(s.count);
        pour.setFlavorCombination(combination);
        pricing.priceSyrup(pour);
        pour.genOunces(pricing.ratios, true, true);
        qDebug() << "TableStats::getGraphDataFlavors syrup" << syrupId << "combination" << combination << "time"
                 << s.time << "count" << s.count << "ounces" << pour.ounces();
        result.append(QVariant(QVariantList{syrupId, pricing.name(syrupId),
                                            pricing.flavorNamesOf(pour, combination), pour.count(), pour.ounces()}));
    }
    return result;
}

QVariant TableStats::getGraphData(const QString& startDate, const QString& endDate)
{
    QVariantList result;
    Pricing pricing = Pricing::load();
    const QList<int> syrups = distinctSyrups();
    QHash<QPair<int, QString>, Sums> sums;
    if (!syrups.isEmpty() && !allPairSums(startDate, endDate, sums))
        return result;

    for (int id : syrups) {
        // One combination query runs per syrup, so the number of statements grows with the number
        // of syrups.
        const QStringList combinations = distinctCombinations(id);
        for (const QString& combination : combinations) {
            // A pair without hour rows in the range reads as zero time and zero count.
            const Sums s = sums.value(qMakePair(id, combination));
            StatPour pour;
            pour.setSyrupId(id);
            pour.setMsec(s.time);
            pour.setCount(s.count);
            pour.setFlavorCombination(combination);
            pricing.priceSyrup(pour);
            pour.genOunces(pricing.ratios, true, true);
            result.append(QVariant(QVariantList{pricing.name(id), pricing.flavorNamesOf(pour, combination),
                                                pour.count(), pour.ounces()}));
        }
    }
    return result;
}
