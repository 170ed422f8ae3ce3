#pragma once

// Framing of the controller board's serial ports, written independently of
// the programs' codec (bit-by-bit CRC, own receive state machine) so that each
// checks the other.
//
// Frame: C0, destination (16 bit, high byte first), source (16 bit), payload,
// CRC-8 over the unescaped addresses and payload, C1. Every byte between the
// start and the end byte that is 7D, C0 or C1 goes out as 7D, byte ^ 0x20.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zsim {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint8_t kStart = 0xC0;
constexpr uint8_t kEnd = 0xC1;
constexpr uint8_t kEscape = 0x7D;
constexpr size_t kMaxPayload = 255;

// Addresses on the two ports.
constexpr uint16_t kController = 0x0140;  // the board, on both ports
constexpr uint16_t kProgram = 0x5555;     // the service program on the UI port
constexpr uint16_t kDisplay = 0x01C0;     // the merchandiser display

// CRC-8, reflected polynomial 0x8C, computed one bit at a time.
uint8_t crc8(const uint8_t* data, size_t length, uint8_t crc = 0xFF);
inline uint8_t crc8(const Bytes& data, uint8_t crc = 0xFF) { return crc8(data.data(), data.size(), crc); }

// Appends b to out, escaped when it is 7D, C0 or C1.
void appendEscaped(Bytes& out, uint8_t b);

// A whole frame. Returns an empty vector for a payload over 255 bytes.
Bytes encodeFrame(uint16_t destination, uint16_t source, const Bytes& payload);

// The parts of a frame before escaping, for building broken frames on purpose.
struct RawFrame
{
    uint16_t destination = 0;
    uint16_t source = 0;
    Bytes payload;
    uint8_t crc = 0;
    bool withEnd = true;
};
RawFrame rawFrame(uint16_t destination, uint16_t source, const Bytes& payload);
Bytes encodeRaw(const RawFrame& raw);

struct Frame
{
    uint16_t destination = 0;
    uint16_t source = 0;
    Bytes payload;
    uint8_t crcReceived = 0;
    uint8_t crcComputed = 0;
    bool crcOk = false;
    size_t wireBytes = 0;       // bytes from start to end byte, both included
    Clock::time_point first;    // arrival of the start byte
    Clock::time_point last;     // arrival of the end byte
};

// Receive state machine: hunts for a start byte, unescapes, and ends a frame
// at an unescaped end byte. A start byte inside a frame restarts it. A frame
// that grows beyond the longest possible one is dropped and the machine goes
// back to hunting. Frames with fewer than five bytes between start and end
// (no room for addresses and CRC) are counted and dropped.
class FrameParser
{
public:
    // Feeds bytes that arrived at time t; complete frames are appended to out.
    void feed(const uint8_t* data, size_t length, Clock::time_point t, std::vector<Frame>& out);
    void reset();

    size_t droppedFrames() const { return m_dropped; }
    size_t overflows() const { return m_overflows; }
    bool inFrame() const { return m_inFrame; }

private:
    bool m_inFrame = false;
    bool m_escape = false;
    Bytes m_body;
    size_t m_wire = 0;
    Clock::time_point m_first;
    size_t m_dropped = 0;
    size_t m_overflows = 0;
};

} // namespace zsim
