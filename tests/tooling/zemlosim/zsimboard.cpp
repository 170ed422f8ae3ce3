/*
 * Answers each UI-port request from the public fields of Board: the reply carries the request code
 * minus one, then the data. Key presses on a small menu model change barrel states. Every
 * barrel-state change goes through setBarrelState, which recomputes the per-barrel flags and the
 * defrost and refrigeration bits of status1, so those stay in step with barrelState. Errors go
 * into activeErrors, which holds at most five, and into a fixed ring of log entries written at
 * logNext. A motor calibration started by a key ends only when tick is called with a time past its
 * calibrationEnd.
 */
#include "zsimboard.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace zsim {

namespace {

// Writes six bytes in local time: years since 2000 (clamped to 0..255, so any year before 2000
// gives 0), month 1-12, day, hour, minute and second. A zero time means "not set" and goes out as
// six zero bytes, which is how the log marks an uncleared entry.
void appendTime(Bytes& out, std::time_t t)
{
    if (t == 0) {
        out.insert(out.end(), 6, 0);
        return;
    }
    struct tm tm;
    localtime_r(&t, &tm);
    const int year = tm.tm_year + 1900 - 2000;
    out.push_back(uint8_t(std::clamp(year, 0, 255)));
    out.push_back(uint8_t(tm.tm_mon + 1));
    out.push_back(uint8_t(tm.tm_mday));
    out.push_back(uint8_t(tm.tm_hour));
    out.push_back(uint8_t(tm.tm_min));
    out.push_back(uint8_t(tm.tm_sec));
}

// High byte first: for example 300 goes out as 0x01, 0x2C.
void append16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

} // namespace

// Each total gets a distinct value, 1000*(i+1)+i, so totals[0] is 1000 and totals[2] is 3002,
// which makes a wrong index easy to see. updateFlags then derives the initial barrelFlags and the
// status1 bits from the four Cool states.
Board::Board()
{
    for (int i = 0; i < kTotals; ++i)
        totals[i] = uint32_t(1000 * (i + 1) + i);
    updateFlags();
}

// The board clock is the system clock moved by the offset that command 0x07 stores, so it keeps
// running at system speed after being set.
std::time_t Board::clockNow() const
{
    return std::time(nullptr) + clockOffset;
}

// Each command needs an exact request length; a wrong length or an unknown code returns false. An
// empty request returns false before response is cleared, so response keeps its old contents.
// Otherwise response holds at least the reply code even on failure. now is used only by the key
// command, to time calibrations.
bool Board::answer(const Bytes& request, Bytes& response, Clock::time_point now)
{
    if (request.empty())
        return false;
    const uint8_t code = request[0];
    auto expect = [&](size_t n) { return request.size() == n; };
    response.clear();
    // The reply code is the request code minus one; for example, status request 0x0D is answered
    // with 0x0C.
    response.push_back(uint8_t(code - 1));

    switch (code) {
    case 0x01: // versions
        if (!expect(1)) return false;
        response.insert(response.end(), versions, versions + 8);
        return true;
    case 0x03: // factory mode
        if (!expect(2)) return false;
        factoryMode = request[1] != 0;
        // Factory mode is mirrored in bit 0x20 of status1, and the other status bits are kept.
        status1 = uint8_t((status1 & ~0x20) | (factoryMode ? 0x20 : 0));
        return true;
    case 0x05: // clock
        if (!expect(1)) return false;
        // Six time bytes, then the weekday taken from tm_wday (0 is Sunday).
        appendTime(response, clockNow());
        {
            struct tm tm;
            const std::time_t t = clockNow();
            localtime_r(&t, &tm);
            response.push_back(uint8_t(tm.tm_wday));
        }
        return true;
    case 0x07: { // set clock
        if (!expect(7)) return false;
        struct tm tm = {};
        // The year byte counts from 2000. tm_isdst = -1 lets mktime decide daylight saving.
        tm.tm_year = 2000 + request[1] - 1900;
        tm.tm_mon = request[2] - 1;
        tm.tm_mday = request[3];
        tm.tm_hour = request[4];
        tm.tm_min = request[5];
        tm.tm_sec = request[6];
        tm.tm_isdst = -1;
        // If mktime fails, the clock stays as it was, but the command is still answered.
        const std::time_t t = mktime(&tm);
        if (t != std::time_t(-1))
            clockOffset = long(t - std::time(nullptr));
        return true;
    }
    case 0x09: // frequency and voltage
        if (!expect(1)) return false;
        response.push_back(frequency);
        append16(response, voltage);
        return true;
    case 0x0B: // compressor sensors
        if (!expect(1)) return false;
        response.push_back(sensorValid);
        append16(response, sensorHigh[0]);
        append16(response, sensorLow[0]);
        append16(response, sensorHigh[1]);
        append16(response, sensorLow[1]);
        return true;
    case 0x0D: // status
        if (!expect(1)) return false;
        response.push_back(status1);
        response.push_back(status2);
        response.insert(response.end(), barrelFlags, barrelFlags + kBarrels);
        return true;
    case 0x0F: // state
        if (!expect(1)) return false;
        response.push_back(sysState);
        response.insert(response.end(), barrelState, barrelState + kBarrels);
        return true;
    case 0x11: // configuration
        if (!expect(1)) return false;
        // Eleven configuration bytes, the same count that command 0x13 writes back.
        response.insert(response.end(), config, config + 11);
        return true;
    case 0x13: // set configuration
        // 12 is the code plus the 11 configuration bytes, which are copied verbatim with no range
        // checks.
        if (!expect(12)) return false;
        std::copy(request.begin() + 1, request.end(), config);
        return true;
    case 0x15: // options
        if (!expect(1)) return false;
        response.insert(response.end(), options, options + 8);
        return true;
    case 0x17: // set options
        // 9 is the code plus the eight option bytes.
        if (!expect(9)) return false;
        std::copy(request.begin() + 1, request.end(), options);
        return true;
    case 0x19: // active errors, five slots
        if (!expect(1)) return false;
        // Always five bytes; slots past the active errors are filled with kNoError.
        for (size_t i = 0; i < 5; ++i)
            response.push_back(i < activeErrors.size() ? activeErrors[i] : kNoError);
        return true;
    case 0x1B: // one error-log entry
        if (!expect(2)) return false;
        // logAnswer builds the whole reply, including its own reply code, so it replaces response.
        response = logAnswer(request[1]);
        return true;
    case 0x1D: // clear the error log
        if (!expect(1)) return false;
        clearLog();
        return true;
    case 0x1F: // debug command
        if (!expect(5)) return false;
        // The four debug bytes are only stored and have no other effect.
        std::copy(request.begin() + 1, request.end(), debugBytes);
        return true;
    case 0x21: // barrel data
        if (!expect(1)) return false;
        response.insert(response.end(), viscosity, viscosity + kBarrels);
        // Each temperature goes out plus 30, clamped to a byte; for example, -2 is sent as 28.
        for (int t : temperature)
            response.push_back(uint8_t(std::clamp(t + 30, 0, 255)));
        return true;
    case 0x23: { // one total
        if (!expect(2)) return false;
        const uint8_t index = request[1];
        // An index of kTotals or more is answered with zero instead of being refused. The value
        // goes out high byte first, so 1000 is sent as 00 00 03 E8.
        const uint32_t v = index < kTotals ? totals[index] : 0;
        response.push_back(index);
        response.push_back(uint8_t(v >> 24));
        response.push_back(uint8_t(v >> 16));
        response.push_back(uint8_t(v >> 8));
        response.push_back(uint8_t(v));
        return true;
    }
    case 0x25: // select a screen
        if (!expect(2)) return false;
        // Selecting any screen puts the cursor back on the first barrel.
        screen = request[1];
        cursor = 0;
        return true;
    case 0x27: // redraw
        if (!expect(1)) return false;
        ++refreshCount;
        return true;
    case 0x29: // key
        if (!expect(3)) return false;
        // The key code is two request bytes, high byte first; for example, 00 40 is Key3.
        pressKey(uint16_t((request[1] << 8) | request[2]), now);
        return true;
    default:
        return false;
    }
}

// index is 1-based. Index 0, an index above kLogSize, or an unused slot all give 1A, 0, kNoError
// and twelve zero bytes. This is the same 15-byte length as a used entry: 1A, 1, code, then six
// bytes for the set time and six for the cleared time.
Bytes Board::logAnswer(int index) const
{
    Bytes r{0x1A};
    if (index < 1 || index > kLogSize || !log[index - 1].used) {
        r.push_back(0);
        r.push_back(kNoError);
        r.insert(r.end(), 12, 0);
        return r;
    }
    const LogEntry& e = log[index - 1];
    r.push_back(1);
    r.push_back(e.code);
    appendTime(r, e.set);
    appendTime(r, e.cleared);
    return r;
}

void Board::pressKey(uint16_t k, Clock::time_point now)
{
    // Only an edge counts: a key that is not None and differs from the held key. Holding a key
    // across repeated key commands acts once. Pressing the same key again first needs a None or
    // another key.
    const bool edge = k != key::None && k != heldKey;
    heldKey = k;
    if (!edge)
        return;
    keyPresses.push_back(k);
    // Up and Down move the cursor on every screen, clamped to barrels 0..3. Every other key acts
    // on the barrel under the cursor, depending on the screen.
    if (k == key::Down) {
        cursor = std::min(cursor + 1, kBarrels - 1);
        return;
    }
    if (k == key::Up) {
        cursor = std::max(cursor - 1, 0);
        return;
    }
    const int b = cursor;
    switch (screen) {
    case screen::BarrelStatus:
        if (k == key::Key3)
            setBarrelState(b, barrel::Cool);
        else if (k == key::Key2)
            setBarrelState(b, barrel::Off);
        else if (k == key::Key4)
            toggle(b, barrel::AutoDefrost);
        break;
    case screen::BarrelMaintenance:
        if (k == key::Key4)
            toggle(b, barrel::Spin);
        else if (k == key::Key2)
            toggle(b, barrel::Purge);
        else if (k == key::Key3)
            toggle(b, barrel::Fill);
        break;
    case screen::Brix:
        if (k == key::Key2)
            setBarrelState(b, barrel::Brix);
        else if (k == key::Key3)
            setBarrelState(b, barrel::Cool);
        break;
    case screen::MotorSetup:
        // Starts a timed calibration: the barrel spins until tick finds now past calibrationEnd
        // and sets it to Off.
        if (k == key::Key3) {
            setBarrelState(b, barrel::Spin);
            calibrating[b] = true;
            calibrationEnd[b] = now + std::chrono::milliseconds(calibrationMs);
        }
        break;
    case screen::ErrorStatus:
        // Clears the oldest active error, the one at the front of the list.
        if (k == key::Key3 && !activeErrors.empty())
            clearError(activeErrors.front());
        break;
    default:
        break;
    }
}

// Choosing a barrel's current state again switches it back to Off. For example, Spin on a spinning
// barrel gives Off, and Spin on a cooling barrel gives Spin.
void Board::toggle(int index, uint8_t state)
{
    setBarrelState(index, barrelState[index] == state ? uint8_t(barrel::Off) : state);
}

void Board::setBarrelState(int index, uint8_t state)
{
    // An out-of-range index is ignored, and flags are not recomputed.
    if (index < 0 || index >= kBarrels)
        return;
    barrelState[index] = state;
    updateFlags();
}

// Rebuilds the motor, refrigeration and filling bits of each barrel from its state and keeps the
// other flag bits set elsewhere. status1 then gets bit 0x08 if any barrel is in AutoDefrost and
// bit 0x10 if any barrel has refrigeration. All other status1 bits are kept.
void Board::updateFlags()
{
    bool defrost = false;
    bool refrig = false;
    for (int i = 0; i < kBarrels; ++i) {
        const uint8_t s = barrelState[i];
        uint8_t f = barrelFlags[i] & 0x2B; // prodLow, dispensing, stall, CO2 stay as set
        if (s == barrel::Cool || s == barrel::Spin || s == barrel::Run || s == barrel::Brix
            || s == barrel::Purge || s == barrel::MotorCal)
            f |= 0x10; // motor on
        if (s == barrel::Cool || s == barrel::Run)
            f |= 0x40; // refrigeration on
        if (s == barrel::Fill)
            f |= 0x04; // filling enabled
        barrelFlags[i] = f;
        defrost = defrost || s == barrel::AutoDefrost;
        refrig = refrig || (f & 0x40);
    }
    status1 = uint8_t((status1 & ~0x18) | (defrost ? 0x08 : 0) | (refrig ? 0x10 : 0));
}

// Only calibrations started from the motor setup screen are ended here; barrels set to Spin any
// other way keep spinning.
void Board::tick(Clock::time_point now)
{
    for (int i = 0; i < kBarrels; ++i) {
        if (calibrating[i] && now >= calibrationEnd[i]) {
            calibrating[i] = false;
            setBarrelState(i, barrel::Off);
        }
    }
}

// A random walk: a 30 % chance of flipping status bit 0x01, and each reading moves by -1, 0 or +1
// within its clamp range. The high sensor values move in steps of 2. With the shown defaults,
// every reading starts inside its range.
void Board::vary(std::mt19937& rng)
{
    std::uniform_int_distribution<int> step(-1, 1);
    std::uniform_int_distribution<int> percent(0, 99);
    if (percent(rng) < 30)
        status1 ^= 0x01; // compressor 1 cycles
    for (int i = 0; i < kBarrels; ++i) {
        temperature[i] = std::clamp(temperature[i] + step(rng), -5, 3);
        viscosity[i] = uint8_t(std::clamp(int(viscosity[i]) + step(rng), 30, 50));
    }
    voltage = uint16_t(std::clamp(int(voltage) + step(rng), 115, 125));
    for (int c = 0; c < 2; ++c) {
        sensorHigh[c] = uint16_t(std::clamp(int(sensorHigh[c]) + 2 * step(rng), 200, 300));
        sensorLow[c] = uint16_t(std::clamp(int(sensorLow[c]) + step(rng), 20, 40));
    }
}

void Board::raiseError(uint8_t code)
{
    // kNoError is never raised, since it marks an empty slot.
    if (code == kNoError)
        return;
    // A code joins the active list only if it is not already there and the list holds fewer than
    // five. The log entry below is written in every case, duplicates included.
    if (std::find(activeErrors.begin(), activeErrors.end(), code) == activeErrors.end()
        && activeErrors.size() < 5)
        activeErrors.push_back(code);
    addLogEntry(code, clockNow(), 0);
}

void Board::clearError(uint8_t code)
{
    activeErrors.erase(std::remove(activeErrors.begin(), activeErrors.end(), code), activeErrors.end());
    // The newest uncleared entry of that code, walking back from the write position.
    for (int n = 1; n <= kLogSize; ++n) {
        // n = 1 is the most recent write. For example, with logNext at 0 it looks at slot 49
        // first, then 48, and so on around the ring.
        LogEntry& e = log[(logNext - n + kLogSize) % kLogSize];
        if (e.used && e.code == code && e.cleared == 0) {
            e.cleared = clockNow();
            break;
        }
    }
}

void Board::addLogEntry(uint8_t code, std::time_t set, std::time_t cleared)
{
    // Once the ring is full, this overwrites the oldest entry; logNext wraps from 49 back to 0.
    log[logNext] = LogEntry{true, code, set, cleared};
    logNext = (logNext + 1) % kLogSize;
}

void Board::clearLog()
{
    for (LogEntry& e : log)
        e = LogEntry();
    // The write position returns to slot 0, so the next entry is log index 1.
    logNext = 0;
}

Bytes Board::statusPoll() const
{
    // Seven bytes: code, system state, a byte left at zero, then the four barrel states.
    Bytes p(3 + kBarrels, 0);
    p[0] = 0x23;
    p[1] = sysState;
    for (int i = 0; i < kBarrels; ++i)
        p[3 + i] = barrelState[i];
    return p;
}

// One line of readable state for the status command: system and barrel states, screen, cursor,
// active errors and the number of used log slots.
std::string Board::describe() const
{
    std::ostringstream s;
    s << "system " << int(sysState) << " barrels";
    for (uint8_t b : barrelState)
        s << ' ' << int(b);
    s << " screen " << int(screen) << " cursor " << cursor << " errors";
    if (activeErrors.empty())
        s << " none";
    for (uint8_t e : activeErrors)
        s << ' ' << int(e);
    int used = 0;
    for (const LogEntry& e : log)
        used += e.used ? 1 : 0;
    s << " log " << used << " entries";
    return s.str();
}

} // namespace zsim
