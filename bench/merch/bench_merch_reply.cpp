// Reply latency of the merchandiser display emulation: the simulated
// controller, paced at the line rate, polls every 10 ms; the latency of each
// poll is measured at the simulator from the last byte of the poll to the
// first byte of the reply, while the GUI (main) thread is kept busy with
// 50 ms slices of work. Goal: p50 at most 2 ms, p99 at most 4 ms. The
// baseline (stack "wire") is one status-poll frame's wire time at 38400 baud.
//
// Argument: seconds to measure (default 15).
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
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quiet);
    QSqlCipher::registerDriver();
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 15;

    TestRoot root;
    if (!root.isValid())
        return 1;
    TableDictionary dictionary;
    TableDictionary::initializeTable();
    TableSysMesgExt::initializeTable();
    ZemloMerchThread::registerTypes();
    QuencoComPort::registerTypes();

    QTemporaryDir dir;
    zsim::Options options;
    options.dir = dir.path().toStdString();
    options.ui = false;
    options.pacing = true;
    options.merchPeriodMs = 10;
    zsim::Simulator sim(options);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    const QString port = QString::fromStdString(sim.path(zsim::PortId::Merch));
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", port.toLocal8Bit());
    TableDictionary::setDictionaryValue(QStringLiteral("zemloMerchPort"), port);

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

    // Measure with the GUI thread busy.
    sim.clearPolls();
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { burn(50); });
    busy.start(0);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    busy.stop();

    std::vector<double> latencies;
    size_t unanswered = 0;
    for (const zsim::Poll& p : sim.polls()) {
        if (!p.closed)
            continue;
        if (p.replied && p.ok)
            latencies.push_back(p.replyStartMs);
        else
            ++unanswered;
    }
    thread.quit();
    thread.wait();
    sim.stop();
    if (latencies.size() < 100) {
        std::fprintf(stderr, "too few answered polls: %zu\n", latencies.size());
        return 1;
    }

    zsim::Board board;
    const double wireMs =
        1000.0 * double(zsim::encodeFrame(zsim::kDisplay, zsim::kController, board.statusPoll()).size())
        / zsim::Simulator::kLineBytesPerSecond;
    std::printf("# %zu polls answered, %zu not\n", latencies.size(), unanswered);
    std::printf("BASELINE wire merch\n");
    std::printf("BENCH wire.reply_p50 %.3f ms\n", wireMs);
    std::printf("BENCH wire.reply_p99 %.3f ms\n", wireMs);
    const size_t n = latencies.size();
    std::printf("BENCH merch.reply_p50 %.3f ms n=%zu goal value <= 2 ms\n", percentile(latencies, 0.50), n);
    std::printf("BENCH merch.reply_p99 %.3f ms n=%zu goal value <= 4 ms\n", percentile(latencies, 0.99), n);
    std::printf("BENCH merch.reply_max %.3f ms n=%zu\n", percentile(latencies, 1.0), n);
    std::fflush(stdout);
    return unanswered > latencies.size() / 100 ? 1 : 0;
}
