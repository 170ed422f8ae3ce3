#include "zemloframe.h"

#include <QDebug>
#include <QVarLengthArray>

#include <cstring>

namespace {

const quint8 kResponseHeader[4] = {0x55, 0x55, 0x01, 0x40}; // to 0x5555 from 0x0140

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

QString hex(int value)
{
    return QString::number(value, 16);
}

// Writes b at out, escaped when needed; returns the position after it.
inline char* putEscaped(char* out, quint8 b)
{
    if (ZemloFrame::needsEscape(b)) {
        *out++ = char(ZemloFrame::kEscapeByte);
        *out++ = char(b ^ 0x20);
    } else {
        *out++ = char(b);
    }
    return out;
}

// One line about what the controller sent: through the peer log when there
// is one, else at once; either way with a short excerpt only, made only for
// a line that is written.
template <typename MakeDetail>
void report(PeerLog* log, const QString& kind, MakeDetail makeDetail)
{
    if (log)
        log->logWith(kind, makeDetail);
    else
        logLine(kind + makeDetail());
}

} // namespace

// --- encoder -------------------------------------------------------------------

ZemloFrameEncoder::ZemloFrameEncoder(quint16 destination, quint16 source)
{
    const quint8 header[4] = {quint8(destination >> 8), quint8(destination), quint8(source >> 8), quint8(source)};
    char* p = m_header;
    for (quint8 b : header)
        p = putEscaped(p, b);
    m_headerLength = int(p - m_header);
    m_crc.resetInit();
    m_crc.update(header, 4);
    m_crc.setInit();
}

int ZemloFrameEncoder::encode(const quint8* data, int length, char* out) const
{
    ZemloCRC crc = m_crc;
    crc.update(data, quint8(length));
    char* p = out;
    *p++ = char(ZemloFrame::kStartByte);
    memcpy(p, m_header, size_t(m_headerLength));
    p += m_headerLength;
    for (int i = 0; i < length; ++i)
        p = putEscaped(p, data[i]);
    p = putEscaped(p, crc.getValue());
    *p++ = char(ZemloFrame::kEndByte);
    return int(p - out);
}

QByteArray ZemloFrameEncoder::encode(const QByteArray& payload) const
{
    if (payload.size() > ZemloFrame::kMaxPayload)
        return QByteArray();
    QByteArray out(ZemloFrame::capacity(payload.size()), Qt::Uninitialized);
    out.resize(encode(reinterpret_cast<const quint8*>(payload.constData()), payload.size(), out.data()));
    return out;
}

// --- UI port receiver ----------------------------------------------------------

bool ZemloResponseReceiver::deframe(QByteArray& buffer, PeerLog* log)
{
    const auto bytes = [&buffer] { return QStringLiteral(": ") + PeerLog::hexExcerpt(buffer); };
    const int start = buffer.indexOf(char(ZemloFrame::kStartByte));
    if (start < 0) {
        report(log, QStringLiteral("ZemloCom deframe missing BOF"), bytes);
        report(log, QStringLiteral("deframe invalid address"), bytes);
        return false;
    }
    const int size = buffer.size();
    int pos = start + 1;
    if (size - pos < 4 || memcmp(buffer.constData() + pos, kResponseHeader, 4) != 0) {
        report(log, QStringLiteral("deframe invalid address"), bytes);
        return false;
    }
    ZemloCRC crc;
    crc.update(kResponseHeader, 4);
    pos += 4;

    // Unescaped data bytes, at most as many as the bytes after the header.
    QVarLengthArray<quint8, kMaxFrameBytes> data(size - pos);
    const auto* in = reinterpret_cast<const quint8*>(buffer.constData());
    int count = 0;
    bool ended = false;
    while (pos < size) {
        quint8 b = in[pos++];
        if (b == ZemloFrame::kEndByte) {
            ended = true;
            break;
        }
        if (b == ZemloFrame::kEscapeByte) {
            if (pos >= size)
                break; // the escaped byte has not arrived: no end either
            b = in[pos++] ^ 0x20;
        }
        data[count++] = b;
    }
    if (!ended) {
        report(log, QStringLiteral("deframe missing EOF"), bytes);
        return false;
    }
    // The data byte right before the end byte is the CRC; none counts as 0.
    quint8 received = 0;
    if (count > 0)
        received = data[--count];
    // The CRC routine counts in 8 bits; a longer run (never a valid answer)
    // goes through in pieces so that nothing is checked modulo 256.
    for (int done = 0; done < count;) {
        const int piece = qMin(255, count - done);
        crc.update(data.constData() + done, quint8(piece));
        done += piece;
    }
    if (crc.getValue() != received) {
        const quint8 expected = crc.getValue();
        report(log, QStringLiteral("deframe failed CRC"), [&buffer, expected] {
            return QStringLiteral(" (expected %1) : %2").arg(expected).arg(PeerLog::hexExcerpt(buffer));
        });
        return false;
    }
    // The payload is never longer than the buffer: reuse its storage.
    memcpy(buffer.data(), data.constData(), size_t(count));
    buffer.resize(count);
    return true;
}

bool ZemloResponseReceiver::collect(QByteArray& response, const QByteArray& piece)
{
    // Only the new bytes can hold the end byte (never the first byte).
    int from = qMax(1, response.size());
    response.append(piece);
    if (response.size() > kMaxFrameBytes) {
        // Too long for one frame: hunt for the last start byte.
        const int start = response.lastIndexOf(char(ZemloFrame::kStartByte));
        if (start < 0 || response.size() - start > kMaxFrameBytes)
            response.clear();
        else
            response.remove(0, start);
        from = 1;
    }
    return response.indexOf(char(ZemloFrame::kEndByte), from) > 0;
}

// --- merchandiser port receiver ------------------------------------------------

QuencoFrameReceiver::QuencoFrameReceiver()
{
    // Room for the longest frame, kept from frame to frame.
    m_buffer.reserve(kMaxBuffer);
}

void QuencoFrameReceiver::setup(const QString& portName, quint16 rxAddress)
{
    m_portName = portName;
    m_rxAddress = rxAddress;
}

void QuencoFrameReceiver::startFrame()
{
    m_buffer.resize(0);
    m_destination = 0;
    m_source = 0;
    m_crc.resetInit();
    m_state = Destination;
    m_count = 2;
}

void QuencoFrameReceiver::feed(const char* piece, int length, QVector<Frame>& frames)
{
    for (int i = 0; i < length; ++i) {
        const quint8 b = quint8(piece[i]);
        if (m_state == Escape) {
            // The escaped byte is data whatever it is: never a start or end.
            m_state = m_escapedState;
            if (m_state != Hunt)
                dataByte(quint8(b ^ 0x20), piece, length);
            continue;
        }
        if (b == ZemloFrame::kStartByte) {
            if (m_state != Hunt) {
                m_log.logWith(QStringLiteral("QuencoComPort RX Framing error! Port: %1, unexpected BOF").arg(m_portName),
                              [&] { return QStringLiteral(": ") + PeerLog::hexExcerpt(piece, length); });
            }
            startFrame();
            continue;
        }
        if (b == ZemloFrame::kEscapeByte) {
            m_escapedState = m_state;
            m_state = Escape;
            continue;
        }
        if (m_state == Hunt)
            continue;
        if (m_state == Payload && b == ZemloFrame::kEndByte) {
            endFrame(piece, length, frames);
            continue;
        }
        dataByte(b, piece, length);
    }
}

void QuencoFrameReceiver::dataByte(quint8 byte, const char* piece, int length)
{
    switch (m_state) {
    case Destination:
    case Source: {
        m_crc.update(byte);
        quint16& address = m_state == Destination ? m_destination : m_source;
        address = quint16((address << 8) | byte);
        if (--m_count == 0) {
            m_state = m_state == Destination ? Source : Payload;
            m_count = 2;
        }
        break;
    }
    case Payload:
        if (m_buffer.size() >= kMaxBuffer) {
            // No end byte where one must have come: give the frame up and
            // wait for the next start byte.
            m_log.logWith(QStringLiteral("QuencoComPort RX overflow! Port: %1, no end of frame within %2 bytes")
                              .arg(m_portName)
                              .arg(kMaxBuffer),
                          [&] { return QStringLiteral(": ") + PeerLog::hexExcerpt(piece, length); });
            m_buffer.resize(0);
            m_state = Hunt;
            break;
        }
        m_buffer.append(char(byte));
        break;
    default:
        logLine(QStringLiteral("QuencoComPort::deframe INVALID STATE!!!! %1").arg(int(m_state)));
        m_state = Hunt;
        break;
    }
}

void QuencoFrameReceiver::endFrame(const char* piece, int length, QVector<Frame>& frames)
{
    m_state = Hunt;
    if (m_rxAddress != 0 && m_destination != m_rxAddress)
        return;
    if (m_buffer.isEmpty())
        return;
    const quint8 received = quint8(m_buffer.at(m_buffer.size() - 1));
    const int payloadLength = m_buffer.size() - 1; // at most 255: the buffer is capped
    m_crc.update(reinterpret_cast<const quint8*>(m_buffer.constData()), quint8(payloadLength));
    const quint8 computed = m_crc.getValue();
    if (computed == received) {
        Frame f;
        f.destination = m_destination;
        f.source = m_source;
        f.payload = m_buffer.left(payloadLength);
        frames.append(f);
        return;
    }
    m_log.logWith(QStringLiteral("QuencoComPort deframe failed CRC"), [&] {
        return QStringLiteral(" (expected 0x%1!= 0x%2) : %3")
            .arg(hex(computed), hex(received), PeerLog::hexExcerpt(piece, length));
    });
    m_log.logWith(QStringLiteral("QuencoComPort deframe failed CRC deframed"), [&] {
        return QStringLiteral(": dest 0x%1, src 0x%2, data: 0x%3")
            .arg(hex(m_destination), hex(m_source), PeerLog::hexExcerpt(m_buffer));
    });
}

