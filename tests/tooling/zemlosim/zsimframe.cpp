/*
 * Builds and parses frames for the board's serial ports. Encoding chains crc8 over the header and
 * then the payload, and escapes every byte after the start byte, including the CRC.
 * FrameParser::feed undoes this one byte at a time. Its state (inside a frame, a pending escape,
 * the body so far and the wire-byte count) persists between calls, so a frame may arrive split
 * across several reads.
 */
#include "zsimframe.h"

namespace zsim {

// Reflected CRC: it shifts right and applies 0x8C whenever the low bit falls out. Passing a
// previous result as crc continues the same checksum over more data.
uint8_t crc8(const uint8_t* data, size_t length, uint8_t crc)
{
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint8_t((crc >> 1) ^ 0x8C) : uint8_t(crc >> 1);
    }
    return crc;
}

void appendEscaped(Bytes& out, uint8_t b)
{
    if (b == kEscape || b == kStart || b == kEnd) {
        out.push_back(kEscape);
        // For example, 0xC0 goes out as 7D E0, and 7D itself as 7D 5D.
        out.push_back(uint8_t(b ^ 0x20));
    } else {
        out.push_back(b);
    }
}

static Bytes header(uint16_t destination, uint16_t source)
{
    return {uint8_t(destination >> 8), uint8_t(destination), uint8_t(source >> 8), uint8_t(source)};
}

RawFrame rawFrame(uint16_t destination, uint16_t source, const Bytes& payload)
{
    RawFrame raw;
    raw.destination = destination;
    raw.source = source;
    raw.payload = payload;
    const Bytes h = header(destination, source);
    // Chaining crc8 over the header and then the payload gives the same value as one CRC over both
    // together, which is what the parser checks.
    raw.crc = crc8(payload, crc8(h));
    return raw;
}

Bytes encodeRaw(const RawFrame& raw)
{
    Bytes out;
    // Reserves the worst case, where every byte after the start byte is escaped.
    out.reserve(2 * (raw.payload.size() + 5) + 2);
    out.push_back(kStart);
    for (uint8_t b : header(raw.destination, raw.source))
        appendEscaped(out, b);
    for (uint8_t b : raw.payload)
        appendEscaped(out, b);
    appendEscaped(out, raw.crc);
    if (raw.withEnd)
        out.push_back(kEnd);
    return out;
}

Bytes encodeFrame(uint16_t destination, uint16_t source, const Bytes& payload)
{
    // An oversize payload yields an empty vector, not a truncated frame.
    if (payload.size() > kMaxPayload)
        return {};
    return encodeRaw(rawFrame(destination, source, payload));
}

void FrameParser::reset()
{
    m_inFrame = false;
    m_escape = false;
    m_body.clear();
    m_wire = 0;
}

void FrameParser::feed(const uint8_t* data, size_t length, Clock::time_point t, std::vector<Frame>& out)
{
    // addresses + longest payload + CRC
    constexpr size_t kMaxBody = 4 + kMaxPayload + 1;

    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        // The start byte is tested before the escape flag, so even a C0 right after 7D restarts
        // the frame. An unfinished frame it interrupts counts as dropped.
        if (b == kStart) {
            if (m_inFrame)
                ++m_dropped;
            reset();
            m_inFrame = true;
            m_first = t;
            m_wire = 1;
            continue;
        }
        if (!m_inFrame)
            continue;
        // The wire count includes escape bytes; the body does not.
        ++m_wire;
        if (m_escape) {
            m_escape = false;
            m_body.push_back(uint8_t(b ^ 0x20));
        } else if (b == kEscape) {
            m_escape = true;
            continue;
        } else if (b == kEnd) {
            // Fewer than five body bytes leaves no room for two addresses and a CRC.
            if (m_body.size() < 5) {
                ++m_dropped;
            } else {
                Frame f;
                f.destination = uint16_t((m_body[0] << 8) | m_body[1]);
                f.source = uint16_t((m_body[2] << 8) | m_body[3]);
                // The payload is the body without the four address bytes and the trailing CRC
                // byte.
                f.payload.assign(m_body.begin() + 4, m_body.end() - 1);
                f.crcReceived = m_body.back();
                f.crcComputed = crc8(m_body.data(), m_body.size() - 1);
                f.crcOk = f.crcReceived == f.crcComputed;
                f.wireBytes = m_wire;
                f.first = m_first;
                f.last = t;
                out.push_back(std::move(f));
            }
            reset();
            continue;
        } else {
            m_body.push_back(b);
        }
        // kMaxBody is 260 (4 + 255 + 1), so a body past that is abandoned and the parser goes back
        // to hunting for a start byte.
        if (m_body.size() > kMaxBody) {
            ++m_overflows;
            reset();
        }
    }
}

} // namespace zsim
