// Time of one UI-port transaction against the simulated board paced at the
// line rate, with the spacing set to 0, over the wire time of its request and
// answer frames. Goal: at most 1.25 times the wire time plus 2 ms. The
// baseline of the same run is a bare write and read on the same port.

#include "benchline.h"
#include "zemlocom.h"
#include "zsimulator.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kLineRate = 3840.0;
constexpr int kRounds = 40;

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wire bytes of a request frame and of the board's answer to it.
double wireMs(const QByteArray& request)
{
    zsim::Board board;
    zsim::Bytes answer;
    board.answer(zsim::Bytes(request.begin(), request.end()), answer, zsim::Clock::now());
    const size_t bytes = size_t(ZemloCom::frame(request).size())
        + zsim::encodeFrame(zsim::kProgram, zsim::kController, answer).size();
    return 1000.0 * double(bytes) / kLineRate;
}

// The floor: the request frame written and the answer read on a raw
// descriptor, no driver in between.
double rawRoundTripMs(const std::string& path, const QByteArray& frame)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        tcflush(fd, TCIFLUSH);
        QElapsedTimer t;
        t.start();
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
            break;
        unsigned char buf[256];
        bool done = false;
        while (!done) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                break;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            for (ssize_t k = 0; k < n; ++k)
                done = done || buf[k] == 0xC1;
            if (n <= 0)
                break;
        }
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    ::close(fd);
    return times.empty() ? -1 : median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    QTemporaryDir dir;
    zsim::Options options;
    options.dir = dir.path().toStdString();
    options.merch = false;
    options.pacing = true;
    zsim::Simulator sim(options);
    std::string error;
    if (!sim.start(&error))
        qFatal("simulator: %s", error.c_str());

    benchHeader();
    const QByteArray versionsRequest(1, char(0x01));
    const double raw = rawRoundTripMs(sim.path(zsim::PortId::Ui), ZemloCom::frame(versionsRequest));

    ZemloCom com;
    ZEMLO_COM_PORT_STRUCT settings;
    settings.portName = QString::fromStdString(sim.path(zsim::PortId::Ui));
    settings.minTxInterval = 0;
    if (!com.open(settings))
        qFatal("cannot open the simulated port");

    struct Case
    {
        const char* name;
        QByteArray request;
        quint8 code;
        int length;
    };
    const Case cases[] = {
        {"txrx.versions", QByteArray(1, char(0x01)), 0x00, 9},
        {"txrx.state", QByteArray(1, char(0x0F)), 0x0E, 6},
        {"txrx.error_log_entry", QByteArray::fromHex("1b01"), 0x1A, 15},
        {"txrx.key", QByteArray::fromHex("290040"), 0x28, 1},
    };
    for (const Case& c : cases) {
        std::vector<double> times;
        QByteArray response;
        for (int i = 0; i < kRounds; ++i) {
            QElapsedTimer t;
            t.start();
            if (!com.txRx(c.request, c.code, c.length, response, 0))
                qFatal("%s failed", c.name);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const double wire = wireMs(c.request);
        const double took = median(times);
        char goal[64];
        snprintf(goal, sizeof goal, "goal value <= %.2f ms", 1.25 * wire + 2.0);
        benchLine((std::string(c.name) + ".ms").c_str(), took, goal, took / wire, kRounds);
        if (c.request == versionsRequest && raw > 0)
            benchLine("txrx.versions.over_raw_roundtrip", took, "-", took / raw, kRounds);
    }
    return 0;
}
