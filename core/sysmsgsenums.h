/*
 * Keeps the severity, state, module and message-id numbers of the extended message log as Q_ENUMs
 * of one QObject, so that C++ and QML share the same names and numbers. SystemMessagesExt
 * registers this class in QML as the uncreatable type SysMsgEnums. QML reads only its enums there.
 * Every value is written out, so moving a line changes nothing, but changing a value changes what
 * stored rows mean.
 */
#pragma once

#include <QObject>

// The enumerations of the extended system-message log (SystemMessagesExt).
// Their numbers are what table `systemMessagesExt` stores and what the
// connectivity agent reads: never renumber them.
class SysMsgsEnums : public QObject
{
    Q_OBJECT
public:
    // Only passes on the parent. QML cannot create the type, so the object matters only as the
    // carrier of the enums.
    explicit SysMsgsEnums(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Column `level`, most severe first.
    enum SYS_MSG_SEVERITY {
        // The numbers rise with severity, so a test such as level >= SM_SEV_WARNING picks
        // warnings, errors and critical messages.
        SM_SEV_CRITICAL = 5,
        SM_SEV_ERROR = 4,
        SM_SEV_WARNING = 3,
        SM_SEV_INFO = 2,
        SM_SEV_DEBUG = 1,
        SM_SEV_TRACE = 0,
    };
    // Q_ENUM makes the names known to the meta-object system, so QML and QMetaEnum can turn
    // numbers into names and back.
    Q_ENUM(SYS_MSG_SEVERITY)

    // Column `state`; active, acknowledged and ignored are pending.
    enum SYS_MSG_STATE {
        // In logMessage, an event for a key that is already pending turns into a resolving report.
        // Any other event is stored with pending 0 and never enters the pending map.
        SM_STATE_EVENT = 0,
        // Not one of the pending states, so such a row is written with pending 0 and stays out of
        // the map.
        SM_STATE_INCACTIVE = 1,
        // Reporting ACTIVE again for a key that is already pending writes nothing, whatever state
        // the key is in.
        SM_STATE_ACTIVE = 2,
        SM_STATE_ACK = 3,
        SM_STATE_IGNORE = 4,
        // Accepted only for a pending key. For any other key, logMessage returns without writing a
        // row or sending a signal.
        SM_STATE_RESOLVED = 5,
    };
    Q_ENUM(SYS_MSG_STATE)

    // Column `module`: who reports.
    enum SYS_MSG_MODULE {
        SM_MOD_UNKNOWN = 0,
        SM_MOD_VALVEKEEP = 1,
        SM_MOD_WRENCHDECK = 2,
        SM_MOD_POURDECK = 3,
        SM_MOD_REELCAST = 4,
        SM_MOD_TELEMETRA = 5,
        SM_MOD_PATCHWELL = 6,
        SM_MOD_ZEMLO_SYSTEM = 7,
    };
    Q_ENUM(SYS_MSG_MODULE)

    // Column `msg_id`, a block of a thousand per module. A name ending in
    // _BARREL stands for four consecutive numbers, barrel 1 first; the same
    // holds for the barrel states and flags (SM_ID_ZEMLO_BRL_...).
    enum SYS_MSG_ID {
        // Numbers 0 to 6 lie below every module's block.
        SM_ID_NONE = 0,
        SM_ID_USER_MESG = 1,
        SM_ID_MODULE_START = 2,
        SM_ID_LOGS_REMOVED = 3,
        SM_ID_DATABASE = 4,
        SM_ID_REBOOT = 5,
        SM_ID_RESTART = 6,

        // Block 1000 to 1999.
        SM_ID_VALVEKEEP_UNK = 1000,
        SM_ID_LEFT_OPEN_VALVE_FAILED = 1001,
        SM_ID_RIGHT_OPEN_VALVE_FAILED = 1002,
        SM_ID_LEFT_MFV_PING_FAILED = 1003,
        SM_ID_RIGHT_MFV_PING_FAILED = 1004,
        SM_ID_LEFT_MFV_POUR_FAILED = 1005,
        SM_ID_LEFT_MFV_CONFIG_FAILED = 1006,
        SM_ID_LEFT_MFV_INVALID_CMD = 1007,
        SM_ID_RIGHT_MFV_POUR_FAILED = 1008,
        SM_ID_RIGHT_MFV_CONFIG_FAILED = 1009,
        SM_ID_RIGHT_MFV_INVALID_CMD = 1010,
        SM_ID_LEFT_MFV_NO_STATUS = 1011,
        SM_ID_RIGHT_MFV_NO_STATUS = 1012,
        SM_ID_VALVEKEEP_EVENT = 1100,

        SM_ID_SERVICE_UNK = 2000,
        SM_ID_SCRIPT_LAUNCH_ERROR = 2001,
        SM_ID_PROGRAM_LAUNCH_ERROR = 2002,
        SM_ID_PDF_NOT_FOUND = 2003,
        SM_ID_SYSTEM_CMD_FAILED = 2004,
        SM_ID_SCRIPT_FAILED = 2005,
        SM_ID_SERVICE_EVENT = 2100,

        SM_ID_MAIN_UNK = 3000,
        SM_ID_POUR_NOT_CONFIRMED = 3001,
        SM_ID_SYSTEM_OVERHEATING = 3002,
        SM_ID_CPU_OVERHEATING = 3003,
        SM_ID_MAIN_EVENT = 2200, // sic: not 3100

        SM_ID_VIDEO_UNK = 4000,
        SM_ID_GSTREAMER_FAILED = 4001,
        SM_ID_CORRUPT_FILE = 4002,
        SM_ID_MISSING_FILE = 4003,
        SM_ID_INVALID_URL = 4004,
        SM_ID_MISC_ERROR = 4005,
        SM_ID_WINDOW_HANDLE_ERROR = 4006,
        SM_ID_BAD_XML = 4007,
        SM_ID_DOWNLOAD_FAILED = 4008,
        SM_ID_BAD_INSTANT_PLAYLIST = 4009,
        SM_ID_VIDEO_EVENT = 4100,

        SM_IOT_UNK = 5000,
        SM_ID_UPDATE_SELF_CHECK_FAILED = 5001,
        SM_ID_UPDATE_DOWNLOAD_FAILED = 5002,
        SM_ID_UPDATE_DOWNLOAD_INT_ERR = 5003,
        SM_ID_INSTALLED_CONFIG = 5004,
        SM_IOT_EVENT = 5100,
        SM_ID_MFV_UPDATE_FAILED = 5001, // sic: shares its number

        SM_ID_PATCHWELL = 6000,
        SM_ID_MFV_UPDATE_FAILED2 = 6001,
        SM_ID_PATCHWELL_EVENT = 6100,

        SM_ID_ZEMLO_ERROR_UNK = 7000,
        // A _BARREL name covers barrels 1 to 4 as the name's value plus 0 to 3. For example,
        // barrel 3 of HOT_GAS is 7001 + 2 = 7003, and the next name starts at 7005.
        SM_ID_ZEMLO_ER_HOT_GAS_BARREL = 7001,
        SM_ID_ZEMLO_ER_HOT_BARREL = 7005,
        SM_ID_ZEMLO_ER_MTR_CTL_FAIL_BARREL = 7009,
        // After the four numbers of MTR_CTL_FAIL_BARREL (7009 to 7012), single numbers follow from
        // 7013 to 7019.
        SM_ID_ZEMLO_ER_MOTOR_EEPROM = 7013,
        SM_ID_ZEMLO_ER_HIGH_VOLTAGE = 7014,
        SM_ID_ZEMLO_ER_LOW_VOLTAGE = 7015,
        SM_ID_ZEMLO_ER_CMP_HIGH_PRESSURE = 7016,
        SM_ID_ZEMLO_ER_TCO_OPEN = 7017,
        SM_ID_ZEMLO_ER_UNUSED_17 = 7018,
        SM_ID_ZEMLO_ER_UNUSED_18 = 7019,
        SM_ID_ZEMLO_ER_MOTOR_POWER_BARREL = 7020,
        SM_ID_ZEMLO_ER_REFRIGERATION_BARREL = 7024,
        SM_ID_ZEMLO_ER_OUT_TEMP_BARREL = 7028,
        SM_ID_ZEMLO_ER_MOTOR_STALL_BARREL = 7032,
        SM_ID_ZEMLO_ER_METER_FAIL_BARREL = 7036,
        SM_ID_ZEMLO_ER_NO_MOTOR_BARREL = 7040,
        SM_ID_ZEMLO_ER_FILL_ERR_BARREL = 7044,
        SM_ID_ZEMLO_ER_H2O_OUT = 7048,
        SM_ID_ZEMLO_ER_CO2_OUT = 7049,
        // Takes 7050 to 7053, so REAL_TIME_CLOCK is the single number 7054, and FACTORY_CAL_BARREL
        // takes 7055 to 7058.
        SM_ID_ZEMLO_ER_SYRUP_OUT_BARREL = 7050,
        SM_ID_ZEMLO_ER_REAL_TIME_CLOCK = 7054,
        SM_ID_ZEMLO_ER_FACTORY_CAL_BARREL = 7055,
        SM_ID_ZEMLO_ER_IO_COMM = 7059,
        SM_ID_ZEMLO_ER_MOTOR_COMM = 7060,
        SM_ID_ZEMLO_ER_STATUS_COMM = 7061,
        SM_ID_ZEMLO_ER_SYSTEM_COMM_232 = 7062,
        SM_ID_ZEMLO_ER_SYSTEM_COMM_485 = 7063,
        // Follows the single numbers 7059 to 7063 and is the highest number in the error range.
        SM_ID_ZEMLO_ER_NONE = 7064,

        // System states are single numbers, not per barrel. 7212 to 7249 and 7251 have no name.
        SM_ID_ZEMLO_SYS_EVENT = 7200,
        SM_ID_ZEMLO_SYS_UNK = 7201,
        SM_ID_ZEMLO_SYS_STOPPED = 7202,
        SM_ID_ZEMLO_SYS_ERROR = 7203,
        SM_ID_ZEMLO_SYS_OFF = 7204,
        SM_ID_ZEMLO_SYS_SLEEP = 7205,
        SM_ID_ZEMLO_SYS_PRE_SLEEP = 7206,
        SM_ID_ZEMLO_SYS_WAKEUP = 7207,
        SM_ID_ZEMLO_SYS_DEFROST = 7208,
        SM_ID_ZEMLO_SYS_DEBUG = 7209,
        SM_ID_ZEMLO_SYS_RUNNING = 7210,
        SM_ID_ZEMLO_SYS_MOTOR_CAL = 7211,
        SM_ID_ZEMLO_SYS_COMP_ON = 7250,
        SM_ID_ZEMLO_SYS_DEF_SUSP = 7252,
        SM_ID_ZEMLO_SYS_DEF_ACT = 7253,
        SM_ID_ZEMLO_SYS_REFR_ACT = 7254,
        SM_ID_ZEMLO_SYS_FACTORY = 7255,

        // Barrel states step by four from 7310. MOTOR_CAL takes 7358 to 7361, and 7362 to 7461
        // have no name.
        SM_ID_ZEMLO_BRL_UNK = 7310,
        SM_ID_ZEMLO_BRL_OFF = 7314,
        SM_ID_ZEMLO_BRL_COOL = 7318,
        SM_ID_ZEMLO_BRL_SPIN = 7322,
        SM_ID_ZEMLO_BRL_DEFROST = 7326,
        SM_ID_ZEMLO_BRL_ERROR = 7330,
        SM_ID_ZEMLO_BRL_SUPPLY = 7334,
        SM_ID_ZEMLO_BRL_PURGE = 7338,
        SM_ID_ZEMLO_BRL_FILL = 7342,
        SM_ID_ZEMLO_BRL_RUN = 7346,
        SM_ID_ZEMLO_BRL_STARTUP = 7350,
        SM_ID_ZEMLO_BRL_BRIX = 7354,
        SM_ID_ZEMLO_BRL_MOTOR_CAL = 7358,
        // Barrel names resume here in steps of four. REFR_PULL, the last, ends at 7493.
        SM_ID_ZEMLO_BRL_PROD_LOWP = 7462,
        SM_ID_ZEMLO_BRL_DISP = 7466,
        SM_ID_ZEMLO_BRL_FILL_EN = 7470,
        SM_ID_ZEMLO_BRL_STALL_RECOVER = 7474,
        SM_ID_ZEMLO_BRL_MOTOR_ON = 7478,
        SM_ID_ZEMLO_BRL_DISP_CO2 = 7482,
        SM_ID_ZEMLO_BRL_REFR_ON = 7486,
        SM_ID_ZEMLO_BRL_REFR_PULL = 7490,

        // A single number above the barrel range.
        SM_ID_ZEMLO_RTC = 7500,
    };
    Q_ENUM(SYS_MSG_ID)
};
