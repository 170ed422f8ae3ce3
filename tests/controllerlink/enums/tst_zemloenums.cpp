// One table of every controller enumeration: key name, value and how it
// travels on the wire. The meta-object must map each value to its name and
// back; the wire column is checked against the simulated board (program-side
// values have none).

#include "simfixture.h"
#include "zemlocom.h"
#include "zemloenums.h"

#include <QMetaEnum>
#include <QtTest>

namespace {

// One row per key of every enumeration in ZemloEnums; namesAndValues checks every row against the
// meta-object, and wireValues checks only the rows whose wire text is not empty.
struct Row
{
    // The Q_ENUM name looked up through metaEnum; wireValues also uses it to choose how the value
    // is sent to the board or read back from it.
    const char* enumName;
    // Must equal, character for character, what QMetaEnum::valueToKey returns for the value.
    const char* key;
    int value;
    // Only the first two hex digits become the byte written into the simulated board; key rows are
    // instead compared as the full four-digit request suffix, e.g. "0100" for ZKE_KEY1.
    const char* wire; // hex bytes as sent, "" for program-side values
};

// Grouped in the order of kEnumOrder, each key listed once, since namesAndValues counts the rows
// per enumeration against keyCount. Values below zero or above one byte have no wire text, except
// keys, which travel as two bytes (ZKE_SECURITY_OVERRIDE 272 is sent as "0110").
const Row kRows[] = {
    // ZEMLO_ERROR_ENUM
    {"ZEMLO_ERROR_ENUM", "ZERR_HOT_GAS_BARREL_1", 0, "00"},
    {"ZEMLO_ERROR_ENUM", "ZERR_HOT_GAS_BARREL_2", 1, "01"},
    {"ZEMLO_ERROR_ENUM", "ZERR_HOT_GAS_BARREL_3", 2, "02"},
    {"ZEMLO_ERROR_ENUM", "ZERR_HOT_GAS_BARREL_4", 3, "03"},
    {"ZEMLO_ERROR_ENUM", "ZERR_HOT_BARREL_1", 4, "04"},
    {"ZEMLO_ERROR_ENUM", "ZERR_HOT_BARREL_2", 5, "05"},
    {"ZEMLO_ERROR_ENUM", "ZERR_HOT_BARREL_3", 6, "06"},
    {"ZEMLO_ERROR_ENUM", "ZERR_HOT_BARREL_4", 7, "07"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MTR_CTL_FAIL_BARREL_1", 8, "08"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MTR_CTL_FAIL_BARREL_2", 9, "09"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MTR_CTL_FAIL_BARREL_3", 10, "0a"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MTR_CTL_FAIL_BARREL_4", 11, "0b"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_EEPROM", 12, "0c"},
    {"ZEMLO_ERROR_ENUM", "ZERR_HIGH_VOLTAGE", 13, "0d"},
    {"ZEMLO_ERROR_ENUM", "ZERR_LOW_VOLTAGE", 14, "0e"},
    {"ZEMLO_ERROR_ENUM", "ZERR_CMP_HIGH_PRESSURE", 15, "0f"},
    {"ZEMLO_ERROR_ENUM", "ZERR_TCO_OPEN", 16, "10"},
    {"ZEMLO_ERROR_ENUM", "ZERR_UNUSED_17", 17, "11"},
    {"ZEMLO_ERROR_ENUM", "ZERR_UNUSED_18", 18, "12"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_POWER_BARREL_1", 19, "13"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_POWER_BARREL_2", 20, "14"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_POWER_BARREL_3", 21, "15"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_POWER_BARREL_4", 22, "16"},
    {"ZEMLO_ERROR_ENUM", "ZERR_REFRIGERATION_BARREL_1", 23, "17"},
    {"ZEMLO_ERROR_ENUM", "ZERR_REFRIGERATION_BARREL_2", 24, "18"},
    {"ZEMLO_ERROR_ENUM", "ZERR_REFRIGERATION_BARREL_3", 25, "19"},
    {"ZEMLO_ERROR_ENUM", "ZERR_REFRIGERATION_BARREL_4", 26, "1a"},
    {"ZEMLO_ERROR_ENUM", "ZERR_OUT_TEMP_BARREL_1", 27, "1b"},
    {"ZEMLO_ERROR_ENUM", "ZERR_OUT_TEMP_BARREL_2", 28, "1c"},
    {"ZEMLO_ERROR_ENUM", "ZERR_OUT_TEMP_BARREL_3", 29, "1d"},
    {"ZEMLO_ERROR_ENUM", "ZERR_OUT_TEMP_BARREL_4", 30, "1e"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_STALL_BARREL_1", 31, "1f"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_STALL_BARREL_2", 32, "20"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_STALL_BARREL_3", 33, "21"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_STALL_BARREL_4", 34, "22"},
    {"ZEMLO_ERROR_ENUM", "ZERR_METER_FAIL_BARREL_1", 35, "23"},
    {"ZEMLO_ERROR_ENUM", "ZERR_METER_FAIL_BARREL_2", 36, "24"},
    {"ZEMLO_ERROR_ENUM", "ZERR_METER_FAIL_BARREL_3", 37, "25"},
    {"ZEMLO_ERROR_ENUM", "ZERR_METER_FAIL_BARREL_4", 38, "26"},
    {"ZEMLO_ERROR_ENUM", "ZERR_NO_MOTOR_BARREL_1", 39, "27"},
    {"ZEMLO_ERROR_ENUM", "ZERR_NO_MOTOR_BARREL_2", 40, "28"},
    {"ZEMLO_ERROR_ENUM", "ZERR_NO_MOTOR_BARREL_3", 41, "29"},
    {"ZEMLO_ERROR_ENUM", "ZERR_NO_MOTOR_BARREL_4", 42, "2a"},
    {"ZEMLO_ERROR_ENUM", "ZERR_FILL_ERR_BARREL_1", 43, "2b"},
    {"ZEMLO_ERROR_ENUM", "ZERR_FILL_ERR_BARREL_2", 44, "2c"},
    {"ZEMLO_ERROR_ENUM", "ZERR_FILL_ERR_BARREL_3", 45, "2d"},
    {"ZEMLO_ERROR_ENUM", "ZERR_FILL_ERR_BARREL_4", 46, "2e"},
    {"ZEMLO_ERROR_ENUM", "ZERR_H2O_OUT", 47, "2f"},
    {"ZEMLO_ERROR_ENUM", "ZERR_CO2_OUT", 48, "30"},
    {"ZEMLO_ERROR_ENUM", "ZERR_SYRUP_OUT_BARREL_1", 49, "31"},
    {"ZEMLO_ERROR_ENUM", "ZERR_SYRUP_OUT_BARREL_2", 50, "32"},
    {"ZEMLO_ERROR_ENUM", "ZERR_SYRUP_OUT_BARREL_3", 51, "33"},
    {"ZEMLO_ERROR_ENUM", "ZERR_SYRUP_OUT_BARREL_4", 52, "34"},
    {"ZEMLO_ERROR_ENUM", "ZERR_REAL_TIME_CLOCK", 53, "35"},
    {"ZEMLO_ERROR_ENUM", "ZERR_FACTORY_CAL_BARREL_1", 54, "36"},
    {"ZEMLO_ERROR_ENUM", "ZERR_FACTORY_CAL_BARREL_2", 55, "37"},
    {"ZEMLO_ERROR_ENUM", "ZERR_FACTORY_CAL_BARREL_3", 56, "38"},
    {"ZEMLO_ERROR_ENUM", "ZERR_FACTORY_CAL_BARREL_4", 57, "39"},
    {"ZEMLO_ERROR_ENUM", "ZERR_IO_COMM", 58, "3a"},
    {"ZEMLO_ERROR_ENUM", "ZERR_MOTOR_COMM", 59, "3b"},
    {"ZEMLO_ERROR_ENUM", "ZERR_STATUS_COMM", 60, "3c"},
    {"ZEMLO_ERROR_ENUM", "ZERR_NONE", 255, "ff"},
    {"ZEMLO_ERROR_ENUM", "ZERR_COMM", 256, ""},
    // ZEMLO_TOTALS_ENUM
    {"ZEMLO_TOTALS_ENUM", "ZTE_POWER_ON_TIME", 0, "00"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_SLEEP_TIME", 1, "01"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_SYSTEM_ERROR_TIME", 2, "02"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_COMPRESSOR_1_ON_TIME", 3, "03"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_COMPRESSOR_1_CYCLES", 4, "04"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_1_REFRIGERATION_TIME", 5, "05"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_1_MOTOR_TIME", 6, "06"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_1_SEAL_TIME", 7, "07"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_1_DEFROST_TIME", 8, "08"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_1_FILL_CYCLES", 9, "09"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_1_SYRUP_FILL_TIME", 10, "0a"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_1_SYRUP_OUT_TIME", 11, "0b"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_1_ERROR_TIME", 12, "0c"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_2_REFRIGERATION_TIME", 13, "0d"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_2_MOTOR_TIME", 14, "0e"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_2_SEAL_TIME", 15, "0f"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_2_DEFROST_TIME", 16, "10"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_2_FILL_CYCLES", 17, "11"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_2_SYRUP_FILL_TIME", 18, "12"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_2_SYRUP_OUT_TIME", 19, "13"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_2_ERROR_TIME", 20, "14"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_3_REFRIGERATION_TIME", 21, "15"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_3_MOTOR_TIME", 22, "16"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_3_SEAL_TIME", 23, "17"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_3_DEFROST_TIME", 24, "18"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_3_FILL_CYCLES", 25, "19"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_3_SYRUP_FILL_TIME", 26, "1a"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_3_SYRUP_OUT_TIME", 27, "1b"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_3_ERROR_TIME", 28, "1c"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_4_REFRIGERATION_TIME", 29, "1d"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_4_MOTOR_TIME", 30, "1e"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_4_SEAL_TIME", 31, "1f"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_4_DEFROST_TIME", 32, "20"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_4_FILL_CYCLES", 33, "21"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_4_SYRUP_FILL_TIME", 34, "22"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_4_SYRUP_OUT_TIME", 35, "23"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_BARREL_4_ERROR_TIME", 36, "24"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_COMPRESSOR_2_ON_TIME", 37, "25"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_COMPRESSOR_2_CYCLES", 38, "26"},
    {"ZEMLO_TOTALS_ENUM", "ZTE_COUNT", 39, ""},
    // ZEMLO_SCREEN_ENUM
    {"ZEMLO_SCREEN_ENUM", "ZSE_INITIALIZATION", 0, "00"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_SOFTWARE_VERSIONS", 1, "01"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_BARREL_STATUS", 2, "02"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_SELECT_SCREEN", 3, "03"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_NOT_AVAILABLE", 4, "04"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_ERROR_STATUS", 5, "05"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_ERROR_LOG", 6, "06"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_SET_CLOCK", 7, "07"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_SET_EVENT", 8, "08"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_SET_VISCOSITY", 9, "09"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_OPTIONS_MENU", 10, "0a"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_BARREL_MAINTENANCE", 11, "0b"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_DEBUG_MENU", 12, "0c"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_TOTALS", 13, "0d"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_BRIX", 14, "0e"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_MOTOR_SETUP", 15, "0f"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_SYSTEM_CONFIGURATION", 16, "10"},
    {"ZEMLO_SCREEN_ENUM", "ZSE_SET_DEFROST", 17, "11"},
    // ZEMLO_KEY_ENUM
    {"ZEMLO_KEY_ENUM", "ZKE_NO_KEY", 0, "0000"},
    {"ZEMLO_KEY_ENUM", "ZKE_KEY1", 256, "0100"},
    {"ZEMLO_KEY_ENUM", "ZKE_KEY2", 128, "0080"},
    {"ZEMLO_KEY_ENUM", "ZKE_KEY3", 64, "0040"},
    {"ZEMLO_KEY_ENUM", "ZKE_KEY4", 32, "0020"},
    {"ZEMLO_KEY_ENUM", "ZKE_KEY5", 16, "0010"},
    {"ZEMLO_KEY_ENUM", "ZKE_UP", 8, "0008"},
    {"ZEMLO_KEY_ENUM", "ZKE_LEFT", 4, "0004"},
    {"ZEMLO_KEY_ENUM", "ZKE_RIGHT", 1, "0001"},
    {"ZEMLO_KEY_ENUM", "ZKE_DOWN", 2, "0002"},
    {"ZEMLO_KEY_ENUM", "ZKE_SECURITY_OVERRIDE", 272, "0110"},
    {"ZEMLO_KEY_ENUM", "ZKE_ERASE_ERROR_LOG", 5, "0005"},
    {"ZEMLO_KEY_ENUM", "ZKE_ENGLISH_OVERRIDE", 10, "000a"},
    // ZEMLO_SYS_STATE_ENUM
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_UNKNOWN", 0, "00"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_STOP_MODE", 1, "01"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_ERROR_MODE", 2, "02"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_OFF_MODE", 3, "03"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_SLEEP_MODE", 4, "04"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_WAKEUP_MODE", 5, "05"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_AUTO_DEFROST_MODE", 6, "06"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_DEBUG_MODE", 7, "07"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_RUN_MODE", 8, "08"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_PRE_SLEEP_MODE", 20, "14"},
    {"ZEMLO_SYS_STATE_ENUM", "ZSS_MOTOR_CAL", 21, "15"},
    // ZEMLO_BARREL_STATE_ENUM
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_UNKNOWN", -1, ""},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_OFF", 0, "00"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_COOL", 1, "01"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_SPIN", 2, "02"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_AUTO_DEFROST", 3, "03"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_ERROR", 4, "04"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_SUPPLY_ERROR", 5, "05"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_PURGE", 6, "06"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_FILL", 7, "07"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_RUN", 8, "08"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_STARTUP", 10, "0a"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_BRIX", 11, "0b"},
    {"ZEMLO_BARREL_STATE_ENUM", "ZBS_MOTOR_CAL", 12, "0c"},
    // ZEMOP_TEMP_ENUM
    {"ZEMOP_TEMP_ENUM", "ZOTEMP_F", 0, "00"},
    {"ZEMOP_TEMP_ENUM", "ZOTEMP_C", 1, "01"},
    // ZEMOP_DATE_ENUM
    {"ZEMOP_DATE_ENUM", "ZOD_USA", 0, "00"},
    {"ZEMOP_DATE_ENUM", "ZOD_EU", 1, "01"},
    // ZEMOP_TIME_ENUM
    {"ZEMOP_TIME_ENUM", "ZOTIME_12", 0, "00"},
    {"ZEMOP_TIME_ENUM", "ZOTIME_24", 1, "01"},
    // ZEMOP_MERCH_ENUM
    {"ZEMOP_MERCH_ENUM", "ZOM_OFF", 0, "00"},
    {"ZEMOP_MERCH_ENUM", "ZOM_ON", 1, "01"},
    {"ZEMOP_MERCH_ENUM", "ZOM_SLEEP", 2, "02"},
    // ZEMOP_SYRUP_ENUM
    {"ZEMOP_SYRUP_ENUM", "ZOS_FCB_SYRUP", 0, "00"},
    {"ZEMOP_SYRUP_ENUM", "ZOS_FCB_DIET", 1, "01"},
    {"ZEMOP_SYRUP_ENUM", "ZOS_FUB_SYRUP", 2, "02"},
    {"ZEMOP_SYRUP_ENUM", "ZOS_FUB_DIET", 3, "03"},
    // ZEMCON_MOTOR_ENUM
    {"ZEMCON_MOTOR_ENUM", "ZCM_60HZ", 1, "01"},
    {"ZEMCON_MOTOR_ENUM", "ZCM_50HZ", 2, "02"},
    // MERCH_SYS_STAT_ENUM
    {"MERCH_SYS_STAT_ENUM", "MSS_UNKNOWN", -1, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_STOP_MODE", 1, "01"},
    {"MERCH_SYS_STAT_ENUM", "MSS_ERROR_MODE", 2, "02"},
    {"MERCH_SYS_STAT_ENUM", "MSS_OFF_MODE", 3, "03"},
    {"MERCH_SYS_STAT_ENUM", "MSS_SLEEP_MODE", 4, "04"},
    {"MERCH_SYS_STAT_ENUM", "MSS_WAKEUP_MODE", 5, "05"},
    {"MERCH_SYS_STAT_ENUM", "MSS_AUTO_DEFROST_MODE", 6, "06"},
    {"MERCH_SYS_STAT_ENUM", "MSS_DEBUG_MODE", 7, "07"},
    {"MERCH_SYS_STAT_ENUM", "MSS_RUN_MODE", 8, "08"},
    {"MERCH_SYS_STAT_ENUM", "MSS_ENHANCED_STATUS", 256, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_PRE_SLEEP_MODE", 257, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_CALIBRATING", 258, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_COMM_ERROR", 259, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_MOTOR_EEPROM", 260, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_HIGH_VOLTAGE", 261, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_LOW_VOLTAGE", 262, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_CMP_HIGH_PRESSURE", 263, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_TCO_OPEN", 264, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_H2O_OUT", 265, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_CO2_OUT", 266, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_RTC_ERROR", 267, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_IO_COMM", 268, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_MOTOR_COMM", 269, ""},
    {"MERCH_SYS_STAT_ENUM", "MSS_STATUS_COMM", 270, ""},
    // MERCH_BRL_STAT_ENUM
    {"MERCH_BRL_STAT_ENUM", "MBS_UNKNOWN", -1, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_OFF", 0, "00"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_COOL", 1, "01"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_SPIN", 2, "02"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_DEFROST", 3, "03"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_ERROR", 4, "04"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_SUPPLY_ERR", 5, "05"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_PURGE", 6, "06"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_FILL", 7, "07"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_RUN", 8, "08"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_STARTUP", 10, "0a"},
    {"MERCH_BRL_STAT_ENUM", "MBS_BRL_BRIX", 11, "0b"},
    {"MERCH_BRL_STAT_ENUM", "MBS_ENHANCED_STATUS", 256, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_CALIBRATING", 257, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_HOT_GAS", 258, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_HOT_BARREL", 259, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_MOTOR_FAIL", 260, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_MOTOR_POWER", 261, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_REFRIGERATION", 262, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_OUT_TEMP", 263, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_MOTOR_STALL", 264, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_METER_FAIL", 265, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_NO_MOTOR", 266, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_FILL_ERROR", 267, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_SYRUP_OUT", 268, ""},
    {"MERCH_BRL_STAT_ENUM", "MBS_CAL_ERROR", 269, ""},
};

// The enumerations in the order the meta-object lists them. namesAndValues compares index by
// index, so reordering either the declarations in ZemloEnums or this list makes it fail.
const char* const kEnumOrder[] = {
    "ZEMLO_ERROR_ENUM", "ZEMLO_TOTALS_ENUM", "ZEMLO_SCREEN_ENUM", "ZEMLO_KEY_ENUM",
    "ZEMLO_SYS_STATE_ENUM", "ZEMLO_BARREL_STATE_ENUM", "ZEMOP_TEMP_ENUM", "ZEMOP_DATE_ENUM",
    "ZEMOP_TIME_ENUM", "ZEMOP_MERCH_ENUM", "ZEMOP_SYRUP_ENUM", "ZEMCON_MOTOR_ENUM",
    "MERCH_SYS_STAT_ENUM", "MERCH_BRL_STAT_ENUM"};

// Finds an enumeration of ZemloEnums by name, giving an invalid QMetaEnum when the name is
// unknown, so callers can report the name through isValid instead of indexing out of range.
QMetaEnum metaEnum(const char* name)
{
    const QMetaObject& mo = ZemloEnums::staticMetaObject;
    const int index = mo.indexOfEnumerator(name);
    // indexOfEnumerator gives -1 for an unknown name; the default QMetaEnum is the invalid one.
    return index < 0 ? QMetaEnum() : mo.enumerator(index);
}

} // namespace

// QTest runs the three slots in declaration order. The first two need only the meta-object;
// wireValues opens a driver on its own simulated board.
class TestZemloEnums : public QObject
{
    Q_OBJECT

private slots:
    void namesAndValues();
    void debugOutput();
    void wireValues();
};

// Checks that the meta-object holds exactly the enumerations of kEnumOrder, that each table key
// maps to its value and back, and that no enumeration has a key the table lacks.
void TestZemloEnums::namesAndValues()
{
    const QMetaObject& mo = ZemloEnums::staticMetaObject;
    // enumeratorCount includes enumerators inherited from base classes; subtracting
    // enumeratorOffset leaves only those declared by ZemloEnums, which must number as many as
    // kEnumOrder (14).
    QCOMPARE(mo.enumeratorCount() - mo.enumeratorOffset(), int(sizeof kEnumOrder / sizeof *kEnumOrder));
    for (int i = 0; i < int(sizeof kEnumOrder / sizeof *kEnumOrder); ++i)
        QCOMPARE(mo.enumerator(mo.enumeratorOffset() + i).name(), kEnumOrder[i]);

    // Rows per enumeration name, compared with each meta-enum's keyCount at the end.
    QHash<QByteArray, int> counts;
    for (const Row& r : kRows) {
        const QMetaEnum e = metaEnum(r.enumName);
        QVERIFY2(e.isValid(), r.enumName);
        bool ok = false;
        // keyToValue returns -1 for an unknown key, which equals the real value of ZBS_UNKNOWN,
        // MSS_UNKNOWN and MBS_UNKNOWN; the ok flag checked next is what catches a missing key
        // there.
        QCOMPARE(e.keyToValue(r.key, &ok), r.value);
        QVERIFY2(ok, r.key);
        // The value must name this very key on the way back, so two keys of one enumeration with
        // the same value would fail here.
        QCOMPARE(e.valueToKey(r.value), r.key);
        ++counts[r.enumName];
    }
    // Every row has already matched a key, so equal counts leave no key in the meta-enum outside
    // the table.
    for (const char* name : kEnumOrder) // nothing in the holder beyond the table
        QCOMPARE(metaEnum(name).keyCount(), counts.value(name));
}

// Checks that QDebug prints a registered enumerator as its class-qualified key, including
// program-side values such as ZERR_COMM (256), and a number when the value has no key.
void TestZemloEnums::debugOutput()
{
    // QDebug writes into s when the temporary is destroyed at the end of its statement, so s is
    // complete before it is returned; nospace keeps a trailing space out of the text.
    auto text = [](auto value) {
        QString s;
        QDebug(&s).nospace() << value;
        return s;
    };
    QCOMPARE(text(ZemloEnums::ZSE_BARREL_STATUS), QStringLiteral("ZemloEnums::ZSE_BARREL_STATUS"));
    QCOMPARE(text(ZemloEnums::ZERR_STATUS_COMM), QStringLiteral("ZemloEnums::ZERR_STATUS_COMM"));
    QCOMPARE(text(ZemloEnums::ZERR_COMM), QStringLiteral("ZemloEnums::ZERR_COMM"));
    QCOMPARE(text(ZemloEnums::ZKE_SECURITY_OVERRIDE), QStringLiteral("ZemloEnums::ZKE_SECURITY_OVERRIDE"));
    // 9 lies between ZSS_RUN_MODE (8) and ZSS_PRE_SLEEP_MODE (20), so it has no key and only its
    // number can be printed.
    QVERIFY(text(ZemloEnums::ZEMLO_SYS_STATE_ENUM(9)).contains(QLatin1String("9"))); // no key: its number
}

// Each wire value through the simulated board: requests the driver builds
// from a value, and answers the driver decodes into it.
void TestZemloEnums::wireValues()
{
    SimBoard board;
    ZemloCom com;
    QVERIFY(com.open(simSettings(board.path())));
    com.setKeyReleaseInterval(0);
    // Hex payloads of the newest n requests in the board's journal, oldest first. n must not
    // exceed the journal length, since the start index is an unsigned subtraction.
    auto lastRequests = [&](int n) {
        const std::vector<zsim::Request> j = board->journal();
        QStringList out;
        for (size_t i = j.size() - size_t(n); i < j.size(); ++i)
            out << QString::fromLatin1(bytes(j[i].payload).toHex());
        return out;
    };
    // Rows actually sent or read through the board; rows without wire text are skipped and not
    // counted.
    int checked = 0;
    for (const Row& r : kRows) {
        const QByteArray name(r.enumName);
        const QString wire = QString::fromLatin1(r.wire);
        if (wire.isEmpty())
            continue;
        // The first byte of the wire text, e.g. "0a" gives 10. Key rows would give only their high
        // byte ("0100" gives 1), which is why the key branch compares text instead.
        const uint8_t byte = uint8_t(wire.left(2).toUInt(nullptr, 16));
        // Fresh records for each row, so a value can only come from this row's read.
        ZEMLO_STATE_CLASS st;
        ZEMLO_OPTION_CLASS opt;
        ZEMLO_CONFIG_CLASS cfg;
        // A key press must send "29" followed by the key's two bytes, then a release "290000". For
        // ZKE_UP that is "290008" then "290000"; for ZKE_NO_KEY both requests are "290000".
        if (name == "ZEMLO_KEY_ENUM") {
            QVERIFY(com.pressKey(ZemloEnums::ZEMLO_KEY_ENUM(r.value)));
            QCOMPARE(lastRequests(2), (QStringList{"29" + wire, "290000"}));
        } else if (name == "ZEMLO_SCREEN_ENUM") {
            QVERIFY(com.setScreen(ZemloEnums::ZEMLO_SCREEN_ENUM(r.value)));
            QCOMPARE(lastRequests(1), QStringList{"25" + wire});
        } else if (name == "ZEMLO_TOTALS_ENUM") {
            quint32 total = 0;
            QVERIFY(com.getTotals(ZemloEnums::ZEMLO_TOTALS_ENUM(r.value), total));
            QCOMPARE(lastRequests(1), QStringList{"23" + wire});
        } else if (name == "ZEMLO_ERROR_ENUM") {
            // The row's code goes in the first of the five error slots and 0xFF in the rest, so
            // getErrors must return exactly that one code.
            board->withBoard([&](zsim::Board& b) { b.activeErrors = {byte, 0xFF, 0xFF, 0xFF, 0xFF}; });
            QVector<ZemloEnums::ZEMLO_ERROR_ENUM> errors;
            QVERIFY(com.getErrors(errors));
            // ZERR_NONE is 0xFF, so every slot is empty and the decoded list must be too.
            if (r.value == ZemloEnums::ZERR_NONE)
                QVERIFY(errors.isEmpty()); // an empty slot
            else
                QCOMPARE(errors, QVector<ZemloEnums::ZEMLO_ERROR_ENUM>{ZemloEnums::ZEMLO_ERROR_ENUM(r.value)});
        } else if (name == "ZEMLO_SYS_STATE_ENUM") {
            board->withBoard([&](zsim::Board& b) { b.sysState = byte; });
            QVERIFY(com.getState(st));
            QCOMPARE(st.sysState, r.value);
        } else if (name == "ZEMLO_BARREL_STATE_ENUM") {
            // The fourth barrel (index 3) carries the value, checking that the state reply is
            // decoded past the first barrels.
            board->withBoard([&](zsim::Board& b) { b.barrelState[3] = byte; });
            QVERIFY(com.getState(st));
            QCOMPARE(st.barrelState[3], r.value);
        } else if (name.startsWith("ZEMOP_")) {
            // Option bytes 0 to 3 hold the temperature, date, time and merchandiser-light formats;
            // any other ZEMOP_ enumeration (here the syrup type) goes in byte 7, read back as
            // syrupType[3].
            const int slot = name == "ZEMOP_TEMP_ENUM" ? 0 : name == "ZEMOP_DATE_ENUM" ? 1
                : name == "ZEMOP_TIME_ENUM" ? 2 : name == "ZEMOP_MERCH_ENUM" ? 3 : 7;
            board->withBoard([&](zsim::Board& b) { b.options[slot] = byte; });
            QVERIFY(com.getOption(opt));
            const int got = slot == 0 ? opt.tempFormat : slot == 1 ? opt.dateFormat : slot == 2 ? opt.timeFormat
                : slot == 3 ? opt.merchLight : opt.syrupType[3];
            QCOMPARE(got, r.value);
        } else if (name == "ZEMCON_MOTOR_ENUM") {
            // Config byte 4 is read back as motorType[1]; e.g. ZCM_50HZ writes 0x02 and expects 2.
            board->withBoard([&](zsim::Board& b) { b.config[4] = byte; });
            QVERIFY(com.getConfig(cfg));
            QCOMPARE(cfg.motorType[1], r.value);
        } else if (name == "MERCH_SYS_STAT_ENUM" || name == "MERCH_BRL_STAT_ENUM") {
            // The codes of the merchandiser status poll: byte 1 the system,
            // bytes 3 to 6 the barrels.
            const zsim::Bytes poll = board->withBoard([&](zsim::Board& b) {
                // Both the system state and barrel 1 get the same byte, so one poll serves either
                // enumeration, and the branch reads index 1 or 3 accordingly.
                b.sysState = byte;
                b.barrelState[0] = byte;
                return b.statusPoll();
            });
            // The poll byte must equal the enumerator's value, e.g. MBS_BRL_STARTUP is 10 and must
            // show as 0x0a.
            QCOMPARE(int(poll[name == "MERCH_SYS_STAT_ENUM" ? 1 : 3]), r.value);
        } else {
            // An enumeration with wire text but no branch above fails here, so adding one to the
            // table also needs a branch.
            QFAIL(r.enumName);
        }
        ++checked;
    }
    // The table has 189 rows with wire text; the bound fails if rows stop reaching a branch
    // wholesale, for example if the wire texts were emptied.
    QVERIFY(checked > 180);
}

// No GUI application is created; unlike the end-to-end test, nothing here needs a private bus or a
// display.
QTEST_GUILESS_MAIN(TestZemloEnums)
#include "tst_zemloenums.moc"
