#pragma once

// The payloads of the controller's UI-port commands: requests built from
// arguments and answers decoded into records. Plain functions on bytes; the
// port, the framing and the logging stay with ZemloCom.
//
// Every request starts with its command code; the answer carries the code
// minus one and has a fixed length per command.

#include "zemloenums.h"
#include "zemlorecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

namespace ZemloCodec {

// One controller command: its code and the length of its answer (response
// code included).
struct Command
{
    quint8 code;
    int answerLength;
    constexpr quint8 answerCode() const { return quint8(code - 1); }
};

constexpr Command kGetVersions{0x01, 9};
constexpr Command kSetFactoryMode{0x03, 1};
constexpr Command kGetRtClock{0x05, 8};
constexpr Command kSetRtClock{0x07, 1};
constexpr Command kGetFreqVolt{0x09, 4};
constexpr Command kGetCompressorSensor{0x0B, 10};
constexpr Command kGetStatus{0x0D, 7};
constexpr Command kGetState{0x0F, 6};
constexpr Command kGetConfig{0x11, 12};
constexpr Command kSetConfig{0x13, 1};
constexpr Command kGetOption{0x15, 9};
constexpr Command kSetOption{0x17, 1};
constexpr Command kGetErrors{0x19, 6};
constexpr Command kGetErrorLog{0x1B, 15};
constexpr Command kClearErrorLog{0x1D, 1};
constexpr Command kSendDebug{0x1F, 1};
constexpr Command kGetBarrelData{0x21, 9};
constexpr Command kGetTotals{0x23, 6};
constexpr Command kSetScreen{0x25, 1};
constexpr Command kRefreshScreen{0x27, 1};
constexpr Command kPressKey{0x29, 1};

// --- requests ------------------------------------------------------------------

// A request of the command code alone.
QByteArray request(const Command& command);
QByteArray factoryModeRequest(bool on);
// Empty when the clock is not valid or outside 2008 to 2040 (the controller
// keeps two-digit years; the full year is checked so that 2108 is not taken
// for 2008).
QByteArray rtClockRequest(const QDateTime& clock);
// Empty when a list is shorter than the wire needs.
QByteArray configRequest(const ZEMLO_CONFIG_CLASS& config);
QByteArray optionRequest(const ZEMLO_OPTION_CLASS& option);
QByteArray debugRequest(const ZEMLO_COMMAND_STRUCT& command);
QByteArray errorLogRequest(int index);
// Empty for a total outside the enumeration.
QByteArray totalsRequest(ZemloEnums::ZEMLO_TOTALS_ENUM total);
QByteArray screenRequest(ZemloEnums::ZEMLO_SCREEN_ENUM screen);
// ZKE_NO_KEY (0) releases the key pressed before.
QByteArray keyRequest(ZemloEnums::ZEMLO_KEY_ENUM key);

// --- answers -------------------------------------------------------------------
// Each takes an answer of its command's length, response code first.

ZEMLO_VERSIONS_CLASS versions(const QByteArray& answer);
QDateTime rtClock(const QByteArray& answer);
ZEMLO_FREQ_VOLT_CLASS freqVolt(const QByteArray& answer);
ZEMLO_COMP_CLASS compressorSensor(const QByteArray& answer);
ZEMLO_STATUS_CLASS status(const QByteArray& answer);
ZEMLO_STATE_CLASS state(const QByteArray& answer);
ZEMLO_CONFIG_CLASS config(const QByteArray& answer);
ZEMLO_OPTION_CLASS option(const QByteArray& answer);
// The active errors; the code ZERR_NONE and above mark empty slots.
QVector<ZemloEnums::ZEMLO_ERROR_ENUM> errors(const QByteArray& answer);
// False for an empty slot (the end of the log).
bool errorLogEntry(const QByteArray& answer, ZEMLO_ERROR_CLASS& entry);
QVector<ZEMLO_BARREL_DATA_CLASS> barrelData(const QByteArray& answer);
quint32 total(const QByteArray& answer);

// Six bytes year-2000, month, day, hour, minute, second from position i as
// a local date-time; values out of range give an invalid date-time.
QDateTime wireDateTime(const QByteArray& bytes, int i);

} // namespace ZemloCodec
