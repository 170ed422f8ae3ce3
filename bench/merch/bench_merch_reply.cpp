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
// the program's; the two controllers poll in step, half a period apart, so
// both responders meet the same moments of the host and the difference of
// their p99 is the program's own share.
//
// The measurement is taken in rounds; the controller that polls first
// changes from round to round. Each round prints its own figures, so that
// the table holds the goals against the median of the rounds, not against
// one stretch of the host's weather.
//
// A poll not answered before the next one was sent counts as answered after
// one poll period, so that the percentiles take in the polls left unanswered.
//
// The CPU time each responder's thread spent in a round (the scheduler's
// count of its time on a CPU), divided by the polls its controller sent,
// is its CPU per poll.
//
// Goals, on the median of the rounds: the program's p50 at most 2 ms, its
// p99 at most 1 ms above the floor's p99, its CPU per poll at most 3 times
// the floor's. The link's own path costs about twice the floor's CPU: every
// piece read (a few bytes at the line rate) goes through the serial port's
// queued readyRead relay, an event posted to the thread's own loop, and every
// reply through the serial port's write notifier and its bytesWritten count,
// where the floor has one poll() and one read or write. Measured: 1.7 to 2.2
// times on 8 cores, 2.1 to 2.5 times on two. The floor's own figure moves
// with the host (it rises when a neighbour keeps a core busy), so the ratio
// catches a link path that costs well beyond its present one, not a small
// slowdown. The baseline (stack "wire") is one status-poll frame's wire time
// at 38400 baud.
//
// Arguments: seconds per round (default 20), rounds (default 5, at least 3).
// Prints "BENCH <stack>.<name> <value> <unit> [n=..] [goal ...]" lines.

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
#include <fstream>
#include <future>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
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

// Nanoseconds the thread tid of this process has spent on a CPU; -1 when the
// scheduler's counters cannot be read.
long long threadCpuNs(long tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = -1;
    if (!(in >> ns))
        return -1;
    return ns;
}

long currentTid()
{
    return long(::syscall(SYS_gettid));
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
        std::promise<long> tid;
        std::future<long> started = tid.get_future();
        m_thread = std::thread([this, &tid] {
            tid.set_value(currentTid());
            run();
        });
        m_tid = started.get();
        return true;
    }

    long tid() const { return m_tid; }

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
    long m_tid = 0;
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

    size_t sent = 0;

    explicit Latencies(const std::vector<zsim::Poll>& polls)
    {
        for (const zsim::Poll& p : polls) {
            sent += p.sent ? 1 : 0;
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
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(3, atoi(argv[2])) : 5;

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
    long merchTid = 0;
    QMetaObject::invokeMethod(merch, [&merchTid] { merchTid = currentTid(); }, Qt::BlockingQueuedConnection);
    if (threadCpuNs(merchTid) < 0 || threadCpuNs(floor.tid()) < 0) {
        std::fprintf(stderr, "no scheduler counters in /proc/self/task/<tid>/schedstat\n");
        return 1;
    }

    zsim::Board board;
    const double wireMs =
        1000.0 * double(zsim::encodeFrame(zsim::kDisplay, zsim::kController, board.statusPoll()).size())
        / zsim::Simulator::kLineBytesPerSecond;
    std::printf("BASELINE wire floor\n");
    std::printf("BASELINE wire merch\n");

    // Measure with the GUI thread busy. The controllers are kept in step by a
    // thread of their own: the GUI thread looks at its timers only between
    // its slices of work.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { burn(50); });
    sim.setMerchPeriod(0);
    QThread::msleep(2 * options.replyWindowMs); // the search's polls close
    bool failed = false;
    for (int round = 1; round <= rounds; ++round) {
        // Odd rounds the program's controller polls first, even rounds the
        // floor responder's.
        zsim::Simulator& first = round % 2 ? sim : floorSim;
        zsim::Simulator& second = round % 2 ? floorSim : sim;
        sim.clearPolls();
        floorSim.clearPolls();
        const long long merchCpu0 = threadCpuNs(merchTid);
        const long long floorCpu0 = threadCpuNs(floor.tid());
        busy.start(0);
        std::thread pacer([&] {
            for (int i = 0; i < seconds * 1000 / kAlignMs; ++i) {
                first.setMerchPeriod(kPollMs);
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs / 2));
                second.setMerchPeriod(kPollMs);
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
        const double merchCpuMs = double(threadCpuNs(merchTid) - merchCpu0) / 1e6;
        const double floorCpuMs = double(threadCpuNs(floor.tid()) - floorCpu0) / 1e6;
        if (byProgram.answered() < 100 || byFloor.answered() < 100) {
            std::fprintf(stderr, "too few answered polls: %zu by the program, %zu by the floor responder\n",
                         byProgram.answered(), byFloor.answered());
            failed = true;
            break;
        }
        const double p99 = percentile(byProgram.ms, 0.99);
        const double floorP99 = percentile(byFloor.ms, 0.99);
        const double merchCpuPerPoll = merchCpuMs / double(byProgram.sent);
        const double floorCpuPerPoll = floorCpuMs / double(byFloor.sent);
        // The round in one line: the table shows only the medians.
        std::printf("# round %d of %d, %s controller first: program %zu polls answered, %zu not, p99 %.3f ms, "
                    "CPU %.4f ms a poll; floor responder %zu answered, %zu not, p99 %.3f ms, CPU %.4f ms a poll; "
                    "p99 over the floor %.3f ms, CPU %.2f x the floor's\n",
                    round, rounds, round % 2 ? "the program's" : "the floor responder's", byProgram.answered(),
                    byProgram.unanswered, p99, merchCpuPerPoll, byFloor.answered(), byFloor.unanswered, floorP99,
                    floorCpuPerPoll, p99 - floorP99, merchCpuPerPoll / floorCpuPerPoll);
        std::printf("BENCH wire.reply_p50 %.3f ms\n", wireMs);
        std::printf("BENCH wire.reply_p99 %.3f ms\n", wireMs);
        const size_t nf = byFloor.ms.size();
        std::printf("BENCH floor.reply_p50 %.3f ms n=%zu\n", percentile(byFloor.ms, 0.50), nf);
        std::printf("BENCH floor.reply_p99 %.3f ms n=%zu\n", floorP99, nf);
        std::printf("BENCH floor.reply_max %.3f ms n=%zu\n", percentile(byFloor.ms, 1.0), nf);
        std::printf("BENCH floor.cpu_per_poll %.4f ms (the responder thread's CPU time per poll sent)\n",
                    floorCpuPerPoll);
        const size_t n = byProgram.ms.size();
        std::printf("BENCH merch.reply_p50 %.3f ms n=%zu goal value <= 2 ms\n", percentile(byProgram.ms, 0.50), n);
        std::printf("BENCH merch.reply_p99 %.3f ms n=%zu\n", p99, n);
        std::printf("BENCH merch.reply_max %.3f ms n=%zu\n", percentile(byProgram.ms, 1.0), n);
        std::printf("BENCH merch.reply_p99_over_floor %.3f ms goal value <= 1 ms (p99 minus floor.reply_p99)\n",
                    p99 - floorP99);
        std::printf("BENCH merch.cpu_per_poll %.4f ms goal floor <= 3 x (the link thread's CPU time per poll sent)\n",
                    merchCpuPerPoll);
        std::fflush(stdout);
    }

    thread.quit();
    thread.wait();
    floor.stop();
    sim.stop();
    floorSim.stop();
    ::close(floorFd);
    return failed ? 1 : 0;
}
