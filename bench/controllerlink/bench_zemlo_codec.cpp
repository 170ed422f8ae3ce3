// Frame plus deframe and CRC throughput of the UI-port codec, as a ratio to
// the line rate of 38400 baud (3840 bytes/s). Goal: at least 10,000 times.

#include "benchline.h"
#include "zemlocom.h"
#include "zemlocrc.h"
#include "zsimframe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

namespace {

constexpr double kLineRate = 3840.0; // bytes per second at 38400 baud

constexpr int kWindows = 5;

// Runs body (which handles bytesPerRound payload bytes) in kWindows windows
// of about 60 ms and returns the median of their payload bytes per second.
template <typename F>
double throughput(qint64 bytesPerRound, F body)
{
    std::vector<double> rates;
    for (int w = 0; w < kWindows; ++w) {
        QElapsedTimer t;
        qint64 rounds = 0;
        t.start();
        do {
            for (int i = 0; i < 256; ++i)
                body();
            rounds += 256;
        } while (t.nsecsElapsed() < 60000000);
        rates.push_back(double(rounds * bytesPerRound) / (double(t.nsecsElapsed()) / 1e9));
    }
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

QByteArray responseFrame(const QByteArray& payload)
{
    const zsim::Bytes f = zsim::encodeFrame(zsim::kProgram, zsim::kController,
                                            zsim::Bytes(payload.begin(), payload.end()));
    return QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size()));
}

// Frames a request and deframes an answer of the same payload.
double frameDeframe(const QByteArray& payload)
{
    const QByteArray answer = responseFrame(payload);
    volatile int sink = 0;
    return throughput(payload.size(), [&] {
        const QByteArray f = ZemloCom::frame(payload);
        QByteArray b = answer;
        if (!ZemloCom::deframe(b))
            qFatal("deframe failed");
        sink = sink + f.size() + b.size();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchHeader();
    const char* goal = "goal ratio >= 10000 x";

    // The answers of the protocol are 1 to 15 bytes; a mix of them.
    QList<QByteArray> typical;
    QRandomGenerator rng(3);
    for (int n : {1, 4, 6, 7, 9, 10, 12, 15}) {
        QByteArray p(n, Qt::Uninitialized);
        for (char& c : p)
            c = char(rng.bounded(256));
        typical << p;
    }
    qint64 typicalBytes = 0;
    QList<QByteArray> typicalAnswers;
    for (const QByteArray& p : typical) {
        typicalBytes += p.size();
        typicalAnswers << responseFrame(p);
    }
    volatile int sink = 0;
    const double mixed = throughput(typicalBytes, [&] {
        for (int i = 0; i < typical.size(); ++i) {
            const QByteArray f = ZemloCom::frame(typical[i]);
            QByteArray b = typicalAnswers[i];
            ZemloCom::deframe(b);
            sink = sink + f.size() + b.size();
        }
    });
    benchLine("codec.frame_deframe.protocol_mix.B/s", mixed, goal, mixed / kLineRate, kWindows);

    QByteArray plain(255, Qt::Uninitialized);
    for (char& c : plain)
        c = char(rng.bounded(0x7C));
    const double full = frameDeframe(plain);
    benchLine("codec.frame_deframe.255_plain.B/s", full, goal, full / kLineRate, kWindows);
    const double escaped = frameDeframe(QByteArray(255, char(0x7D)));
    benchLine("codec.frame_deframe.255_escaped.B/s", escaped, goal, escaped / kLineRate, kWindows);

    // Receive path: a 255-byte escaped answer arriving in 16-byte pieces.
    const QByteArray answer = responseFrame(QByteArray(255, char(0xC0)));
    const double rx = throughput(255, [&] {
        QByteArray response;
        for (int i = 0; i < answer.size(); i += 16) {
            const int n = qMin(16, answer.size() - i);
            if (ZemloCom::collect(response, QByteArray::fromRawData(answer.constData() + i, n)))
                break;
        }
        ZemloCom::deframe(response);
        sink = sink + response.size();
    });
    benchLine("codec.receive_path.255_escaped.B/s", rx, goal, rx / kLineRate, kWindows);

    const double crc = throughput(255, [&] {
        ZemloCRC c;
        c.update(reinterpret_cast<const quint8*>(plain.constData()), 255);
        sink = sink + c.getValue();
    });
    benchLine("crc.table.B/s", crc, goal, crc / kLineRate, kWindows);

    // The simulator's bit-by-bit CRC, for comparison only.
    const zsim::Bytes simData(plain.begin(), plain.end());
    const double bitwise = throughput(255, [&] { sink = sink + zsim::crc8(simData); });
    benchLine("crc.bitwise_simulator.B/s", bitwise, "-", bitwise / kLineRate, kWindows);
    return 0;
}
