#pragma once

#include "databasebase.h"
#include "statpour.h"

#include <QHash>
#include <QList>

// Table `waterMapping`: one row per water line ("PW" plain, "CW" carbonated,
// "MW" mid-carb) with the valves that deliver it and its flow rate in ounces
// per second. A syrup names its water line in `syrups.waterValves`.
class TableWaterMapping : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableWaterMapping(QObject* parent = nullptr);

    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();

    // The water valves of the syrup of that name and type; 0 when none.
    Q_INVOKABLE static int getWaterType(const QString& name, const QString& type);
    // The water valves of the syrup of that type mapped to valve `valvePos`
    // of a side; `valveSide` is "leftValves" or "rightValves" (anything else
    // gives 0).
    Q_INVOKABLE static int getWaterType(const QString& type, const QString& valveSide, int valvePos);
    // [valves, name] per water line.
    Q_INVOKABLE static QVariant getWaterList();
    // [name, userDefinedName] per water line.
    Q_INVOKABLE static QVariant getWaterNameMap();
    Q_INVOKABLE static double getWaterFlowRate(const QString& waterType);
    Q_INVOKABLE static bool setWaterFlowRate(const QString& waterType, double flowRate);

    // Name, user-defined name and flow rate of every water line.
    static QList<WaterData> getWaterFlowRates();
    // Flow rate and water line of each syrup whose line has a row, by syrup id.
    static QHash<int, WaterData> getWaterDataList();
};
