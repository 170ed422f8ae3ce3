// Controller worker against the simulated board paced at the line rate, with
// the system's own timings:
// - setBarrelOn(n) from the request to its completion, against the design
//   floor L(n) = 4N + 0.5 s + n(2N + 0.5 s), N the pause step: the pauses of
//   the key sequence and the key-release spacing, without any transaction;
// - reconnection after the UI port is unplugged (and plugged back as soon as
//   the failure is seen), against the detection time + zemloComRetry + one
//   search (a driver open and versions probe timed in the same run);
// - CPU of the link threads (the worker's and the merchandiser link's) over
//   a run of polling, against the CPU of the simulated board's process
//   serving the same traffic. Goal: under 1% of one core.
// Each figure is measured three times, each time with its baseline (the
// table takes the medians). Prints "BENCH <stack>.<name> <value> <unit>
// [goal]" lines.
#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "uiconfig.h"
#include "zemlothread.h"
#include "zsimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Runs the event loop until done() or the time-out; false on time-out.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// CPU time (user + system) in ms of the given /proc stat file.
double cpuMs(const QString& statFile)
{
    QFile f(statFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // Fields after the command in parentheses; utime and stime are 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return 1000.0 * ticks / double(sysconf(_SC_CLK_TCK));
}

// CPU of every thread of this process but the main one.
double otherThreadsCpuMs()
{
    double sum = 0;
    const QString self = QString::number(getpid());
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid != self)
            sum += cpuMs(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    }
    return sum;
}

// The worker in its thread, wired as the controller API wires it.
class Link : public QObject
{
public:
    explicit Link(bool merchLink)
    {
        worker = new ZemloThread();
        if (!merchLink)
            worker->setMerchFactory(ZemloThread::MerchFactory());
        worker->moveToThread(&thread);
        connect(&thread, &QThread::started, worker, &ZemloThread::run);
        connect(worker, &ZemloThread::finished, &thread, &QThread::quit);
        connect(worker, &ZemloThread::finished, worker, &QObject::deleteLater);
        connect(worker, &ZemloThread::notify, this, [this](SHARED_ZEMLO_MESSAGE m) {
            results << m;
            if (onResult)
                onResult(m);
        });
        clock.start();
        thread.start();
    }
    ~Link() override { ZemloThread::stopThread(&thread, 5000); }

    void send(const SHARED_ZEMLO_MESSAGE& m)
    {
        QMetaObject::invokeMethod(worker, "request", Qt::QueuedConnection, Q_ARG(SHARED_ZEMLO_MESSAGE, m));
    }
    bool answered(const SHARED_ZEMLO_MESSAGE& m) const { return results.contains(m); }

    QThread thread;
    ZemloThread* worker = nullptr;
    QList<SHARED_ZEMLO_MESSAGE> results;
    std::function<void(const SHARED_ZEMLO_MESSAGE&)> onResult;
    QElapsedTimer clock;
};

void reconnect(zsim::Simulator& sim, Link& link, int retryMs, double searchMs);

void latencyAndReconnect()
{
    zsim::Options so;
    QTemporaryDir dir;
    so.dir = dir.path().toStdString();
    so.merch = false;
    so.pacing = true;
    zsim::Simulator sim(so);
    std::string error;
    if (!sim.start(&error))
        qFatal("simulator: %s", error.c_str());
    const QString port = QString::fromStdString(sim.path(zsim::PortId::Ui));
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", QFile::encodeName(port));
    TableDictionary::setDictionaryValue(QStringLiteral("zemloUiPort"), port);

    // One search, as the reconnection makes it: open, probe on the saved port.
    double searchMs = 0;
    {
        ZemloCom com;
        ZEMLO_COM_PORT_STRUCT s;
        s.portName = port;
        s.minTxInterval = 0;
        QElapsedTimer t;
        t.start();
        ZEMLO_VERSIONS_CLASS v;
        if (!com.open(s, true) || !com.getVersions(v, true))
            qFatal("no answer from the simulated board");
        searchMs = t.nsecsElapsed() / 1e6;
        com.close(true);
    }

    const int pauseMs = TableDictionary::getDictionaryValue(QStringLiteral("zemloSeqNoOp"), 1000);
    const int retryMs = TableDictionary::getDictionaryValue(QStringLiteral("zemloComRetry"), 30000);
    Link link(false);
    if (!waitUntil([&] { return sim.journal().size() >= 12; }, 60000))
        qFatal("the worker did not connect");

    std::printf("BASELINE worker-floor worker\n");
    // Three runs over the four barrels.
    for (int i = 0; i < 12; ++i) {
        const int n = i % 4;
        // Start away from a poll cycle, its spacing long over.
        waitUntil([&] {
            const auto j = sim.journal();
            return !j.empty() && j.back().payload.size() == 1 && j.back().payload[0] == 0x09
                && zsim::Clock::now() - j.back().last > std::chrono::milliseconds(800);
        }, 30000);
        SHARED_ZEMLO_MESSAGE m = ZEMLO_MESSAGE_STRUCT::create(ZCE_SET_BARREL);
        m->nBarrel = n;
        m->bOn = (n % 2) == 0;
        QElapsedTimer t;
        t.start();
        link.send(m);
        if (!waitUntil([&] { return link.answered(m); }, 60000) || !m->bSuccess)
            qFatal("setBarrelOn(%d) failed", n);
        const double ms = t.nsecsElapsed() / 1e6;
        const double floorMs = 4.0 * pauseMs + 500 + n * (2.0 * pauseMs + 500);
        std::printf("BENCH worker.setbarrel_n%d_latency %.0f ms goal ratio <= 1.1 x\n", n, ms);
        std::printf("BENCH worker-floor.setbarrel_n%d_latency %.0f ms\n", n, floorMs);
        std::fflush(stdout);
    }

    // Unplug; plug back the moment the worker sees the failure.
    for (int run = 0; run < 3; ++run)
        reconnect(sim, link, retryMs, searchMs);
}

void reconnect(zsim::Simulator& sim, Link& link, int retryMs, double searchMs)
{
    qint64 unpluggedAt = 0, detectedAt = -1, reconnectedAt = -1;
    link.onResult = [&](const SHARED_ZEMLO_MESSAGE& r) {
        if (detectedAt < 0 && !r->bSuccess && r->eCommand != ZCE_NONE) {
            detectedAt = link.clock.elapsed();
            sim.plug(zsim::PortId::Ui);
        } else if (detectedAt >= 0 && reconnectedAt < 0 && r->eCommand == ZCE_NONE && r->bSuccess) {
            reconnectedAt = link.clock.elapsed();
        }
    };
    unpluggedAt = link.clock.elapsed();
    sim.unplug(zsim::PortId::Ui);
    if (!waitUntil([&] { return reconnectedAt >= 0; }, retryMs + 60000))
        qFatal("no reconnection");
    const double detectMs = double(detectedAt - unpluggedAt);
    link.onResult = nullptr;
    std::printf("BENCH worker.reconnect_after_unplug %.0f ms goal ratio <= 1.1 x\n", double(reconnectedAt - unpluggedAt));
    std::printf("BENCH worker-floor.reconnect_after_unplug %.0f ms\n", detectMs + retryMs + searchMs);
    std::printf("# detection %.0f ms, zemloComRetry %d ms, search %.1f ms\n", detectMs, retryMs, searchMs);
    std::fflush(stdout);
}

void cpu(int seconds)
{
    QTemporaryDir dir;
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(ZEMLO_SIM), {QStringLiteral("--dir"), dir.path(), QStringLiteral("--pace")});
    if (!sim.waitForStarted(5000))
        qFatal("zemlo-sim did not start");
    const QString ui = dir.path() + QStringLiteral("/ui");
    const QString merch = dir.path() + QStringLiteral("/merch");
    waitUntil([&] { return QFile::exists(ui) && QFile::exists(merch); }, 5000);
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", QFile::encodeName(ui + QLatin1Char(':') + merch));
    TableDictionary::setDictionaryValue(QStringLiteral("zemloUiPort"), ui);

    Link link(true);
    // Connected, polling, the merchandiser link answering.
    if (!waitUntil([&] {
            for (const SHARED_ZEMLO_MESSAGE& r : link.results) {
                if (r->eCommand == ZCE_GET_MERCH_STATUS && r->bConnected && r->spMerchStatus
                    && r->spMerchStatus->sysStatus != ZemloEnums::MSS_COMM_ERROR)
                    return true;
            }
            return false;
        }, 60000))
        qFatal("the links did not come up");
    pause(2000);

    // Three windows of a third of the run each.
    const QString simStat = QStringLiteral("/proc/%1/stat").arg(sim.processId());
    std::printf("BASELINE workercpu-sim workercpu\n");
    for (int window = 0; window < 3; ++window) {
        const double linkStart = otherThreadsCpuMs();
        const double simStart = cpuMs(simStat);
        QElapsedTimer t;
        t.start();
        pause(seconds * 1000 / 3);
        const double wallMs = t.nsecsElapsed() / 1e6;
        const double linkPct = 100.0 * (otherThreadsCpuMs() - linkStart) / wallMs;
        const double simPct = 100.0 * (cpuMs(simStat) - simStart) / wallMs;
        std::printf("BENCH workercpu.link_threads_%ds %.3f %%core goal value < 1 %%core\n", seconds, linkPct);
        std::printf("BENCH workercpu-sim.link_threads_%ds %.3f %%core\n", seconds, simPct);
        std::fflush(stdout);
    }

    sim.closeWriteChannel();
    sim.terminate();
    sim.waitForFinished(5000);
}

} // namespace

int main(int argc, char* argv[])
{
    QSqlCipher::registerDriver();
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    int seconds = 15;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--cpu-seconds"));
    if (at >= 0 && at + 1 < args.size())
        seconds = args[at + 1].toInt();

    TestRoot root;
    if (!root.isValid())
        qFatal("no install tree");
    TableDictionary dictionary; // this thread's connection
    if (!DatabaseHelper::initializeDatabase())
        qFatal("database initialisation failed");
    UiConfig::getInstance()->setSystemType(UiConfig::ZEMLO);
    // The system's timings, but a retry that a benchmark can wait for.
    TableDictionary::setDictionaryValue(QStringLiteral("zemloPollInterval"), 5000);
    TableDictionary::setDictionaryValue(QStringLiteral("zemloSeqNoOp"), 1000);
    TableDictionary::setDictionaryValue(QStringLiteral("zemloComRetry"), 5000);

    latencyAndReconnect();
    cpu(seconds);
    return 0;
}
