#pragma once

// The controller board in the test's own process, under the UI-port driver
// in place of the serial port: each request frame written is answered at
// once by the simulator's board model, so a test of the driver's logic or of
// the worker runs without a pseudo-terminal and without timing windows.
// Faults of the line are injected per answer.

#include "zemlocom.h"
#include "zemlotransport.h"
#include "zsimboard.h"
#include "zsimframe.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <mutex>

// The board and the line's state, shared by the test and every transport
// made for it.
struct InProcessBoard
{
    enum Fault { None, NoAnswer, BadCrc, WrongCode, InPieces };

    std::mutex mutex;
    zsim::Board board;
    QStringList ports{QStringLiteral("inprocess-ui")}; // the names that open
    std::vector<QByteArray> requests;                  // payloads, in order
    std::deque<Fault> faults;                          // one per coming answer

    QStringList requestHex()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList out;
        for (const QByteArray& r : requests)
            out << QString::fromLatin1(r.toHex());
        return out;
    }
    void clearRequests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.clear();
    }
    void inject(Fault f, int count = 1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < count; ++i)
            faults.push_back(f);
    }
};

class BoardTransport : public ZemloTransport
{
public:
    explicit BoardTransport(std::shared_ptr<InProcessBoard> line)
        : m_line(std::move(line))
    {
    }

    bool open(const ZEMLO_COM_PORT_STRUCT& settings) override
    {
        std::lock_guard<std::mutex> lock(m_line->mutex);
        m_name = settings.portName;
        m_open = m_line->ports.contains(settings.portName);
        m_error = m_open ? QStringLiteral("NoError : ") : QStringLiteral("DeviceNotFoundError : No such port");
        return m_open;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    QString portName() const override { return m_name; }
    void discardInput() override { m_pending.clear(); }

    bool write(const QByteArray& bytes, int) override
    {
        if (!m_open)
            return false;
        std::lock_guard<std::mutex> lock(m_line->mutex);
        const auto now = zsim::Clock::now();
        std::vector<zsim::Frame> frames;
        m_parser.feed(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), now, frames);
        for (const zsim::Frame& f : frames) {
            if (!f.crcOk || f.destination != zsim::kController)
                continue;
            m_line->requests.push_back(QByteArray(reinterpret_cast<const char*>(f.payload.data()),
                                                  int(f.payload.size())));
            zsim::Bytes answer;
            m_line->board.tick(now);
            if (!m_line->board.answer(f.payload, answer, now))
                continue;
            InProcessBoard::Fault fault = InProcessBoard::None;
            if (!m_line->faults.empty()) {
                fault = m_line->faults.front();
                m_line->faults.pop_front();
            }
            if (fault == InProcessBoard::NoAnswer)
                continue;
            if (fault == InProcessBoard::WrongCode && !answer.empty())
                answer[0] = uint8_t(answer[0] + 1);
            zsim::RawFrame raw = zsim::rawFrame(zsim::kProgram, zsim::kController, answer);
            if (fault == InProcessBoard::BadCrc)
                raw.crc = uint8_t(raw.crc ^ 0x5A);
            const zsim::Bytes wire = zsim::encodeRaw(raw);
            m_pieceSize = fault == InProcessBoard::InPieces ? 1 : 0;
            m_pending.append(reinterpret_cast<const char*>(wire.data()), int(wire.size()));
        }
        return true;
    }

    // Nothing comes later than at once: no answer is a time-out now.
    bool waitForReadyRead(int) override { return m_open && !m_pending.isEmpty(); }

    QByteArray readAll() override
    {
        const int n = m_pieceSize > 0 ? qMin(m_pieceSize, m_pending.size()) : m_pending.size();
        const QByteArray piece = m_pending.left(n);
        m_pending.remove(0, n);
        return piece;
    }

    QString errorText() const override { return m_error; }

private:
    std::shared_ptr<InProcessBoard> m_line;
    zsim::FrameParser m_parser;
    QString m_name;
    QString m_error = QStringLiteral("NoError : ");
    QByteArray m_pending;
    int m_pieceSize = 0;
    bool m_open = false;
};

// Driver settings for the in-process board: no spacing between requests.
inline ZEMLO_COM_PORT_STRUCT boardSettings(const QString& port = QStringLiteral("inprocess-ui"))
{
    ZEMLO_COM_PORT_STRUCT s;
    s.portName = port;
    s.maxRxWait = 300;
    s.minTxInterval = 0;
    return s;
}
