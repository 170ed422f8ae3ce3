#pragma once

#include "databasebase.h"

#include <QList>
#include <QStringList>

class QTextStream;

// One syrup as the sales-data export writes it.
struct SyrupsData
{
    QString name;
    QString type;
    QString ratio;
    QString waterValves;
    QString calories;
};

// Table `syrups`: every brand, flavour, water and flavour shot with its
// valves, mixing ratio, carousel position and calories. Pages edit it mostly
// through the generic queries; this class adds the start-up column check,
// the calorie import from "nutrition.csv" and a few reads.
class TableSyrups : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableSyrups(QObject* parent = nullptr);

    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();

    QString getWaterType(int id);
    QString getCalories(int id);
    // [id, name] of each brand (flavour) that sits on a left or right valve.
    Q_INVOKABLE QVariant getBrandList();
    Q_INVOKABLE QVariant getFlavorList();
    // Every syrup but the waters, in database order.
    QList<SyrupsData> getSyrupsDataList();

    // Reads one comma-separated record with double-quote quoting into `row`;
    // false when the stream was already at its end.
    static bool readCSVRow(QTextStream& in, QStringList& row);

    // Imports calories from "nutrition.csv" in the database folder: the
    // second field of each record names the syrup, the third is its calorie
    // text. The file is removed when every update succeeded.
    Q_INVOKABLE static void checkCalorieData();

    // Adds the carousel-order and calorie columns when missing.
    static bool coverflowOrderCheck();
};
