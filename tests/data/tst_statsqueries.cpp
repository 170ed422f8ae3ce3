// Pricing (StatPour::genOunces) and the statistics queries: empty data, an
// idle range, hand-worked values, local "today", and a golden comparison on
// generated data against a plain re-implementation that runs the statements
// as written out (values in the text, one ratio statement per row).
#include "productsfixture.h"

#include <QRandomGenerator>

namespace {

// --- The plain re-implementation --------------------------------------------
namespace Plain {

// One pour as the plain re-implementation prices it. Callers fill the fields, then genOunces
// computes ounces from them.
struct Pour
{
    QString name, waterType, date;
    QList<int> flavors;
    int syrupId = -1;
    qint64 msec = 0;
    int count = 0;
    double ratio = 0.0, ounces = 0.0, flow = 0.0;

    // Splits "a,b,c" and appends each id except "0". A non-number becomes 0 and is kept, so ""
    // gives {0}. Calls append, so repeated calls accumulate.
    void setCombination(const QString& text)
    {
        for (const QString& p : text.split(QLatin1Char(',')))
            if (p != QLatin1String("0"))
                flavors << p.toInt();
    }
    // Starts with the water flow if withWater. Adds flow/ratio for the brand unless its ratio is 0
    // or the line is "NW". Adds flow/r for each flavour with a positive ratio, but on "NW" each
    // flavour replaces the total with 3/(r+1), so only the last flavour counts. The total is then
    // scaled by seconds: flow 2.5, ratio 5, flavour at ratio 50 and 2000 ms give (2.5+0.5+0.05)×2
    // = 6.1.
    void genOunces(const QHash<int, double>& ratios, bool withWater, bool withBrand)
    {
        ounces = withWater ? flow : 0.0;
        if (withBrand && ratio != 0.0 && waterType != QLatin1String("NW"))
            ounces += flow / ratio;
        for (int id : flavors) {
            const double r = ratios.isEmpty() || !ratios.contains(id) ? 0.0 : ratios.value(id);
            if (r > 0.0)
                ounces += flow / r;
            if (waterType == QLatin1String("NW"))
                ounces = 3.0 / (r + 1.0);
        }
        ounces = ounces * (msec / 1000.0);
    }
};

// Each returned element is one row, a QVariantList of its column values.
QVariantList rows(const QString& sql)
{
    return DatabaseBase::genericGetMapList(sql).toList();
}

// Syrup id to name, for every syrup row.
QMap<int, QString> names()
{
    QMap<int, QString> m;
    for (const QVariant& r : rows("Select syrups.id, syrups.name FROM syrups"))
        m.insert(r.toList().at(0).toInt(), r.toList().at(1).toString());
    return m;
}

// A stored ratio of 0 becomes 1.0 here, so a zero-ratio flavour adds its full flow. getRatio keeps
// the 0, so a zero-ratio brand adds nothing. Rows of any other width are skipped.
QHash<int, double> ratioMap()
{
    QHash<int, double> m;
    for (const QVariant& r : rows("SELECT id, ratio FROM syrups")) {
        const QVariantList row = r.toList();
        if (row.size() == 2)
            m.insert(row.at(0).toInt(), row.at(1).toDouble() == 0.0 ? 1.0 : row.at(1).toDouble());
    }
    return m;
}

// The inner join leaves out syrups whose water line has no waterMapping row. setWater then leaves
// their line empty and their flow 0, so they price to 0 ounces.
QHash<int, QPair<QString, QString>> water() // id -> (line, flow)
{
    QHash<int, QPair<QString, QString>> m;
    for (const QVariant& r : rows("SELECT syrups.id, waterMapping.name, waterMapping.flowRate FROM syrups inner join "
                                  "waterMapping on syrups.waterValves = waterMapping.name")) {
        const QVariantList row = r.toList();
        if (row.size() == 3)
            m.insert(row.at(0).toInt(), qMakePair(row.at(1).toString(), row.at(2).toString()));
    }
    return m;
}

// Reads one syrup's ratio as text. A missing or non-numeric value gives 0.
double getRatio(int id)
{
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT ratio FROM syrups where id = %1").arg(id))
        .toString()
        .toDouble();
}

// Ids with no syrup row are named "Unknown".
QString nameOf(const QMap<int, QString>& n, int id)
{
    return n.contains(id) ? n.value(id) : QStringLiteral("Unknown");
}

// The three lookups are read when a Lookups is constructed, so each query function sees the tables
// as they were at its start.
struct Lookups
{
    QMap<int, QString> n = names();
    QHash<int, double> r = ratioMap();
    QHash<int, QPair<QString, QString>> w = water();

    void setWater(Pour& p) const
    {
        if (w.contains(p.syrupId)) {
            p.waterType = w.value(p.syrupId).first;
            p.flow = w.value(p.syrupId).second.toDouble();
        }
    }
    QStringList flavorNames(const Pour& p) const
    {
        QStringList l;
        for (int id : p.flavors)
            l << nameOf(n, id);
        return l;
    }
};

// Builds one StatData per row, in the order the statement returns them. The statement must yield
// syrup id, time, count, date and flavour combination, in that order.
QList<StatData> dataRows(const QString& sql, bool whole)
{
    Lookups lk;
    QList<StatData> out;
    for (const QVariant& v : rows(sql)) {
        const QVariantList row = v.toList();
        Pour p;
        p.syrupId = row.at(0).toInt();
        p.msec = row.at(1).toLongLong();
        p.count = row.at(2).toInt();
        p.date = row.at(3).toString();
        p.setCombination(row.at(4).toString());
        p.name = nameOf(lk.n, p.syrupId);
        p.ratio = getRatio(p.syrupId);
        lk.setWater(p);
        p.genOunces(lk.r, true, true);
        StatData d;
        d.name = p.name;
        d.flavors = lk.flavorNames(p);
        // whole rounds to no decimals. Otherwise six significant digits are kept: 6.1 stays "6.1"
        // and 12.3456789 becomes "12.3457".
        d.ounces = whole ? QString::number(p.ounces, 'f', 0) : QString::number(p.ounces, 'g', 6);
        d.count = QString::number(p.count);
        d.msec = QString::number(p.msec);
        d.date = p.date;
        d.waterType = p.waterType;
        out << d;
    }
    return out;
}

// The leading and trailing spaces keep the concatenated statements well formed.
const QString kJoin = QStringLiteral(" FROM pourStatisticsCounts inner join pourStatistics on pourStatistics.id = "
                                     "pourStatisticsCounts.pour_statistics_id ");

QList<StatData> getDataByFilter(const QString& brand, const QStringList& flavors, int weeks, bool whole)
{
    // "ALL" ignores the flavours and the weeks and returns every row ungrouped.
    if (brand == QLatin1String("ALL"))
        return dataRows("Select syrup_id, time, count, date, flavor_combination" + kJoin + " order by date asc", whole);
    // The start is weeks×7 days back from local now, and both ends are local dates.
    const QString start = QDateTime::currentDateTime().addDays(-7 * weeks).toString("yyyy-MM-dd");
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // Flavours are joined with commas and compared as exact text, so their order matters. Rows are
    // summed per day.
    const QString cond = "WHERE syrup_id = " + brand + " and flavor_combination = '" + flavors.join(",") + "'"
        + " and date(date) BETWEEN date('" + start + "') AND date('" + today + "')"
        + " group by strftime('%Y-%m-%d', date) ";
    return dataRows("Select syrup_id, sum(time) as time, sum(count) as count, strftime('%Y-%m-%d', date) as date, "
                    "flavor_combination"
                        + kJoin + cond + " order by date asc",
                    whole);
}

QList<StatData> betweenDates(const QString& a, const QString& b)
{
    return dataRows("Select syrup_id, time, count, date, flavor_combination" + kJoin + "WHERE date(date) BETWEEN date('"
                        + a + "') AND date('" + b + "') order by date asc",
                    true);
}

// Rounds through text to two decimals, e.g. 3.14159 becomes 3.14.
double round2(double v)
{
    return QString::number(v, 'f', 2).toDouble();
}

// Totals per syrup, with QMap giving ascending syrup id order. Each row is the name, the ounces to
// two decimals, and the count, with a dash in place of a count of 0.
QVariantList statsByDrinks()
{
    Lookups lk;
    QMap<int, StatPourData> m;
    for (const QVariant& v : rows("SELECT pourStatistics.syrup_id, pourStatisticsCounts.count, pourStatisticsCounts.time, "
                                  "pourStatistics.flavor_combination as flavors FROM pourStatistics inner join "
                                  "pourStatisticsCounts on pourStatistics.id=pourStatisticsCounts.pour_statistics_id "
                                  "order by count desc")) {
        const QVariantList row = v.toList();
        Pour p;
        p.syrupId = row.at(0).toInt();
        p.count = row.at(1).toInt();
        p.msec = row.at(2).toLongLong();
        p.setCombination(row.at(3).toString());
        p.name = nameOf(lk.n, p.syrupId);
        p.ratio = getRatio(p.syrupId);
        lk.setWater(p);
        p.genOunces(lk.r, true, true);
        // A syrup's first row starts its totals; later rows add time, count and ounces.
        if (!m.contains(p.syrupId)) {
            StatPourData d;
            d.syrupId = p.syrupId;
            d.name = p.name;
            d.msec = p.msec;
            d.count = p.count;
            d.ounces = p.ounces;
            m.insert(p.syrupId, d);
        } else {
            m[p.syrupId].msec += p.msec;
            m[p.syrupId].count += p.count;
            m[p.syrupId].ounces += p.ounces;
        }
    }
    QVariantList out;
    for (const StatPourData& d : m)
        out << QVariant(QVariantList{d.name, round2(d.ounces),
                                     d.count > 0 ? QVariant(d.count) : QVariant(QStringLiteral("\u2014"))});
    return out;
}

// Prices the flavour syrup only, without water or brand, and totals per joined flavour-name text.
// The same flavours under different brands therefore add up, and QMap orders the result by that
// text.
QVariantList statsByFlavors()
{
    Lookups lk;
    QMap<QString, StatPourData> m;
    for (const QVariant& v : rows("Select pourStatistics.syrup_id, pourStatistics.flavor_combination as flavors, "
                                  "pourStatisticsCounts.count, pourStatisticsCounts.time FROM pourStatistics inner join "
                                  "pourStatisticsCounts on pourStatistics.id = pourStatisticsCounts.pour_statistics_id "
                                  "WHERE pourStatistics.flavor_combination != '0'")) {
        const QVariantList row = v.toList();
        Pour p;
        p.syrupId = row.at(0).toInt();
        p.setCombination(row.at(1).toString());
        p.count = row.at(2).toInt();
        p.msec = row.at(3).toLongLong();
        lk.setWater(p);
        p.genOunces(lk.r, false, false);
        const QString key = lk.flavorNames(p).join(",");
        // operator[] creates the entry on the first use of a key.
        m[key].name = key;
        m[key].count += p.count;
        m[key].ounces += p.ounces;
    }
    QVariantList out;
    for (const StatPourData& d : m)
        out << QVariant(QVariantList{d.name, round2(d.ounces), d.count});
    return out;
}

// A SUM over no rows yields one row of NULLs, which read back as 0. An empty result also gives (0,
// 0).
QPair<qint64, int> sums(const QString& sql)
{
    const QVariantList r = rows(sql);
    if (r.isEmpty())
        return {0, 0};
    return {r.first().toList().at(0).toLongLong(), r.first().toList().at(1).toInt()};
}

// QString::arg with several arguments fills the lowest-numbered markers in turn, so %1, %3 and %4
// receive the id, a and b.
QString s1(int id, const QString& a, const QString& b)
{
    return QStringLiteral("SELECT sum(time) as time, sum(count) as count FROM pourStatisticsCounts inner join "
                          "pourStatistics on pourStatistics.id = pourStatisticsCounts.pour_statistics_id WHERE "
                          "syrup_id=%1  and  date(date) BETWEEN date('%3') AND date('%4')")
        .arg(QString::number(id), a, b);
}

// The same totals, restricted to one stored combination text.
QString s2(int id, const QString& combo, const QString& a, const QString& b)
{
    return QStringLiteral("SELECT sum(time) as time, sum(count) as count FROM pourStatisticsCounts inner join "
                          "pourStatistics on pourStatistics.id = pourStatisticsCounts.pour_statistics_id WHERE "
                          "syrup_id=%1 and flavor_combination='%2' and  date(date) BETWEEN date('%3') AND date('%4')")
        .arg(QString::number(id), combo, a, b);
}

QList<int> syrupIds()
{
    QList<int> ids;
    // Syrups with at least one stored pair, in ascending id order.
    for (const QVariant& v : rows("Select distinct syrup_id FROM pourStatistics order by syrup_id asc "))
        ids << v.toList().at(0).toInt();
    return ids;
}

QStringList combos(int id)
{
    QStringList l;
    for (const QVariant& v : rows(QStringLiteral("Select distinct flavor_combination FROM pourStatistics where syrup_id=%1").arg(id)))
        l << v.toList().at(0).toString();
    return l;
}

// Prices the summed time and count of one syrup and combination, with water and brand included.
Pour priced(const Lookups& lk, int id, const QString& combo, QPair<qint64, int> s)
{
    Pour p;
    p.syrupId = id;
    p.msec = s.first;
    p.count = s.second;
    p.setCombination(combo);
    p.ratio = getRatio(id);
    lk.setWater(p);
    p.genOunces(lk.r, true, true);
    return p;
}

QVariantList graphSyrups(const QString& a, const QString& b)
{
    Lookups lk;
    QVariantList out;
    for (int id : syrupIds()) {
        // The syrup's own id is passed as its flavour combination, so its ratio counts twice: once
        // as brand and once as flavour.
        const Pour p = priced(lk, id, QString::number(id), sums(s1(id, a, b)));
        // Each row is id, name, count and ounces. A syrup with no pours in the range still
        // appears, with 0 and 0.0.
        out << QVariant(QVariantList{id, nameOf(lk.n, id), p.count, p.ounces});
    }
    return out;
}

// One row per stored combination of the syrup, idle ones included.
QVariantList graphFlavors(int id, const QString& a, const QString& b)
{
    Lookups lk;
    QVariantList out;
    for (const QString& c : combos(id)) {
        const Pour p = priced(lk, id, c, sums(s2(id, c, a, b)));
        out << QVariant(QVariantList{id, nameOf(lk.n, id), lk.flavorNames(p), p.count, p.ounces});
    }
    return out;
}

// Every syrup and combination pair, in id order, without the id column.
QVariantList graph(const QString& a, const QString& b)
{
    Lookups lk;
    QVariantList out;
    for (int id : syrupIds())
        for (const QString& c : combos(id)) {
            const Pour p = priced(lk, id, c, sums(s2(id, c, a, b)));
            out << QVariant(QVariantList{nameOf(lk.n, id), lk.flavorNames(p), p.count, p.ounces});
        }
    return out;
}

} // namespace Plain

// --- Comparison helpers -------------------------------------------------------
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Doubles match within 1e-9 of the first value's magnitude, and within at least 1e-9 absolute,
    // so 0.1 and 0.1000000000001 are equal.
    if (int(a.type()) == QMetaType::Double || int(b.type()) == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return qAbs(x - y) <= 1e-9 * qMax(1.0, qAbs(x));
    }
    // Lists are compared element by element, recursively. A string is compared whole.
    if (a.canConvert<QVariantList>() && int(a.type()) != QMetaType::QString) {
        const QVariantList l = a.toList(), m = b.toList();
        if (l.size() != m.size())
            return false;
        for (int i = 0; i < l.size(); ++i)
            if (!sameValue(l.at(i), m.at(i)))
                return false;
        return true;
    }
    // Any other pair must be equal as QVariants.
    return a == b;
}

// QDebug text of the value, cut to 400 characters to keep failure messages short.
QString describe(const QVariant& v)
{
    QString s;
    QDebug(&s) << v;
    return s.left(400);
}

// Compares every field as text, ounces included, so rounding and number format must match exactly.
bool sameData(const StatData& a, const StatData& b)
{
    return a.name == b.name && a.flavors == b.flavors && a.ounces == b.ounces && a.count == b.count
        && a.msec == b.msec && a.date == b.date && a.waterType == b.waterType;
}

QString describe(const StatData& d)
{
    return QStringList{d.name, d.flavors.join("/"), d.ounces, d.count, d.msec, d.date, d.waterType}.join(" | ");
}

} // namespace

// Both sides become lists. The row count must match, then each row in order, with its index and
// both values in the failure text.
#define COMPARE_ROWS(actual, expected)                                                                          \
    do {                                                                                                        \
        const QVariantList a_ = QVariant(actual).toList(), e_ = QVariant(expected).toList();                                    \
        QCOMPARE(a_.size(), e_.size());                                                                         \
        for (int i_ = 0; i_ < a_.size(); ++i_)                                                                  \
            QVERIFY2(sameValue(a_.at(i_), e_.at(i_)),                                                           \
                     qPrintable(QString::number(i_) + ": " + describe(a_.at(i_)) + " vs " + describe(e_.at(i_)))); \
    } while (0)

// Rows come in date order; rows of one hour may come in any order.
QList<StatData> byDate(QList<StatData> list)
{
    // Within one date, the text of the whole row breaks ties, so rows of the same hour compare
    // regardless of the order they came in.
    std::stable_sort(list.begin(), list.end(), [](const StatData& a, const StatData& b) {
        return a.date != b.date ? a.date < b.date : describe(a) < describe(b);
    });
    return list;
}

// Compares dates as text, which orders correctly for the "yyyy-MM-dd" and "yyyy-MM-dd hh:mm:ss"
// forms used here.
bool inDateOrder(const QList<StatData>& list)
{
    for (int i = 1; i < list.size(); ++i)
        if (list.at(i - 1).date > list.at(i).date)
            return false;
    return true;
}

// The actual rows must already be in date order. Both lists are then sorted by byDate and compared
// pair by pair.
#define COMPARE_DATA(actual, expected)                                                                          \
    do {                                                                                                        \
        const QList<StatData> raw_ = (actual);                                                                  \
        QVERIFY(inDateOrder(raw_));                                                                             \
        const QList<StatData> a_ = byDate(raw_), e_ = byDate(expected);                                         \
        QCOMPARE(a_.size(), e_.size());                                                                         \
        for (int i_ = 0; i_ < a_.size(); ++i_)                                                                  \
            QVERIFY2(sameData(a_.at(i_), e_.at(i_)),                                                            \
                     qPrintable(QString::number(i_) + ": " + describe(a_.at(i_)) + " vs " + describe(e_.at(i_)))); \
    } while (0)

// init() restores the default tables before each test function; emptyData shows the defaults hold
// no pours. golden adds generated data, and the other tests record their own pours.
class TestStatsQueries : public QObject
{
    Q_OBJECT

    ProductsDb db;
    // Set once in initTestCase; todayIsLocal skips when it is false.
    bool localAheadOfUtc = false;

    // A failing statement aborts the whole run through qFatal, since every later check would rest
    // on missing data.
    static void exec(const QString& sql, const QVariantList& values = {})
    {
        if (!DatabaseBase::genericQuery(sql, values))
            qFatal("statement failed: %s", qPrintable(sql));
    }

    // Syrups beyond the defaults: a zero ratio, the no-water line, a water
    // line without a row, a zero-ratio flavour.
    static void addOddSyrups()
    {
        // Ratios are stored as text, and 'XX' has no waterMapping row.
        exec("INSERT INTO syrups (id, type, name, ratio, leftValves, rightValves, waterValves) VALUES "
             "(20, 'brand', 'Zero Ratio', '0', '5', '', 'CW'), (21, 'brand', 'No Water', '4.0', '6', '', 'NW'), "
             "(22, 'brand', 'Unmapped', '5', '7', '', 'XX'), (23, 'flavor', 'Zero Flavor', '0', '', '5', 'NW')");
    }

    // `rows` hour rows spread over the last `days` days (and a few years back).
    static void generate(int rows, int days, quint32 seed)
    {
        // A fixed seed gives the same data on every run, so a golden failure can be reproduced.
        QRandomGenerator rng(seed);
        const QList<int> syrups{1, 2, 3, 4, 5, 6, 7, 20, 21, 22, 30};
        const QList<int> flavors{8, 9, 10, 11, 23, 99};
        // All inserts happen inside one transaction.
        exec("BEGIN");
        QHash<QString, int> pairs;
        QSet<QString> hours;
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < rows; ++i) {
            const int syrup = syrups.at(rng.bounded(syrups.size()));
            QStringList combo;
            // Zero to three flavours with duplicates dropped; no flavour at all is stored as "0".
            const int k = rng.bounded(4);
            for (int j = 0; j < k; ++j) {
                const QString f = QString::number(flavors.at(rng.bounded(flavors.size())));
                if (!combo.contains(f))
                    combo << f;
            }
            if (combo.isEmpty())
                combo << "0";
            // Sorted as text, so "10" comes before "8" in "10,8".
            std::sort(combo.begin(), combo.end());
            const QString key = QString::number(syrup) + "|" + combo.join(",");
            // One pourStatistics row per syrup and combination. Its id is taken as the highest id
            // right after the insert.
            if (!pairs.contains(key)) {
                exec("INSERT INTO pourStatistics (syrup_id, flavor_combination) VALUES (?, ?)",
                     {QString::number(syrup), combo.join(",")});
                pairs.insert(key, scalar("SELECT max(id) FROM pourStatistics").toInt());
            }
            // One row in 20 lies up to three years back in whole days. The rest fall within the
            // last days×24 hours.
            const qint64 back = rng.bounded(20) == 0 ? qint64(rng.bounded(3 * 365)) * 86400
                                                     : qint64(rng.bounded(days * 24)) * 3600;
            const QString hour = TableStats::hourBucket(now.addSecs(-back));
            // At most one counts row per pair and hour bucket. A repeat is skipped, so fewer than
            // rows rows may be written.
            if (hours.contains(key + hour))
                continue;
            hours.insert(key + hour);
            // One row in 8 has count 0 and so time 0. The others have a count of 1 to 30 at 500 to
            // 8499 ms each.
            const int count = rng.bounded(8) == 0 ? 0 : 1 + rng.bounded(30);
            const qint64 time = qint64(count) * (500 + rng.bounded(8000));
            exec("INSERT INTO pourStatisticsCounts (pour_statistics_id, date, count, time, iot_synced) "
                 "VALUES (?, ?, ?, ?, 0)",
                 {pairs.value(key), hour, count, time});
        }
        exec("COMMIT");
    }

    // Local date offset days from today, as text.
    static QString day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString("yyyy-MM-dd");
    }

private slots:
    void initTestCase()
    {
        // A zone whose date is ahead of UTC's, so "today" in UTC and in local
        // time differ (except in the first hour of a UTC day).
        localAheadOfUtc = QDateTime::currentDateTimeUtc().time().hour() >= 1;
        // POSIX TZ offsets count west of UTC, so "TWL-23" is 23 hours ahead: at 05:30 UTC it is
        // 04:30 on the next day locally. Only in the 00:xx UTC hour would the dates match, so then
        // a zone 12 hours behind is set and todayIsLocal skips.
        qputenv("TZ", localAheadOfUtc ? "TWL-23" : "TWL+12");
        QVERIFY(db.setUp());
    }

    void init()
    {
        // emptyData relies on the defaults leaving no pours.
        QVERIFY(TableSyrups::restoreTableDefaults());
        QVERIFY(TableWaterMapping::restoreTableDefaults());
        QVERIFY(TableStats::restoreTableDefaults());
    }

    // The expected values follow Plain::Pour::genOunces with ratios 50 for flavour 7 and 2 for
    // flavour 8.
    void genOunces_data()
    {
        QTest::addColumn<double>("flow");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("water");
        QTest::addColumn<QString>("combination");
        QTest::addColumn<bool>("withWater");
        QTest::addColumn<bool>("withBrand");
        QTest::addColumn<qint64>("msec");
        QTest::addColumn<double>("ounces");

        // 0 ms scales any total to 0.
        QTest::newRow("no time") << 2.5 << 5.0 << "PW" << "7" << true << true << qint64(0) << 0.0;
        // (2.5 + 2.5/5) × 2 s = 6.0, with no flavour.
        QTest::newRow("water and brand") << 2.5 << 5.0 << "PW" << "0" << true << true << qint64(2000) << 6.0;
        QTest::newRow("one flavour") << 2.5 << 5.0 << "PW" << "7" << true << true << qint64(2000) << 6.1;
        // Flavour only: 2.5/50 × 2 s = 0.1.
        QTest::newRow("flavour only") << 2.5 << 5.0 << "PW" << "7" << false << false << qint64(2000) << 0.1;
        // Flow 9, brand skipped on NW. Flavour 8 then sets the total to 3/(2+1) = 1.0, times 1 s.
        QTest::newRow("no water line") << 9.0 << 5.0 << "NW" << "8" << true << true << qint64(1000) << 1.0;
        // Flavour 99 has no ratio and adds nothing: (2.5 + 0.5) × 1 s.
        QTest::newRow("missing flavour, water line") << 2.5 << 5.0 << "CW" << "99" << true << true << qint64(1000) << 3.0;
        // An unknown flavour on NW sets the total to 3/(0+1) = 3.0.
        QTest::newRow("missing flavour, no water") << 2.5 << 5.0 << "NW" << "99" << true << true << qint64(1000) << 3.0;
        // Flavour 7 sets the total to 3/51, then flavour 8 sets it to 3/3 = 1.0; times 2 s gives
        // 2.0.
        QTest::newRow("no water, last flavour counts") << 2.5 << 5.0 << "NW" << "7,8" << true << true << qint64(2000) << 2.0;
        // No flavour and the brand skipped: 2.5 × 2 s.
        QTest::newRow("no water, no flavour") << 2.5 << 5.0 << "NW" << "0" << true << true << qint64(2000) << 5.0;
        // Ratio 0 skips the brand: 2.5 × 4 s.
        QTest::newRow("zero brand ratio") << 2.5 << 0.0 << "PW" << "0" << true << true << qint64(4000) << 10.0;
        // The line comparison is case-sensitive, so "nw" is priced like any other line.
        QTest::newRow("lower-case nw is a line") << 2.5 << 5.0 << "nw" << "0" << true << true << qint64(1000) << 3.0;
        // 5000000000 ms is 5000000 s at 3.0 oz/s.
        QTest::newRow("beyond 32-bit ms") << 2.5 << 5.0 << "PW" << "0" << true << true << qint64(5000000000) << 15000000.0;
    }

    void genOunces()
    {
        QFETCH(double, flow);
        QFETCH(double, ratio);
        QFETCH(QString, water);
        QFETCH(QString, combination);
        QFETCH(bool, withWater);
        QFETCH(bool, withBrand);
        QFETCH(qint64, msec);
        QFETCH(double, ounces);
        // Flavour 7 has ratio 50 and flavour 8 ratio 2; no other id has one.
        const QHash<int, double> ratios{{7, 50.0}, {8, 2.0}};
        StatPour p;
        p.setWaterFlowRate(flow);
        p.setRatio(ratio);
        p.setWaterType(water);
        p.setFlavorCombination(combination);
        p.setMsec(msec);
        p.genOunces(ratios, withWater, withBrand);
        // On failure the actual value is printed with 17 significant digits.
        QVERIFY2(qAbs(p.ounces() - ounces) < 1e-9, qPrintable(QString::number(p.ounces(), 'g', 17)));
    }

    void flavorCombinationText()
    {
        StatPour a;
        a.setFlavorCombination("0");
        // "0" alone means no flavour.
        QVERIFY(a.flavorCombination().isEmpty());
        StatPour b;
        b.setFlavorCombination("");
        // An empty text gives one id 0, unlike "0".
        QCOMPARE(b.flavorCombination(), QList<int>{0});
        StatPour c;
        c.setFlavorCombination("3,12");
        c.setFlavorCombination("x");
        // The second call appends rather than replaces, and "x" is read as 0.
        QCOMPARE(c.flavorCombination(), (QList<int>{3, 12, 0}));
    }

    void emptyData()
    {
        TableStats stats;
        QVERIFY(stats.getStatsByDrinks().toList().isEmpty());
        QVERIFY(stats.getStatsByFlavors().toList().isEmpty());
        QVERIFY(stats.getDataForExport().isEmpty());
        QVERIFY(stats.getDataByFilter("1", {"0"}, 4, true).isEmpty());
        QVERIFY(stats.getChartData("1", {"0"}, 4).toList().isEmpty());
        QVERIFY(stats.getDataByFilterBetweenDates("2000-01-01", "2100-01-01").isEmpty());
        QVERIFY(stats.getGraphDataSyrups("2000-01-01", "2100-01-01").toList().isEmpty());
        QVERIFY(stats.getGraphDataFlavors("1", "2000-01-01", "2100-01-01").toList().isEmpty());
        QVERIFY(stats.getGraphData("2000-01-01", "2100-01-01").toList().isEmpty());
        int rows = 0;
        // The streaming export returns true with no rows and never calls the callback.
        QVERIFY(stats.getDataForExport([&rows](const StatData&) {
            ++rows;
            return true;
        }));
        QCOMPARE(rows, 0);
    }

    void handWorked()
    {
        // Cola: ratio 5 on CW (2.5 oz/s); Cherry (8): ratio 50.
        const QDateTime when(QDate(2024, 6, 1), QTime(10, 15));
        // Both pours at 10:15 fall into the 10:00 hour bucket.
        QVERIFY(TableStats::recordPour("1", {"0"}, when, 1, 2000));
        QVERIFY(TableStats::recordPour("1", {"8"}, when, 1, 2000));
        // A pour with count 0 and 0 ms still creates rows.
        QVERIFY(TableStats::recordPour("2", {"8"}, when.addSecs(3600), 0, 0));
        TableStats stats;

        // Cola: (2.5 + 0.5) × 2 = 6.0 plain plus (2.5 + 0.5 + 0.05) × 2 = 6.1 with Cherry, 12.1
        // over 2 pours. Diet Cola's count of 0 is shown as a dash.
        COMPARE_ROWS(stats.getStatsByDrinks(),
                     (QVariantList{QVariantList{"Cola", 12.1, 2}, QVariantList{"Diet Cola", 0.0, QString("\u2014")}}));
        // Flavour syrup only; both syrups' Cherry rows add up.
        COMPARE_ROWS(stats.getStatsByFlavors(), (QVariantList{QVariantList{"Cherry", 0.1, 1}}));

        // Export rows come in date order; the first two share the 10:00 bucket.
        const QList<StatData> all = stats.getDataForExport();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).date, QStringLiteral("2024-06-01 10:00:00"));
        QCOMPARE(all.at(0).waterType, QStringLiteral("CW"));
        QCOMPARE(all.at(1).flavors, QStringList{"Cherry"});
        // Ounces as text with up to six significant digits.
        QCOMPARE(all.at(1).ounces, QStringLiteral("6.1"));

        // The range outside the pours: every syrup still listed, idle.
        COMPARE_ROWS(stats.getGraphDataSyrups("2024-07-01", "2024-07-31"),
                     (QVariantList{QVariantList{1, "Cola", 0, 0.0}, QVariantList{2, "Diet Cola", 0, 0.0}}));
        // Idle rows appear for both of Cola's stored combinations; the plain one has no flavour
        // names.
        COMPARE_ROWS(stats.getGraphDataFlavors("1", "2024-07-01", "2024-07-31"),
                     (QVariantList{QVariantList{1, "Cola", QStringList{}, 0, 0.0},
                                   QVariantList{1, "Cola", QStringList{"Cherry"}, 0, 0.0}}));
        QVERIFY(stats.getDataByFilterBetweenDates("2024-07-01", "2024-07-31").isEmpty());
        // A one-day range includes pours at any hour of that day.
        QCOMPARE(stats.getDataByFilterBetweenDates("2024-06-01", "2024-06-01").size(), 3);

        // The syrup's own id as its flavour: (2.5 + 2.5/5 + 2.5/5) * 4 s.
        COMPARE_ROWS(stats.getGraphDataSyrups("2024-06-01", "2024-06-01").toList().mid(0, 1),
                     (QVariantList{QVariantList{1, "Cola", 2, 14.0}}));
    }

    void idsAreChecked()
    {
        // Ids must be plain numbers. An id followed by more SQL returns nothing, while surrounding
        // spaces are accepted.
        QVERIFY(TableStats::recordPour("1", {"0"}, QDateTime::currentDateTime(), 1, 1000));
        TableStats stats;
        QVERIFY(stats.getDataByFilter("1 or 1=1", {"0"}, 4, true).isEmpty());
        QVERIFY(stats.getGraphDataFlavors("1; DROP TABLE syrups", "2000-01-01", "2100-01-01").toList().isEmpty());
        QCOMPARE(stats.getDataByFilter("1", {"0"}, 4, true).size(), 1);
        QCOMPARE(stats.getGraphDataFlavors(" 1 ", "2000-01-01", "2100-01-01").toList().size(), 1);
        // Flavours are matched exactly as given, order included.
        QVERIFY(TableStats::recordPour("1", {"8", "10"}, QDateTime::currentDateTime(), 1, 1000));
        // The combination stored for {"8","10"} lists 10 first, since only that order matches.
        QCOMPARE(stats.getDataByFilter("1", {"10", "8"}, 4, true).size(), 1);
        QVERIFY(stats.getDataByFilter("1", {"8", "10"}, 4, true).isEmpty());
        // A flavour text holding quotes is matched as a value and finds nothing.
        QVERIFY(stats.getDataByFilter("1", {"0' OR '1'='1"}, 4, true).isEmpty());
    }

    void todayIsLocal()
    {
        if (!localAheadOfUtc)
            QSKIP("the local date equals the UTC date in this hour");
        const QDateTime now = QDateTime::currentDateTime();
        // Holds because initTestCase chose a zone 23 hours ahead of UTC.
        QVERIFY(now.date() != QDateTime::currentDateTimeUtc().date());
        QVERIFY(TableStats::recordPour("1", {"0"}, now, 1, 1000));
        TableStats stats;
        // One week back from local today. The pour's row must be grouped under the local date, not
        // the UTC one.
        const QList<StatData> days = stats.getDataByFilter("1", {"0"}, 1, true);
        QCOMPARE(days.size(), 1);
        QCOMPARE(days.first().date, now.date().toString("yyyy-MM-dd"));
    }

    void golden_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("small") << 300 << quint32(7);
        // 3000 candidate rows over 60 days, about one in 20 of them years back.
        QTest::newRow("larger") << 3000 << quint32(2024);
    }

    void golden()
    {
        QFETCH(int, rows);
        QFETCH(quint32, seed);
        // Adds syrups priced through the zero-ratio, NW and unmapped-line paths.
        addOddSyrups();
        // A slower line, so the lines differ.
        exec("UPDATE waterMapping SET flowRate = '1.75' WHERE name = 'PW'");
        generate(rows, 60, seed);
        TableStats stats;

        // Each TableStats result is checked against the plain re-implementation run on the same
        // data.
        COMPARE_ROWS(stats.getStatsByDrinks(), Plain::statsByDrinks());
        COMPARE_ROWS(stats.getStatsByFlavors(), Plain::statsByFlavors());
        COMPARE_DATA(stats.getDataForExport(), Plain::getDataByFilter("ALL", {}, 0, false));
        QList<StatData> streamed;
        // The streaming export must produce the same rows as the list form.
        QVERIFY(stats.getDataForExport([&streamed](const StatData& d) {
            streamed << d;
            return true;
        }));
        COMPARE_DATA(streamed, Plain::getDataByFilter("ALL", {}, 0, false));
        // With "ALL" the flavour list and the weeks are ignored, so the result equals every row
        // rounded to whole ounces.
        COMPARE_DATA(stats.getDataByFilter("ALL", {"8"}, 3, true), Plain::getDataByFilter("ALL", {}, 0, true));

        // Every stored pair over 1, 2 and 9 weeks.
        for (const QVariant& v : Plain::rows("SELECT DISTINCT syrup_id, flavor_combination FROM pourStatistics")) {
            const QString id = v.toList().at(0).toString();
            const QStringList combo = v.toList().at(1).toString().split(",");
            // Two weeks uses six-significant-digit ounces; the other spans use whole ounces.
            for (int weeks : {1, 2, 9})
                COMPARE_DATA(stats.getDataByFilter(id, combo, weeks, weeks != 2),
                             Plain::getDataByFilter(id, combo, weeks, weeks != 2));
        }

        // A wide range, the last week, an older window, a future one with no pours, and a reversed
        // one in which BETWEEN matches nothing.
        const QList<QPair<QString, QString>> ranges{
            {day(-400), day(0)}, {day(-6), day(0)}, {day(-30), day(-20)}, {day(1), day(30)}, {day(0), day(-5)}};
        for (const auto& r : ranges) {
            COMPARE_DATA(stats.getDataByFilterBetweenDates(r.first, r.second), Plain::betweenDates(r.first, r.second));
            COMPARE_ROWS(stats.getGraphDataSyrups(r.first, r.second), Plain::graphSyrups(r.first, r.second));
            COMPARE_ROWS(stats.getGraphData(r.first, r.second), Plain::graph(r.first, r.second));
            // 99 only ever appears as a flavour, never as a syrup id, so for it both sides list no
            // combinations.
            for (int id : {1, 21, 30, 99})
                COMPARE_ROWS(stats.getGraphDataFlavors(QString::number(id), r.first, r.second),
                             Plain::graphFlavors(id, r.first, r.second));
        }
    }
};

// QTEST_MAIN creates the application object and runs every private slot in declaration order.
QTEST_MAIN(TestStatsQueries)
#include "tst_statsqueries.moc"
