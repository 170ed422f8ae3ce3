#pragma once

// Model of the controller board behind the UI port: what each command of the
// protocol reads and writes, a 50-entry error-log ring, and enough of the
// board's own menu (screens, a cursor over the barrels, keys) that the key
// sequences of the barrel functions change barrel states visibly.

#include "zsimframe.h"

#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace zsim {

// Wire values of the board (barrel states, screens, keys, errors).
namespace barrel {
enum : uint8_t { Off = 0, Cool = 1, Spin = 2, AutoDefrost = 3, Error = 4, SupplyError = 5,
                 Purge = 6, Fill = 7, Run = 8, Startup = 10, Brix = 11, MotorCal = 12 };
}
namespace screen {
enum : uint8_t { BarrelStatus = 2, ErrorStatus = 5, BarrelMaintenance = 11, Brix = 14, MotorSetup = 15 };
}
namespace key {
enum : uint16_t { None = 0, Key1 = 256, Key2 = 128, Key3 = 64, Key4 = 32, Key5 = 16,
                  Up = 8, Left = 4, Right = 1, Down = 2 };
}
constexpr uint8_t kNoError = 0xFF;
constexpr int kLogSize = 50;
constexpr int kTotals = 39;
constexpr int kBarrels = 4;

struct LogEntry
{
    bool used = false;
    uint8_t code = kNoError;
    std::time_t set = 0;
    std::time_t cleared = 0; // 0: not cleared
};

class Board
{
public:
    Board();

    // The answer to one request payload (command code first). False when
    // the board does not answer: an unknown command or a wrong length.
    bool answer(const Bytes& request, Bytes& response, Clock::time_point now);

    // The status poll the board sends on the merchandiser port:
    // 23, system state, 00, the four barrel states.
    Bytes statusPoll() const;

    // Ends motor calibrations whose time is up.
    void tick(Clock::time_point now);
    // A small random change of the readings (compressor, temperatures,
    // viscosities, mains voltage), for a demo that is not frozen.
    void vary(std::mt19937& rng);

    // Board clock: the system clock moved by an offset the clock command sets.
    std::time_t clockNow() const;

    void setBarrelState(int index, uint8_t state);
    // An active error (at most five) with a new log entry at the ring's
    // write position; clearing stamps the newest uncleared entry of the code.
    void raiseError(uint8_t code);
    void clearError(uint8_t code);
    // A log entry with given times (tests of the incremental read).
    void addLogEntry(uint8_t code, std::time_t set, std::time_t cleared);
    void clearLog();

    std::string describe() const;

    // --- state, public for tests and the control channel ---
    uint8_t versions[8] = {3, 12, 2, 5, 1, 7, 1, 0};
    long clockOffset = 0;           // seconds
    uint8_t frequency = 60;
    uint16_t voltage = 120;
    uint8_t sensorValid = 0x0F;     // bits: low0, high0, low1, high1
    uint16_t sensorHigh[2] = {250, 245};
    uint16_t sensorLow[2] = {30, 32};
    uint8_t status1 = 0x11;         // compressor 1 on, refrigeration active
    uint8_t status2 = 0x00;         // supplies
    uint8_t barrelFlags[kBarrels] = {};
    uint8_t sysState = 8;           // run mode
    uint8_t barrelState[kBarrels] = {barrel::Cool, barrel::Cool, barrel::Cool, barrel::Cool};
    uint8_t viscosity[kBarrels] = {40, 42, 38, 41};
    int temperature[kBarrels] = {-2, -1, -2, -3}; // sent as value + 30
    std::vector<uint8_t> activeErrors;
    LogEntry log[kLogSize];
    int logNext = 0;                // ring write position, 0-based
    uint32_t totals[kTotals] = {};
    // numBarrels, numCompressors, sensor bits, motor types x4, set points x4
    uint8_t config[11] = {4, 2, 0x0F, 1, 1, 1, 1, 20, 20, 20, 20};
    // temp, date, time, merch light, syrup types x4
    uint8_t options[8] = {1, 0, 1, 1, 0, 0, 1, 0};
    bool factoryMode = false;
    uint8_t debugBytes[4] = {};

    // menu
    uint8_t screen = 0;
    int cursor = 0;
    uint16_t heldKey = key::None;
    int refreshCount = 0;
    std::vector<uint16_t> keyPresses; // every key pressed (not releases)
    int calibrationMs = 3000;
    Clock::time_point calibrationEnd[kBarrels];
    bool calibrating[kBarrels] = {};

private:
    void pressKey(uint16_t k, Clock::time_point now);
    void toggle(int index, uint8_t state);
    void updateFlags();
    Bytes logAnswer(int index) const;
};

} // namespace zsim
