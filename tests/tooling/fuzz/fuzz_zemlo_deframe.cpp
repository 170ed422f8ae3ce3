// Fuzzes what the program does with bytes from the controller's UI port:
// the deframing of a whole buffer, the receive path that collects the answer
// piece by piece (with its buffer limit) before deframing, and the round trip
// of payloads through the program's codec and the simulator's framing.

#include "zemloframe.h"
#include "zsimframe.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void dropLog(QtMsgType, const QMessageLogContext&, const QString&)
{
}

void require(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropLog); // deframing logs every refusal
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));

    // 1. The codec on a whole buffer: refused buffers stay as they were.
    QByteArray buffer = input;
    if (ZemloResponseReceiver::deframe(buffer))
        require(buffer.size() < input.size());
    else
        require(buffer == input);

    // 2. The receive path, in pieces of a size taken from the first byte.
    const int piece = size ? (data[0] % 32) + 1 : 1;
    QByteArray response;
    for (int pos = 0; pos < input.size(); pos += piece) {
        const int n = qMin(piece, input.size() - pos);
        const bool complete = ZemloResponseReceiver::collect(response, QByteArray::fromRawData(input.constData() + pos, n));
        require(response.size() <= ZemloResponseReceiver::kMaxFrameBytes);
        if (complete)
            break;
    }
    if (!response.isEmpty())
        ZemloResponseReceiver::deframe(response);

    // 3. Round trips: the program's request frame read by the simulator, and
    //    the simulator's answer frame read by the program.
    if (size <= 255) {
        static const ZemloFrameEncoder requests(QCA_CONTROLLER, QCA_UI_PROGRAM);
        const QByteArray request = requests.encode(input);
        zsim::FrameParser parser;
        std::vector<zsim::Frame> frames;
        parser.feed(reinterpret_cast<const uint8_t*>(request.constData()), size_t(request.size()),
                    zsim::Clock::now(), frames);
        require(frames.size() == 1 && frames[0].crcOk && frames[0].payload == zsim::Bytes(data, data + size));

        const zsim::Bytes answer = zsim::encodeFrame(zsim::kProgram, zsim::kController, zsim::Bytes(data, data + size));
        QByteArray b(reinterpret_cast<const char*>(answer.data()), int(answer.size()));
        require(ZemloResponseReceiver::deframe(b) && b == input);
    }

    // 4. The simulator's own receiver on the raw bytes.
    zsim::FrameParser parser;
    std::vector<zsim::Frame> frames;
    parser.feed(data, size, zsim::Clock::now(), frames);
    for (const zsim::Frame& f : frames)
        require(f.payload.size() <= zsim::kMaxPayload);
    return 0;
}
