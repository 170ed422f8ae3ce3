// Reply latency of the merchandiser display emulation against the host's
// floor for the same path. The simulated controller, paced at the line rate,
// polls every 10 ms; the latency of each poll is measured at the simulator
// from the last byte of the poll to the first byte of the reply, while the
// GUI (main) thread is kept busy with 50 ms slices of work.
//
// The same measurement runs at the same time against a floor responder: a
// plain thread that blocks in poll() on its port as an event loop does, reads
// each poll and writes a fixed reply frame, without Qt and without work. It
// sits on a second simulated controller whose pseudo-terminal is made like
// the program's; the two controllers poll in step, the floor responder's half
// a period after the program's, so both responders meet the same moments of
// the host and the difference of their p99 is the program's own share.
//
// A poll not answered before the next one was sent counts as answered after
// one poll period, so that the percentiles take in the polls left unanswered.
//
// Goals: the program's p50 at most 2 ms, its p99 at most 1 ms above the
// floor's p99. The baseline (stack "wire") is one status-poll frame's wire
// time at 38400 baud.
//
// Argument: seconds to measure (default 60).
// Prints "BENCH <stack>.<name> <value> <unit> [goal]" lines.

#include "qsqlcipherdriver.h"
#include "tabledictionary.h"
#include "tablesysmesgext.h"
#include "testroot.h"
#include "zemlomerchthread.h"
#include "zsimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPollMs = 10;
// Every this often both controllers are set back in step.
constexpr int kAlignMs = 100;

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(p * double(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

// Keeps the thread it runs in busy: 50 ms of arithmetic, a pass of the event
// loop, again.
volatile double g_sink = 0;
void burn(int ms)
{
    QElapsedTimer t;
    t.start();
    double x = 1.0;
    while (t.elapsed() < ms) {
        for (int i = 0; i < 10000; ++i)
            x = x * 1.0000001 + 0.5 / (x + 1.0);
    }
    g_sink = x;
}

// The least a display can do on the port: wait in poll() for input, read it,
// and for each poll from the controller write the display's fixed reply
// frame in one call. Runs in a thread of its own between start() and stop().
class FloorResponder
{
public:
    explicit FloorResponder(int fd)
        : m_fd(fd)
    {
        m_replies[0x23] = zsim::encodeFrame(zsim::kController, zsim::kDisplay, {0x22});
        m_replies[0xF7] = zsim::encodeFrame(zsim::kController, zsim::kDisplay, {0xF6, 0x0A, 0xFC, 0x01});
        m_replies[0xFF] = zsim::encodeFrame(zsim::kController, zsim::kDisplay, {0xFE});
    }
    ~FloorResponder() { stop(); }

    bool start()
    {
        if (pipe2(m_stop, O_CLOEXEC) != 0)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        const char c = 1;
        (void)!::write(m_stop[1], &c, 1);
        m_thread.join();
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }

private:
    void run()
    {
        zsim::FrameParser parser;
        std::vector<zsim::Frame> frames;
        uint8_t buf[256];
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
                return;
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                continue;
            frames.clear();
            parser.feed(buf, size_t(n), zsim::Clock::time_point(), frames);
            for (const zsim::Frame& f : frames) {
                if (!f.crcOk || f.destination != zsim::kDisplay || f.source != zsim::kController || f.payload.empty())
                    continue;
                const zsim::Bytes& reply = m_replies[f.payload[0]];
                if (!reply.empty())
                    (void)!::write(m_fd, reply.data(), reply.size());
            }
        }
    }

    int m_fd;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    zsim::Bytes m_replies[256];
};

// The reply latencies of the polls a simulated controller sent, a poll left
// unanswered counted as one poll period.
struct Latencies
{
    std::vector<double> ms;
    size_t unanswered = 0;

    explicit Latencies(const std::vector<zsim::Poll>& polls)
    {
        for (const zsim::Poll& p : polls) {
            if (!p.sent || !p.closed)
                continue;
            if (p.replied && p.ok) {
                ms.push_back(p.replyStartMs);
            } else {
                ms.push_back(kPollMs);
                ++unanswered;
            }
        }
    }

    size_t answered() const { return ms.size() - unanswered; }
};

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quiet);
    QSqlCipher::registerDriver();
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 60;

    TestRoot root;
    if (!root.isValid())
        return 1;
    TableDictionary dictionary;
    TableDictionary::initializeTable();
    TableSysMesgExt::initializeTable();
    ZemloMerchThread::registerTypes();
    QuencoComPort::registerTypes();

    // The program's controller, polling so that the link finds its port,
    // and the floor responder's, silent until its turn.
    QTemporaryDir dir;
    zsim::Options options;
    options.dir = dir.filePath(QStringLiteral("program")).toStdString();
    options.ui = false;
    options.pacing = true;
    options.merchPeriodMs = kPollMs;
    zsim::Simulator sim(options);
    options.dir = dir.filePath(QStringLiteral("floor")).toStdString();
    options.merchPeriodMs = 0;
    zsim::Simulator floorSim(options);
    std::string error;
    if (!sim.start(&error) || !floorSim.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    const QString port = QString::fromStdString(sim.path(zsim::PortId::Merch));
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", port.toLocal8Bit());
    TableDictionary::setDictionaryValue(QStringLiteral("zemloMerchPort"), port);

    const int floorFd = ::open(floorSim.path(zsim::PortId::Merch).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    FloorResponder floor(floorFd);
    if (floorFd < 0 || !floor.start()) {
        std::perror("floor responder");
        return 1;
    }

    QThread thread;
    auto* merch = new ZemloMerchThread;
    merch->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, merch, &ZemloMerchThread::run);
    QObject::connect(&thread, &QThread::finished, merch, &QObject::deleteLater);
    bool running = false;
    QObject::connect(merch, &ZemloMerchThread::merchandiserRunning, &app, [&] { running = true; });
    thread.start();
    QElapsedTimer wait;
    wait.start();
    while (!running && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!running) {
        std::fprintf(stderr, "the merchandiser link found no port\n");
        return 1;
    }

    // Measure with the GUI thread busy. The controllers are kept in step by a
    // thread of their own: the GUI thread looks at its timers only between
    // its slices of work.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { burn(50); });
    busy.start(0);
    sim.clearPolls();
    std::thread pacer([&] {
        for (int i = 0; i < seconds * 1000 / kAlignMs; ++i) {
            sim.setMerchPeriod(kPollMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs / 2));
            floorSim.setMerchPeriod(kPollMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(kAlignMs - kPollMs / 2));
        }
        sim.setMerchPeriod(0);
        floorSim.setMerchPeriod(0);
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    pacer.join();
    busy.stop();
    QThread::msleep(2 * options.replyWindowMs); // the last polls close

    const Latencies byProgram(sim.polls());
    const Latencies byFloor(floorSim.polls());
    thread.quit();
    thread.wait();
    floor.stop();
    sim.stop();
    floorSim.stop();
    ::close(floorFd);
    if (byProgram.answered() < 100 || byFloor.answered() < 100) {
        std::fprintf(stderr, "too few answered polls: %zu by the program, %zu by the floor responder\n",
                     byProgram.answered(), byFloor.answered());
        return 1;
    }

    zsim::Board board;
    const double wireMs =
        1000.0 * double(zsim::encodeFrame(zsim::kDisplay, zsim::kController, board.statusPoll()).size())
        / zsim::Simulator::kLineBytesPerSecond;
    std::printf("# program: %zu polls answered, %zu not; floor responder: %zu answered, %zu not\n",
                byProgram.answered(), byProgram.unanswered, byFloor.answered(), byFloor.unanswered);
    std::printf("BASELINE wire floor\n");
    std::printf("BASELINE wire merch\n");
    std::printf("BENCH wire.reply_p50 %.3f ms\n", wireMs);
    std::printf("BENCH wire.reply_p99 %.3f ms\n", wireMs);
    const size_t nf = byFloor.ms.size();
    const double floorP99 = percentile(byFloor.ms, 0.99);
    std::printf("BENCH floor.reply_p50 %.3f ms n=%zu\n", percentile(byFloor.ms, 0.50), nf);
    std::printf("BENCH floor.reply_p99 %.3f ms n=%zu\n", floorP99, nf);
    std::printf("BENCH floor.reply_max %.3f ms n=%zu\n", percentile(byFloor.ms, 1.0), nf);
    const size_t n = byProgram.ms.size();
    const double p99 = percentile(byProgram.ms, 0.99);
    std::printf("BENCH merch.reply_p50 %.3f ms n=%zu goal value <= 2 ms\n", percentile(byProgram.ms, 0.50), n);
    std::printf("BENCH merch.reply_p99 %.3f ms n=%zu\n", p99, n);
    std::printf("BENCH merch.reply_max %.3f ms n=%zu\n", percentile(byProgram.ms, 1.0), n);
    std::printf("BENCH merch.reply_p99_over_floor %.3f ms n=%zu goal value <= 1 ms (p99 minus floor.reply_p99)\n",
                p99 - floorP99, n);
    std::fflush(stdout);
    return 0;
}
