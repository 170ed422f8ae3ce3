#pragma once

#include <QObject>

// The enumerations of the controller protocol, registered with the meta-object
// system so that the pages use the keys by name (ZemloEnums.MSS_RUN_MODE), log
// output prints them as "ZemloEnums::<key>" and they travel in queued signals.
// The values are wire values or fixed codes shared with the pour program: they
// must never be renumbered; gaps are part of the protocol.
class ZemloEnums : public QObject
{
    Q_OBJECT
public:
    explicit ZemloEnums(QObject* parent = nullptr);

    // Controller error codes: one byte on the wire; ZERR_NONE marks an empty slot,
    // ZERR_COMM is ours (the controller did not answer).
    enum ZEMLO_ERROR_ENUM {
        ZERR_HOT_GAS_BARREL_1 = 0,
        ZERR_HOT_GAS_BARREL_2 = 1,
        ZERR_HOT_GAS_BARREL_3 = 2,
        ZERR_HOT_GAS_BARREL_4 = 3,
        ZERR_HOT_BARREL_1 = 4,
        ZERR_HOT_BARREL_2 = 5,
        ZERR_HOT_BARREL_3 = 6,
        ZERR_HOT_BARREL_4 = 7,
        ZERR_MTR_CTL_FAIL_BARREL_1 = 8,
        ZERR_MTR_CTL_FAIL_BARREL_2 = 9,
        ZERR_MTR_CTL_FAIL_BARREL_3 = 10,
        ZERR_MTR_CTL_FAIL_BARREL_4 = 11,
        ZERR_MOTOR_EEPROM = 12,
        ZERR_HIGH_VOLTAGE = 13,
        ZERR_LOW_VOLTAGE = 14,
        ZERR_CMP_HIGH_PRESSURE = 15,
        ZERR_TCO_OPEN = 16,
        ZERR_UNUSED_17 = 17,
        ZERR_UNUSED_18 = 18,
        ZERR_MOTOR_POWER_BARREL_1 = 19,
        ZERR_MOTOR_POWER_BARREL_2 = 20,
        ZERR_MOTOR_POWER_BARREL_3 = 21,
        ZERR_MOTOR_POWER_BARREL_4 = 22,
        ZERR_REFRIGERATION_BARREL_1 = 23,
        ZERR_REFRIGERATION_BARREL_2 = 24,
        ZERR_REFRIGERATION_BARREL_3 = 25,
        ZERR_REFRIGERATION_BARREL_4 = 26,
        ZERR_OUT_TEMP_BARREL_1 = 27,
        ZERR_OUT_TEMP_BARREL_2 = 28,
        ZERR_OUT_TEMP_BARREL_3 = 29,
        ZERR_OUT_TEMP_BARREL_4 = 30,
        ZERR_MOTOR_STALL_BARREL_1 = 31,
        ZERR_MOTOR_STALL_BARREL_2 = 32,
        ZERR_MOTOR_STALL_BARREL_3 = 33,
        ZERR_MOTOR_STALL_BARREL_4 = 34,
        ZERR_METER_FAIL_BARREL_1 = 35,
        ZERR_METER_FAIL_BARREL_2 = 36,
        ZERR_METER_FAIL_BARREL_3 = 37,
        ZERR_METER_FAIL_BARREL_4 = 38,
        ZERR_NO_MOTOR_BARREL_1 = 39,
        ZERR_NO_MOTOR_BARREL_2 = 40,
        ZERR_NO_MOTOR_BARREL_3 = 41,
        ZERR_NO_MOTOR_BARREL_4 = 42,
        ZERR_FILL_ERR_BARREL_1 = 43,
        ZERR_FILL_ERR_BARREL_2 = 44,
        ZERR_FILL_ERR_BARREL_3 = 45,
        ZERR_FILL_ERR_BARREL_4 = 46,
        ZERR_H2O_OUT = 47,
        ZERR_CO2_OUT = 48,
        ZERR_SYRUP_OUT_BARREL_1 = 49,
        ZERR_SYRUP_OUT_BARREL_2 = 50,
        ZERR_SYRUP_OUT_BARREL_3 = 51,
        ZERR_SYRUP_OUT_BARREL_4 = 52,
        ZERR_REAL_TIME_CLOCK = 53,
        ZERR_FACTORY_CAL_BARREL_1 = 54,
        ZERR_FACTORY_CAL_BARREL_2 = 55,
        ZERR_FACTORY_CAL_BARREL_3 = 56,
        ZERR_FACTORY_CAL_BARREL_4 = 57,
        ZERR_IO_COMM = 58,
        ZERR_MOTOR_COMM = 59,
        ZERR_STATUS_COMM = 60,
        ZERR_NONE = 255,
        ZERR_COMM = 256,
    };
    Q_ENUM(ZEMLO_ERROR_ENUM)

    // Index byte of the totals command; ZTE_COUNT is the number of counters.
    enum ZEMLO_TOTALS_ENUM {
        ZTE_POWER_ON_TIME = 0,
        ZTE_SLEEP_TIME = 1,
        ZTE_SYSTEM_ERROR_TIME = 2,
        ZTE_COMPRESSOR_1_ON_TIME = 3,
        ZTE_COMPRESSOR_1_CYCLES = 4,
        ZTE_BARREL_1_REFRIGERATION_TIME = 5,
        ZTE_BARREL_1_MOTOR_TIME = 6,
        ZTE_BARREL_1_SEAL_TIME = 7,
        ZTE_BARREL_1_DEFROST_TIME = 8,
        ZTE_BARREL_1_FILL_CYCLES = 9,
        ZTE_BARREL_1_SYRUP_FILL_TIME = 10,
        ZTE_BARREL_1_SYRUP_OUT_TIME = 11,
        ZTE_BARREL_1_ERROR_TIME = 12,
        ZTE_BARREL_2_REFRIGERATION_TIME = 13,
        ZTE_BARREL_2_MOTOR_TIME = 14,
        ZTE_BARREL_2_SEAL_TIME = 15,
        ZTE_BARREL_2_DEFROST_TIME = 16,
        ZTE_BARREL_2_FILL_CYCLES = 17,
        ZTE_BARREL_2_SYRUP_FILL_TIME = 18,
        ZTE_BARREL_2_SYRUP_OUT_TIME = 19,
        ZTE_BARREL_2_ERROR_TIME = 20,
        ZTE_BARREL_3_REFRIGERATION_TIME = 21,
        ZTE_BARREL_3_MOTOR_TIME = 22,
        ZTE_BARREL_3_SEAL_TIME = 23,
        ZTE_BARREL_3_DEFROST_TIME = 24,
        ZTE_BARREL_3_FILL_CYCLES = 25,
        ZTE_BARREL_3_SYRUP_FILL_TIME = 26,
        ZTE_BARREL_3_SYRUP_OUT_TIME = 27,
        ZTE_BARREL_3_ERROR_TIME = 28,
        ZTE_BARREL_4_REFRIGERATION_TIME = 29,
        ZTE_BARREL_4_MOTOR_TIME = 30,
        ZTE_BARREL_4_SEAL_TIME = 31,
        ZTE_BARREL_4_DEFROST_TIME = 32,
        ZTE_BARREL_4_FILL_CYCLES = 33,
        ZTE_BARREL_4_SYRUP_FILL_TIME = 34,
        ZTE_BARREL_4_SYRUP_OUT_TIME = 35,
        ZTE_BARREL_4_ERROR_TIME = 36,
        ZTE_COMPRESSOR_2_ON_TIME = 37,
        ZTE_COMPRESSOR_2_CYCLES = 38,
        ZTE_COUNT = 39,
    };
    Q_ENUM(ZEMLO_TOTALS_ENUM)

    // Screens of the controller's own menu (argument of the screen command).
    enum ZEMLO_SCREEN_ENUM {
        ZSE_INITIALIZATION = 0,
        ZSE_SOFTWARE_VERSIONS = 1,
        ZSE_BARREL_STATUS = 2,
        ZSE_SELECT_SCREEN = 3,
        ZSE_NOT_AVAILABLE = 4,
        ZSE_ERROR_STATUS = 5,
        ZSE_ERROR_LOG = 6,
        ZSE_SET_CLOCK = 7,
        ZSE_SET_EVENT = 8,
        ZSE_SET_VISCOSITY = 9,
        ZSE_OPTIONS_MENU = 10,
        ZSE_BARREL_MAINTENANCE = 11,
        ZSE_DEBUG_MENU = 12,
        ZSE_TOTALS = 13,
        ZSE_BRIX = 14,
        ZSE_MOTOR_SETUP = 15,
        ZSE_SYSTEM_CONFIGURATION = 16,
        ZSE_SET_DEFROST = 17,
    };
    Q_ENUM(ZEMLO_SCREEN_ENUM)

    // Keypad keys as bit masks, sent as 16 bits; combinations are keys held together.
    enum ZEMLO_KEY_ENUM {
        ZKE_NO_KEY = 0,
        ZKE_KEY1 = 256,
        ZKE_KEY2 = 128,
        ZKE_KEY3 = 64,
        ZKE_KEY4 = 32,
        ZKE_KEY5 = 16,
        ZKE_UP = 8,
        ZKE_LEFT = 4,
        ZKE_RIGHT = 1,
        ZKE_DOWN = 2,
        ZKE_SECURITY_OVERRIDE = 272,
        ZKE_ERASE_ERROR_LOG = 5,
        ZKE_ENGLISH_OVERRIDE = 10,
    };
    Q_ENUM(ZEMLO_KEY_ENUM)

    // System state byte of the state command (9 to 19 unassigned).
    enum ZEMLO_SYS_STATE_ENUM {
        ZSS_UNKNOWN = 0,
        ZSS_STOP_MODE = 1,
        ZSS_ERROR_MODE = 2,
        ZSS_OFF_MODE = 3,
        ZSS_SLEEP_MODE = 4,
        ZSS_WAKEUP_MODE = 5,
        ZSS_AUTO_DEFROST_MODE = 6,
        ZSS_DEBUG_MODE = 7,
        ZSS_RUN_MODE = 8,
        ZSS_PRE_SLEEP_MODE = 20,
        ZSS_MOTOR_CAL = 21,
    };
    Q_ENUM(ZEMLO_SYS_STATE_ENUM)

    // Barrel state bytes of the state command; ZBS_UNKNOWN is ours.
    enum ZEMLO_BARREL_STATE_ENUM {
        ZBS_UNKNOWN = -1,
        ZBS_OFF = 0,
        ZBS_COOL = 1,
        ZBS_SPIN = 2,
        ZBS_AUTO_DEFROST = 3,
        ZBS_ERROR = 4,
        ZBS_SUPPLY_ERROR = 5,
        ZBS_PURGE = 6,
        ZBS_FILL = 7,
        ZBS_RUN = 8,
        ZBS_STARTUP = 10,
        ZBS_BRIX = 11,
        ZBS_MOTOR_CAL = 12,
    };
    Q_ENUM(ZEMLO_BARREL_STATE_ENUM)

    // Option bytes.
    enum ZEMOP_TEMP_ENUM {
        ZOTEMP_F = 0,
        ZOTEMP_C = 1,
    };
    Q_ENUM(ZEMOP_TEMP_ENUM)

    enum ZEMOP_DATE_ENUM {
        ZOD_USA = 0,
        ZOD_EU = 1,
    };
    Q_ENUM(ZEMOP_DATE_ENUM)

    enum ZEMOP_TIME_ENUM {
        ZOTIME_12 = 0,
        ZOTIME_24 = 1,
    };
    Q_ENUM(ZEMOP_TIME_ENUM)

    enum ZEMOP_MERCH_ENUM {
        ZOM_OFF = 0,
        ZOM_ON = 1,
        ZOM_SLEEP = 2,
    };
    Q_ENUM(ZEMOP_MERCH_ENUM)

    enum ZEMOP_SYRUP_ENUM {
        ZOS_FCB_SYRUP = 0,
        ZOS_FCB_DIET = 1,
        ZOS_FUB_SYRUP = 2,
        ZOS_FUB_DIET = 3,
    };
    Q_ENUM(ZEMOP_SYRUP_ENUM)

    // Motor supply type of the configuration (there is no 0).
    enum ZEMCON_MOTOR_ENUM {
        ZCM_60HZ = 1,
        ZCM_50HZ = 2,
    };
    Q_ENUM(ZEMCON_MOTOR_ENUM)

    // Merchandiser system status as sent to the pour program; 1 to 8 equal the
    // system states of the same modes, the codes from 256 up are ours.
    enum MERCH_SYS_STAT_ENUM {
        MSS_UNKNOWN = -1,
        MSS_STOP_MODE = 1,
        MSS_ERROR_MODE = 2,
        MSS_OFF_MODE = 3,
        MSS_SLEEP_MODE = 4,
        MSS_WAKEUP_MODE = 5,
        MSS_AUTO_DEFROST_MODE = 6,
        MSS_DEBUG_MODE = 7,
        MSS_RUN_MODE = 8,
        MSS_ENHANCED_STATUS = 256,
        MSS_PRE_SLEEP_MODE = 257,
        MSS_CALIBRATING = 258,
        MSS_COMM_ERROR = 259,
        MSS_MOTOR_EEPROM = 260,
        MSS_HIGH_VOLTAGE = 261,
        MSS_LOW_VOLTAGE = 262,
        MSS_CMP_HIGH_PRESSURE = 263,
        MSS_TCO_OPEN = 264,
        MSS_H2O_OUT = 265,
        MSS_CO2_OUT = 266,
        MSS_RTC_ERROR = 267,
        MSS_IO_COMM = 268,
        MSS_MOTOR_COMM = 269,
        MSS_STATUS_COMM = 270,
    };
    Q_ENUM(MERCH_SYS_STAT_ENUM)

    // Merchandiser barrel status; 0 to 11 equal the barrel states, from 256 up ours.
    enum MERCH_BRL_STAT_ENUM {
        MBS_UNKNOWN = -1,
        MBS_BRL_OFF = 0,
        MBS_BRL_COOL = 1,
        MBS_BRL_SPIN = 2,
        MBS_BRL_DEFROST = 3,
        MBS_BRL_ERROR = 4,
        MBS_BRL_SUPPLY_ERR = 5,
        MBS_BRL_PURGE = 6,
        MBS_BRL_FILL = 7,
        MBS_BRL_RUN = 8,
        MBS_BRL_STARTUP = 10,
        MBS_BRL_BRIX = 11,
        MBS_ENHANCED_STATUS = 256,
        MBS_CALIBRATING = 257,
        MBS_HOT_GAS = 258,
        MBS_HOT_BARREL = 259,
        MBS_MOTOR_FAIL = 260,
        MBS_MOTOR_POWER = 261,
        MBS_REFRIGERATION = 262,
        MBS_OUT_TEMP = 263,
        MBS_MOTOR_STALL = 264,
        MBS_METER_FAIL = 265,
        MBS_NO_MOTOR = 266,
        MBS_FILL_ERROR = 267,
        MBS_SYRUP_OUT = 268,
        MBS_CAL_ERROR = 269,
    };
    Q_ENUM(MERCH_BRL_STAT_ENUM)
};
