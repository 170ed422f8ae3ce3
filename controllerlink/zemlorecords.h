#pragma once

// The value records into which the controller commands decode their answers.
// All are plain copyable values: public fields, lists implicitly shared and
// copied on write, nothing owned by pointer. The decoding command sizes the
// lists; a default-constructed record has empty lists.

#include "zemloenums.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVector>

// Firmware versions of the four boards, each "major.minor".
class ZEMLO_VERSIONS_CLASS
{
public:
    QString uiBoard;     // control (UI) board
    QString ioBoard;     // I/O board
    QString motorBoard;  // motor board
    QString statusBoard; // status board
};

// Controller configuration (read by getConfig, sent by setConfig).
class ZEMLO_CONFIG_CLASS
{
public:
    int numBarrels = 0;
    int numCompressors = 0;
    QVector<bool> compLowSensEn;    // per compressor (2)
    QVector<bool> compHighSensEn;   // per compressor (2)
    QVector<int> motorType;         // per barrel (4), ZEMCON_MOTOR_ENUM
    QVector<int> viscositySetPoint; // per barrel (4), raw controller units

    bool operator==(const ZEMLO_CONFIG_CLASS& other) const;
    bool operator!=(const ZEMLO_CONFIG_CLASS& other) const { return !(*this == other); }
};

// Controller options (read by getOption, sent by setOption).
class ZEMLO_OPTION_CLASS
{
public:
    int tempFormat = 0;        // ZEMOP_TEMP_ENUM
    int dateFormat = 0;        // ZEMOP_DATE_ENUM
    int timeFormat = 0;        // ZEMOP_TIME_ENUM
    int merchLight = 0;        // ZEMOP_MERCH_ENUM
    QVector<int> syrupType;    // per barrel (4), ZEMOP_SYRUP_ENUM
};

// One barrel's flag byte of the status answer.
class ZEMLO_BARREL_STATUS_CLASS
{
public:
    bool prodLow = false;
    bool dispensingProd = false;
    bool fillEnabled = false;
    bool stallRecover = false;
    bool motorOn = false;
    bool dispensingCo2 = false;
    bool refrigOn = false;
    bool refrigPulldown = false;
};

// System status (getStatus).
class ZEMLO_STATUS_CLASS
{
public:
    QVector<bool> compOn; // per compressor (2)
    bool defrostSuspend = false;
    bool defrostActive = false;
    bool refrigActive = false;
    bool factoryTest = false;
    bool h2Out = false;
    bool co2Out = false;
    QVector<bool> syrupOut;                      // per barrel (4)
    QVector<ZEMLO_BARREL_STATUS_CLASS> barrels;  // per barrel (4), barrel 1 first
};

// System and barrel states (getState).
class ZEMLO_STATE_CLASS
{
public:
    int sysState = 0;          // ZEMLO_SYS_STATE_ENUM
    QVector<int> barrelState;  // per barrel (4), ZEMLO_BARREL_STATE_ENUM
};

// Mains frequency and voltage as the controller reports them (getFreqVolt).
class ZEMLO_FREQ_VOLT_CLASS
{
public:
    int freq = 0; // one byte
    int volt = 0; // 16 bits
};

// Compressor pressure sensors (getCompressorSensor); a value counts only when
// its valid flag is set.
class ZEMLO_COMP_CLASS
{
public:
    QVector<bool> lowValid;   // per compressor (2)
    QVector<bool> highValid;  // per compressor (2)
    QVector<int> lowValue;    // 16-bit unsigned raw readings
    QVector<int> highValue;
};

// One entry of the controller's error log (getErrorLog).
class ZEMLO_ERROR_CLASS
{
public:
    ZemloEnums::ZEMLO_ERROR_ENUM error = ZemloEnums::ZERR_NONE;
    QDateTime setTime;
    QDateTime clearTime; // null while the error is not cleared
};

// Viscosity and temperature of one barrel (getBarrelData).
class ZEMLO_BARREL_DATA_CLASS
{
public:
    int viscosity = 0;   // raw, 0 to 255
    int temperature = 0; // wire byte minus 30, so -30 to 225
};

// Argument of the debug command; the lists must hold 2 and 20 entries.
struct ZEMLO_COMMAND_STRUCT
{
    int flag0 = 0;         // one bit
    QVector<bool> flagsA;  // 2
    QVector<bool> flagsB;  // 20
};

// Merchandiser status: the system status and four barrel states the
// controller sends with its status poll on the merchandiser port.
class MERCH_STATUS_CLASS
{
public:
    int sysStatus = ZemloEnums::MSS_UNKNOWN;          // MERCH_SYS_STAT_ENUM
    QVector<ZemloEnums::MERCH_BRL_STAT_ENUM> barrels; // 4, barrel 1 first
};

Q_DECLARE_METATYPE(MERCH_STATUS_CLASS)
