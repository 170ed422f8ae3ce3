#pragma once

#include "databasebase.h"
#include "statpour.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

// The pour statistics: table `pourStatistics` (one row per syrup and flavour
// combination ever poured) and `pourStatisticsCounts` (per such row and
// local hour "yyyy-MM-dd HH:00:00": number of pours, total pour time in ms
// and `iot_synced`, 0 for rows the connectivity agent has not taken yet).
//
// The pour program's statistics thread writes through recordPour (or the
// four writer steps it is made of); the service program reads the totals,
// charts and export rows (tablestats_queries.cpp).
class TableStats : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableStats(QObject* parent = nullptr);

    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();

    // --- Writers ---------------------------------------------------------
    // The pourStatistics id of the syrup and flavour set (flavour ids sorted
    // as text and joined by ","; "0" for none), inserted when new; -1 on error.
    static int insertPourStat(const QString& syrupId, const QStringList& flavors);
    // The id of the hour row of `when`, with its count and time written to
    // the out arguments; -1 (out arguments untouched) when there is none.
    static int selectStatPourCounts(int pourStatId, const QDateTime& when, int& count, qint64& time);
    static bool insertPourStatCount(int pourStatId, const QDateTime& when, int count, qint64 time);
    // Overwrites count and time and marks the row unsynced.
    static bool updatePourStatCount(int rowId, int count, qint64 time);
    // One pour (or `pours` pours) of `msec` milliseconds in all, by the rule
    // above: find or add the pair, then add to or insert its hour row.
    static bool recordPour(const QString& syrupId, const QStringList& flavors, const QDateTime& when,
                           int pours, qint64 msec);

    // The hour bucket of a moment: its local time as "yyyy-MM-dd HH:00:00".
    static QString hourBucket(const QDateTime& when);

    // --- Small look-ups --------------------------------------------------
    static double getRatio(int syrupId);
    static QString getSyrupNameFromCache(const QMap<int, QString>& names, int id);
    static int getNumberOfEntries();
    // The earliest day with counts, "yyyy-MM-dd"; empty when there is none.
    Q_INVOKABLE static QString getStatsFirstDate();
    // Deletes the n oldest hour rows, then compacts the file.
    static bool cleanEntries(int n);
    static int randInt(int low, int high);
    // 1000 random pours of 2016, for trying the pages; skipped unless at
    // least one brand and four flavours sit on valves.
    void fillFakeStats();

    // --- Queries for charts, tables and the export -------------------------
    // [name, ounces (2 decimals), count or "—"] per syrup, ascending id.
    Q_INVOKABLE QVariant getStatsByDrinks();
    // [flavour names joined by ",", syrup ounces, count] per combination.
    Q_INVOKABLE QVariant getStatsByFlavors();
    // "ALL": every hour row, oldest first. A syrup id: the day totals of that
    // syrup with exactly `flavorList` (in the given order) over the last
    // 7 * weeksNumber days up to today (local time).
    QList<StatData> getDataByFilter(const QString& brandId, const QStringList& flavorList, int weeksNumber,
                                    bool wholeOunces);
    // [ounces, date] per day of getDataByFilter(brandId, flavorList, weeksNumber, true).
    Q_INVOKABLE QVariant getChartData(const QString& brandId, const QStringList& flavorList, int weeksNumber);
    // Every hour row, oldest first.
    QList<StatData> getDataForExport();
    // The same, one row at a time, without holding them all in memory; the
    // sink returns false to stop. False when the statement failed.
    bool getDataForExport(const std::function<bool(const StatData&)>& sink);
    QList<StatData> getDataByFilterBetweenDates(const QString& startDate, const QString& endDate);
    // [syrup id, name, count, ounces] per syrup that ever poured.
    Q_INVOKABLE QVariant getGraphDataSyrups(const QString& startDate, const QString& endDate);
    // [syrup id, name, flavour names, count, ounces] per combination of a syrup.
    Q_INVOKABLE QVariant getGraphDataFlavors(const QString& brandId, const QString& startDate, const QString& endDate);
    // [name, flavour names, count, ounces] per syrup and combination.
    Q_INVOKABLE QVariant getGraphData(const QString& startDate, const QString& endDate);

    // Ratio by syrup id; a ratio of 0 reads as 1.
    static QHash<int, double> getRatioMap();
    static QMap<int, QString> getSyrupNames();
    static QHash<int, QString> getWaterTypes();
    static QString getWaterType(const QHash<int, QString>& types, int id);

private:
    bool forEachFilteredRow(const QString& condition, const QVariantList& values, bool grouped, bool wholeOunces,
                            const std::function<bool(const StatData&)>& sink);
};
