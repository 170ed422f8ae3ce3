#pragma once

#include "databasebase.h"

#include <QDateTime>
#include <QString>

// Configuration items of the controller board, also the row ids of the
// table `zemloConfig`.
enum ZEMLO_CONFIG_ENUM {
    ZCFG_SW_LCD = 0,
    ZCFG_SW_IO = 1,
    ZCFG_SW_MTR = 2,
    ZCFG_SW_STAT = 3,
    ZCFG_WLAN_IP_ADDRESS = 4,
    ZCFG_ETH_IP_ADDRESS = 5,
    ZCFG_HOSTNAME = 6,
    ZCFG_BRL_CNT = 7,
    ZCFG_CMP_CNT = 8,
    ZCFG_TEMP_TYPE = 9,
    ZCFG_DATE_TYPE = 10,
    ZCFG_TIME_TYPE = 11,
    ZCFG_POS_ON = 12,
    ZCFG_C1_LO_IN = 13,
    ZCFG_C1_HI_IN = 14,
    ZCFG_C1_LO_ON = 15,
    ZCFG_C1_HI_ON = 16,
    ZCFG_C2_LO_IN = 17,
    ZCFG_C2_HI_IN = 18,
    ZCFG_C2_LO_ON = 19,
    ZCFG_C2_HI_ON = 20,
    ZCFG_MTR1_TYPE = 21,
    ZCFG_MTR2_TYPE = 22,
    ZCFG_MTR3_TYPE = 23,
    ZCFG_MTR4_TYPE = 24,
    ZCFG_VISC_SET_1 = 25,
    ZCFG_VISC_RNG_1 = 26,
    ZCFG_VISC_SET_2 = 27,
    ZCFG_VISC_RNG_2 = 28,
    ZCFG_VISC_SET_3 = 29,
    ZCFG_VISC_RNG_3 = 30,
    ZCFG_VISC_SET_4 = 31,
    ZCFG_VISC_RNG_4 = 32,
    ZCFG_B1_TYPE = 33,
    ZCFG_B2_TYPE = 34,
    ZCFG_B3_TYPE = 35,
    ZCFG_B4_TYPE = 36,
    ZCFG_B1_NAME = 37,
    ZCFG_B2_NAME = 38,
    ZCFG_B3_NAME = 39,
    ZCFG_B4_NAME = 40,
    ZCFG_LOW_OVERRUN = 41,
    ZCFG_COUNT = 42,
};

// Tables `zemloTotals` (one row per controller total, overwritten on each
// reading) and `zemloConfig` (one row per configuration item). Rows changed
// here get iot_synced 0 so the connectivity agent picks them up; it sets
// them back itself.
//
// The stored configuration values are cached for the whole process so that
// unchanged values are not written again.
class TableZemlo : public DatabaseBase
{
    Q_OBJECT
public:
    // Number of controller totals (ZemloEnums::ZEMLO_TOTALS_ENUM 0 to 38).
    static constexpr int kTotalCount = 39;

    explicit TableZemlo(QObject* parent = nullptr);

    // Makes sure both tables exist (restoring a missing one from the
    // defaults), loads the configuration cache and creates missing rows.
    static bool initializeTable();

    // `total` is a ZemloEnums::ZEMLO_TOTALS_ENUM value; false for one out
    // of range or a failed statement.
    bool saveTotal(int total, unsigned long value);
    bool saveConfig(ZEMLO_CONFIG_ENUM id, const QString& value);
    bool saveConfig(ZEMLO_CONFIG_ENUM id, int value);

    static QString totalName(int total);
    static QString configName(int id);
    // The cached value of a configuration item ("" when never stored).
    static QString cachedConfig(ZEMLO_CONFIG_ENUM id);

    // Removing old rows is left open: clearTables removes nothing.
    void clearTables(const QDateTime& before);
    void startCleanUpTimer();

public slots:
    // Clean-up stage (not the object's timer-event handler).
    void timerEvent();

protected:
    using DatabaseBase::timerEvent;

private:
    static bool populateRows();
    static QString s_settings[ZCFG_COUNT];
};
