// Fuzzes the receive state machine of the merchandiser port (QuencoFrameReceiver):
// the line's bytes fed one at a time, as a port hands them on when they
// trickle in, against the same bytes in one piece, plus the round trip of
// payloads from the simulator's framing into the receiver.

#include "zemloframe.h"
#include "zsimframe.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void dropLog(QtMsgType, const QMessageLogContext&, const QString&)
{
}

void require(bool condition)
{
    if (!condition)
        abort();
}

bool sameFrames(const QVector<QuencoFrameReceiver::Frame>& a, const QVector<QuencoFrameReceiver::Frame>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].destination != b[i].destination || a[i].source != b[i].source || a[i].payload != b[i].payload)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropLog); // every refused frame is logged
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const QString name = QStringLiteral("fuzz");

    // 1. One byte at a time, as the display (0x01C0) and with own address 0.
    QuencoFrameReceiver display;
    display.setup(name, 0x01C0);
    QuencoFrameReceiver any;
    any.setup(name, 0);
    QVector<QuencoFrameReceiver::Frame> toDisplay;
    QVector<QuencoFrameReceiver::Frame> toAny;
    for (int i = 0; i < input.size(); ++i) {
        display.feed(input.constData() + i, 1, toDisplay);
        any.feed(input.constData() + i, 1, toAny);
    }
    for (const auto& f : toDisplay)
        require(f.destination == 0x01C0 && f.payload.size() <= ZemloFrame::kMaxPayload);
    for (const auto& f : toAny)
        require(f.payload.size() <= ZemloFrame::kMaxPayload);
    require(toDisplay.size() <= toAny.size());

    // 2. The same bytes in one piece give the same frames.
    QuencoFrameReceiver whole;
    whole.setup(name, 0x01C0);
    QVector<QuencoFrameReceiver::Frame> inOnePiece;
    whole.feed(input, inOnePiece);
    require(sameFrames(inOnePiece, toDisplay));
    require(whole.state() == display.state());

    // 3. The input as a payload, framed by the simulator, comes back whole
    //    after whatever the receiver was left in by step 1 (one start byte
    //    and at most an escaped byte of it are lost to an open escape).
    if (size >= 1 && size <= 255) {
        const zsim::Bytes frame = zsim::encodeFrame(0x01C0, 0x0140, zsim::Bytes(data, data + size));
        QVector<QuencoFrameReceiver::Frame> got;
        QuencoFrameReceiver fresh;
        fresh.setup(name, 0x01C0);
        for (const uint8_t& b : frame)
            fresh.feed(reinterpret_cast<const char*>(&b), 1, got);
        require(got.size() == 1 && got[0].source == 0x0140 && got[0].payload == QByteArray(input.constData(), input.size()));

        got.clear();
        const QByteArray twice = QByteArray(reinterpret_cast<const char*>(frame.data()), int(frame.size())).repeated(2);
        display.feed(twice, got);
        require(!got.isEmpty() && got.last().payload == QByteArray(input.constData(), input.size()));
    }
    return 0;
}
