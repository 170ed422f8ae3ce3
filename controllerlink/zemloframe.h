#pragma once

// The frame layer of the controller's serial ports, shared by the UI port
// (ZemloCom) and the merchandiser port (QuencoComPort): one encoder and the
// two receivers built on it.
//
// Frame: C0, destination and source (16 bit each, high byte first), payload,
// CRC-8 over the unescaped addresses and payload, C1. Every byte between the
// start and end byte that is C0, C1 or 7D goes as 7D followed by the byte
// XOR 0x20; an escaped byte is always data.

#include "peerlog.h"
#include "zemlocrc.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>

// Addresses on the controller's serial ports.
enum QUENCO_COM_ADDRESS_ENUM {
    QCA_ANY = 0x0000,          // as own address: accept every destination
    QCA_CONTROLLER = 0x0140,   // the controller board, on both ports
    QCA_MERCHANDISER = 0x01C0, // the merchandiser display
    QCA_UI_PROGRAM = 0x5555,   // the service program on the UI port
};
Q_DECLARE_METATYPE(QUENCO_COM_ADDRESS_ENUM)

namespace ZemloFrame {

constexpr quint8 kStartByte = 0xC0;
constexpr quint8 kEndByte = 0xC1;
constexpr quint8 kEscapeByte = 0x7D;
constexpr int kMaxPayload = 255;

constexpr bool needsEscape(quint8 b)
{
    return b == kEscapeByte || b == kStartByte || b == kEndByte;
}

// Bytes a frame of payloadLength bytes takes at most: start, every address
// byte, payload byte and the CRC escaped, end.
constexpr int capacity(int payloadLength)
{
    return 1 + 2 * 4 + 2 * (payloadLength + 1) + 1;
}

} // namespace ZemloFrame

// The one frame encoder: keeps the escaped address header and its CRC, so
// that each frame costs only its payload.
class ZemloFrameEncoder
{
public:
    ZemloFrameEncoder(quint16 destination, quint16 source);

    // Writes the frame of length payload bytes (0 to 255; the caller checks)
    // at out, which holds ZemloFrame::capacity(length) bytes; returns the
    // frame's length.
    int encode(const quint8* data, int length, char* out) const;
    // The frame of a payload; empty above 255 bytes.
    QByteArray encode(const QByteArray& payload) const;

private:
    char m_header[8];
    int m_headerLength = 0;
    ZemloCRC m_crc; // the CRC of the four address bytes
};

// The UI port's receiver: the answer to one request, collected from the
// pieces the port delivers, then taken out of its frame. Only frames from
// the controller to the service program are accepted.
namespace ZemloResponseReceiver {

// The longest answer frame: start, header, every payload byte and the CRC
// escaped, end.
constexpr int kMaxFrameBytes = 1 + 4 + 2 * (ZemloFrame::kMaxPayload + 1) + 1;

// Appends a piece read from the port to the response being collected and
// returns true once it holds an end byte after its first byte. A buffer
// that grows past the longest possible frame goes back to hunting:
// everything before its last start byte is dropped.
bool collect(QByteArray& response, const QByteArray& piece);
// Replaces a received buffer by the unescaped payload; on failure logs why
// (through log when given, with a short excerpt of the buffer) and leaves
// the buffer as it was.
bool deframe(QByteArray& buffer, PeerLog* log = nullptr);

} // namespace ZemloResponseReceiver

// The merchandiser port's receiver: a state machine that takes the bytes of
// the line apart into frames, any number of bytes at a time, and keeps its
// state between calls. Log lines name the port given to setup().
class QuencoFrameReceiver
{
public:
    enum State { Hunt, Destination, Source, Payload, Escape };

    // The payload buffer holds the payload and the CRC behind it: a frame
    // that has not ended after this many bytes is dropped.
    static constexpr int kMaxBuffer = 255 + 1;

    struct Frame
    {
        quint16 destination = 0;
        quint16 source = 0;
        QByteArray payload;
    };

    QuencoFrameReceiver();

    void setup(const QString& portName, quint16 rxAddress);

    // Feeds one piece read from the line; every good frame addressed to us
    // (or to anyone with own address 0) is appended to frames.
    void feed(const QByteArray& piece, QVector<Frame>& frames) { feed(piece.constData(), piece.size(), frames); }
    void feed(const char* piece, int length, QVector<Frame>& frames);

    State state() const { return m_state; }

    // Lines about a broken frame: at most one of a kind per this interval.
    void setLogInterval(int ms) { m_log.setInterval(ms); }

private:
    void startFrame();
    void dataByte(quint8 byte, const char* piece, int length);
    void endFrame(const char* piece, int length, QVector<Frame>& frames);

    QString m_portName;
    quint16 m_rxAddress = 0;

    State m_state = Hunt;
    State m_escapedState = Hunt; // the state an escape byte interrupted
    int m_count = 0;             // address bytes still to come
    quint16 m_destination = 0;
    quint16 m_source = 0;
    QByteArray m_buffer;         // payload, then the received CRC; its room is kept
    ZemloCRC m_crc;              // over the addresses so far
    PeerLog m_log;
};
