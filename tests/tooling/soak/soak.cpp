// Soak run of the controller link, meant for a build with AddressSanitizer
// (scripts/soak). The controller API of the pages, with its worker, the
// merchandiser link, the controller tables and the message log, runs against
// zemlo-sim in a process of its own for the given time while
//  - a technician sends page requests one after another, each when the
//    previous one has completed, and reads the page accessors;
//  - the board changes barrel and system states, raises and clears errors;
//  - the lines get random faults, and either port is unplugged for a while.
// At the end of the warm-up and at the end of the run everything is plugged
// in again and left alone until the link is connected and quiet; the live
// heap at those two points gives the growth.
//
// Hostile peers act beside the board faults for the whole run
// (soakpeers.py): a bus peer that owns the hardware manager's and the video
// player's names and never answers, snapshot clients that write garbage or
// stop reading for a minute, datagrams to the wall coordinator on
// 127.0.0.1:8000 (60 KB of scan replies, line feeds, random bytes); the
// merchandiser line gets bursts of C0 01 and broken frames.
//
// One line a minute, a report at the end; exit 0 when the goals hold:
// heap growth under 1 MB, never more requests waiting in the worker's queues
// than one of each kind of work (8), every page request completed, no reboot
// call of the program's log handler, its log growing by at most
// kLogBytesPerMinute a minute, the GUI thread never still for a second, and
// every snapshot frame whole.

#include "databasehelper.h"
#include "event.h"
#include "logger.h"
#include "privatebus.h"
#include "qmlwallcontroller.h"
#include "qsqlcipherdriver.h"
#include "residentmemory.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "tidewellpaths.h"
#include "zemlocontrol.h"
#include "zemloeventpublisher.h"
#include "zemlothread.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTime>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator statistics (GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

// Kinds of work that may wait in the worker's queues at once (see the report).
constexpr int kQueueBound = 8;
// Bytes the program's log may grow by in a minute.
constexpr qint64 kLogBytesPerMinute = 2 * 1024 * 1024;
// Longest time the GUI thread may stand still.
constexpr qint64 kStillLimitMs = 1000;

// The report's channel: standard output as the soak started; the program's
// log handler writes to the program log file put there instead.
FILE* g_report = stdout;
QString g_programLog;
QString g_rebootCalls;

// Bytes the program holds on the heap right now.
qint64 liveHeap()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

// Log lines of the process, passed on to standard error when --verbose:
// counted, and the repeats of each text within one reading interval (about a
// minute) kept for the log-flood figure. The texts are dropped at each
// reading, so the count does not add to the heap it measures.
struct LogStats
{
    int lines = 0;
    QHash<QString, int> perText;
    int maxLines = 0;
    int maxRepeats = 0;
    QString mostRepeated;
    bool verbose = false;
};
LogStats g_log;
QMutex g_logLock;

void logHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker locker(&g_logLock);
        ++g_log.lines;
        ++g_log.perText[text];
    }
    if (g_log.verbose || type >= QtCriticalMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
    // The program's own handler, with its flood reboot, writes the log file.
    myMessageHandler(type, context, text);
}

qint64 programLogBytes()
{
    return QFileInfo(g_programLog).size();
}

// Lines of a file that contain text.
int countLines(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    while (!f.atEnd()) {
        if (f.readLine().contains(text))
            ++n;
    }
    return n;
}

// Ends a reading interval of the log figures; the number of its lines.
int foldLog()
{
    QHash<QString, int> texts;
    int lines;
    {
        QMutexLocker locker(&g_logLock);
        texts.swap(g_log.perText);
        lines = g_log.lines;
        g_log.lines = 0;
        g_log.maxLines = qMax(g_log.maxLines, lines);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            if (it.value() > g_log.maxRepeats) {
                g_log.maxRepeats = it.value();
                g_log.mostRepeated = it.key().left(100);
            }
        }
    }
    return lines;
}

struct Options
{
    double minutes = 60;
    double warmupMinutes = 5;
    quint32 seed = 1;
    QString sim;
    int requestLimitMs = 180000;
    int quietMs = 60000;
};

class Soak : public QObject
{
    Q_OBJECT
public:
    Soak(const Options& options, const QString& root, QProcess* peers, qint64 busStartMs)
        : m_opt(options)
        , m_rand(options.seed)
        , m_simDir(root + QStringLiteral("/sim"))
        , m_peers(peers)
        , m_stillMs(busStartMs)
    {
    }

    bool start()
    {
        QDir().mkpath(m_simDir);
        m_sim.setProgram(m_opt.sim);
        m_sim.setArguments({"--dir", m_simDir, "--vary", "3000", "--seed", QString::number(m_opt.seed)});
        m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&m_sim, &QProcess::readyReadStandardOutput, this, [this] {
            while (m_sim.canReadLine()) {
                const QByteArray line = m_sim.readLine().trimmed();
                if (line.startsWith("error"))
                    fprintf(stderr, "zemlo-sim: %s\n", line.constData());
            }
        });
        m_sim.start();
        if (!m_sim.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!(QFile::exists(m_simDir + "/ui") && QFile::exists(m_simDir + "/merch")) && t.elapsed() < 5000)
            QThread::msleep(20);
        qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", (m_simDir + "/ui:" + m_simDir + "/merch").toLocal8Bit());

        m_control = std::make_unique<ZemloControl>(&m_publisher);
        connect(m_control.get(), &ZemloControl::requestComplete, this, &Soak::completed);
        connect(m_control.get(), &ZemloControl::isConnectedChanged, this, [this] {
            if (!m_control->isConnected())
                ++m_disconnects;
        });

        // The wall coordinator of the Walls page, on the loopback address.
        QMLWallController::setEndpoints(QHostAddress::LocalHost, QMLWallController::kWallPort,
                                        QHostAddress::LocalHost, QMLWallController::kWallPort);
        m_wall = std::make_unique<QMLWallController>();

        m_clock.start();
        m_still.start();
        m_watch.setInterval(100);
        connect(&m_watch, &QTimer::timeout, this, [this] {
            const qint64 still = m_still.restart();
            if (still >= kStillLimitMs / 2)
                fprintf(stderr, "soak: the GUI thread stood still for %lld ms until %s\n", still,
                        qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
            m_stillMs = qMax(m_stillMs, still);
        });
        m_watch.start();
        // The About page asks the hardware manager now and then.
        m_pages.setInterval(60000);
        connect(&m_pages, &QTimer::timeout, this, [] {
            Event::getInstance()->checkMfvStatus();
            Event::getInstance()->requestMFVVersion(1);
        });
        m_pages.start();
        // Broken frames and bursts on the merchandiser line all along.
        m_noise.setInterval(7000);
        connect(&m_noise, &QTimer::timeout, this, [this] {
            if (m_active)
                simCommand(pick(2) ? "fault merch garbage 1 4000" : "fault merch broken-start 6");
        });
        m_noise.start();
        m_minute.setInterval(60000);
        connect(&m_minute, &QTimer::timeout, this, &Soak::sample);
        m_minute.start();
        m_tick.setInterval(250);
        connect(&m_tick, &QTimer::timeout, this, &Soak::tick);
        m_tick.start();
        m_chaos.setSingleShot(true);
        connect(&m_chaos, &QTimer::timeout, this, &Soak::chaos);

        fprintf(g_report, "minute  heap_kB  sqlite_kB  rss_kB  queue_peak  requests ok failed lost  "
               "max_ms  disconnects  log_lines\n");
        fflush(g_report);
        quiet([this] {
            m_start = snapshot();
            m_active = true;
            m_chaos.start(1000);
            QTimer::singleShot(int(m_opt.warmupMinutes * 60000), this, [this] {
                quiet([this] {
                    m_baseline = snapshot();
                    m_active = true;
                    m_chaos.start(1000);
                    const qint64 rest = qint64(m_opt.minutes * 60000) - m_clock.elapsed();
                    QTimer::singleShot(int(qMax<qint64>(rest, 0)), this,
                                       [this] { quiet([this] { finish(); }); });
                });
            });
        });
        return true;
    }

    int exitCode() const { return m_exitCode; }
    ~Soak() override
    {
        if (m_peers->state() != QProcess::NotRunning) {
            m_peers->kill();
            m_peers->waitForFinished(3000);
        }
    }

private:
    struct Heap
    {
        qint64 heap = 0;
        qint64 sqlite = 0;
        qint64 minute = 0;
        int logLines = 0; // since the previous reading
        qint64 logBytes = 0; // of the program's log file
    };

    Heap snapshot()
    {
        const int lines = foldLog();
        return {liveHeap(), qint64(sqlite3_memory_used()), m_clock.elapsed() / 60000, lines, programLogBytes()};
    }

    int pick(int n) { return int(m_rand.bounded(quint32(n))); }

    void simCommand(const QString& command)
    {
        m_sim.write(command.toLatin1() + '\n');
        ++m_simCommands;
    }

    // Stops the faults, plugs both ports in and waits until the link is
    // connected, no page request is open and the worker has run its polls
    // undisturbed for the quiet time.
    void quiet(std::function<void()> then)
    {
        m_active = false;
        m_chaos.stop();
        simCommand("fault ui none");
        simCommand("fault merch none");
        for (const char* port : {"ui", "merch"}) {
            if (m_unplugged.remove(port))
                simCommand(QStringLiteral("plug %1").arg(port));
        }
        auto* poll = new QTimer(this);
        auto* settled = new QElapsedTimer;
        QElapsedTimer limit;
        limit.start();
        poll->start(500);
        connect(poll, &QTimer::timeout, this, [this, poll, settled, limit, then] {
            if (limit.elapsed() > kRecoveryLimitMs) {
                fprintf(stderr, "soak: the link did not recover within %d s\n", kRecoveryLimitMs / 1000);
                poll->deleteLater();
                delete settled;
                m_recovered = false;
                finish();
                return;
            }
            if (!m_control->isConnected() || m_pending) {
                settled->invalidate();
                return;
            }
            if (!settled->isValid())
                settled->start();
            if (settled->elapsed() < m_opt.quietMs)
                return;
            poll->deleteLater();
            delete settled;
            then();
        });
    }

    void tick()
    {
        // A page shows what the controller API holds.
        m_control->getVersions();
        m_control->getSysStatus();
        m_control->getState();
        m_control->getErrors();
        m_control->getFreqVolt();
        m_control->getCompSensors();
        for (int b = 0; b < 4; ++b) {
            m_control->getBarrelStatus(b);
            m_control->getBarrelData(b);
        }
        m_queuePeak = qMax(m_queuePeak, ZemloThread::takeQueuePeak());

        if (m_pending) {
            if (m_requestClock.elapsed() > m_opt.requestLimitMs) {
                ++m_lost;
                fprintf(stderr, "soak: request %s not completed after %d ms\n", qPrintable(m_pendingName),
                        m_opt.requestLimitMs);
                m_pending = false;
            }
            return;
        }
        if (!m_active || m_clock.elapsed() < m_nextRequestAt)
            return;
        sendRequest();
    }

    void sendRequest()
    {
        // Now and then a barrel the board does not have.
        const bool badBarrel = pick(20) == 0;
        const int barrel = badBarrel ? 4 + pick(4) : pick(4);
        const bool on = pick(2) == 0;
        switch (pick(10)) {
        case 0: m_pendingName = "setBarrelOn"; m_control->setBarrelOn(barrel, on); break;
        case 1: m_pendingName = "setDefrostOn"; m_control->setDefrostOn(barrel, on); break;
        case 2: m_pendingName = "setSpinOn"; m_control->setSpinOn(barrel, on); break;
        case 3: m_pendingName = "setPurgeOn"; m_control->setPurgeOn(barrel, on); break;
        case 4: m_pendingName = "setFillOn"; m_control->setFillOn(barrel, on); break;
        case 5: m_pendingName = "setBrixOn"; m_control->setBrixOn(barrel, on); break;
        case 6: m_pendingName = "calMotor"; m_control->calMotor(barrel, on); break;
        case 7: m_pendingName = "resetErrors"; m_control->resetErrors(); break;
        default: m_pendingName = "requestConfig"; m_control->requestConfig(); break;
        }
        if (badBarrel && m_pendingName != QLatin1String("resetErrors") && m_pendingName != QLatin1String("requestConfig"))
            m_pendingName += QStringLiteral("(no such barrel)");
        ++m_requests;
        m_pending = true;
        m_requestClock.start();
    }

    void completed(bool success)
    {
        if (!m_pending) {
            ++m_unexpected;
            return;
        }
        m_pending = false;
        ++(success ? m_ok : m_failed);
        ++(success ? m_byName[m_pendingName].first : m_byName[m_pendingName].second);
        m_maxRequestMs = qMax(m_maxRequestMs, m_requestClock.elapsed());
        // The technician reads the result before the next touch.
        m_nextRequestAt = m_clock.elapsed() + 300 + pick(3000);
    }

    void chaos()
    {
        if (!m_active)
            return;
        static const char* const barrelStates[] = {"off", "cool", "spin", "defrost", "purge",
                                                   "fill", "brix", "error", "supply-error"};
        static const char* const systemStates[] = {"run", "run", "run", "sleep", "defrost", "error", "off"};
        static const char* const uiFaults[] = {"no-answer", "bad-crc", "long", "short", "wrong-code", "echo",
                                               "no-end", "two-frames", "noise", "delay", "slow", "stale"};
        static const char* const merchFaults[] = {"wrong-source", "unknown-code", "short-status", "bad-crc",
                                                  "foreign-destination", "silence", "garbage", "broken-start"};
        const int roll = pick(100);
        if (roll < 25) {
            simCommand(QStringLiteral("barrel %1 %2").arg(1 + pick(4)).arg(barrelStates[pick(9)]));
        } else if (roll < 30) {
            simCommand(QStringLiteral("system %1").arg(systemStates[pick(7)]));
        } else if (roll < 40) {
            simCommand(QStringLiteral("error %1 %2").arg(pick(2) ? "raise" : "clear").arg(pick(30)));
        } else if (roll < 42) {
            simCommand("error clear-log");
        } else if (roll < 75) {
            simCommand(QStringLiteral("fault ui %1 %2").arg(uiFaults[pick(12)]).arg(1 + pick(3)));
        } else if (roll < 87) {
            simCommand(QStringLiteral("fault merch %1 %2").arg(merchFaults[pick(8)]).arg(1 + pick(3)));
        } else {
            // Unplugged for 3 to 45 s: by hand, or as the next request goes out.
            const QString port = pick(2) ? "ui" : "merch";
            if (!m_unplugged.contains(port)) {
                if (port == "ui" && pick(2))
                    simCommand("fault ui unplug");
                else
                    simCommand("unplug " + port);
                m_unplugged.insert(port);
                ++m_unplugs;
                QTimer::singleShot(3000 + pick(42000), this, [this, port] {
                    if (m_unplugged.remove(port))
                        simCommand("plug " + port);
                });
            }
        }
        m_chaos.start(2000 + pick(13000));
    }

    void sample()
    {
        const Heap h = snapshot();
        m_logPerMinute = qMax(m_logPerMinute, h.logBytes - m_lastLogBytes);
        m_lastLogBytes = h.logBytes;
        fprintf(g_report, "%6lld  %7lld  %9lld  %6lld  %10d  %8d %3d %6d %4d  %6lld  %11d  %9d\n", h.minute, h.heap / 1024,
               h.sqlite / 1024, residentKb(), m_queuePeak, m_requests, m_ok, m_failed, m_lost, m_maxRequestMs,
               m_disconnects, h.logLines);
        fflush(g_report);
        m_heapMax = qMax(m_heapMax, h.heap);
    }

    void finish()
    {
        sample();
        const Heap end = snapshot();
        const qint64 growth = end.heap - m_baseline.heap;
        const qint64 sqliteGrowth = end.sqlite - m_baseline.sqlite;
        const bool memoryOk = growth < 1024 * 1024;
        // At most one record of each kind of work waits at once: the state
        // machine's next step, a page request, a totals read and its retry, an
        // enhanced-status read, and the merchandiser-status, clock and error-log
        // follow-ups. More would mean a record queued twice: the growth this
        // goal is there to catch.
        const bool queueOk = m_queuePeak <= kQueueBound;
        const bool requestsOk = m_lost == 0 && m_unexpected == 0 && m_requests == m_ok + m_failed;
        fprintf(g_report, "\nsoak report (seed %u)\n", m_opt.seed);
        fprintf(g_report, "  run                %.1f min, warm-up %.1f min, %d board/line changes, %d unplugs, %d disconnects\n",
               m_clock.elapsed() / 60000.0, m_opt.warmupMinutes, m_simCommands, m_unplugs, m_disconnects);
        fprintf(g_report, "  live heap          start %lld kB, after warm-up %lld kB (min %lld), end %lld kB (min %lld), "
               "peak %lld kB\n",
               m_start.heap / 1024, m_baseline.heap / 1024, m_baseline.minute, end.heap / 1024, end.minute,
               m_heapMax / 1024);
        fprintf(g_report, "  heap growth        %+lld bytes, of which SQLite %+lld bytes   goal < 1048576   %s\n", growth,
               sqliteGrowth, memoryOk ? "ok" : "MISSED");
        fprintf(g_report, "  queue peak         %d requests   goal <= %d   %s\n", m_queuePeak, kQueueBound, queueOk ? "ok" : "MISSED");
        fprintf(g_report, "  page requests      %d sent, %d ok, %d failed, %d not completed, %d unexpected completions, "
               "longest %lld ms   %s\n",
               m_requests, m_ok, m_failed, m_lost, m_unexpected, m_maxRequestMs, requestsOk ? "ok" : "MISSED");
        QStringList byName;
        for (auto it = m_byName.cbegin(); it != m_byName.cend(); ++it)
            byName << QStringLiteral("%1 %2/%3").arg(it.key()).arg(it.value().first).arg(it.value().second);
        byName.sort();
        fprintf(g_report, "  ok/failed          %s\n", qPrintable(byName.join(QStringLiteral(", "))));
        fprintf(g_report, "  log                at most %d lines between readings; most repeats of one line between "
               "readings %d: %s\n",
               g_log.maxLines, g_log.maxRepeats, qPrintable(g_log.mostRepeated));
        fflush(g_report);
        if (!m_recovered)
            fprintf(g_report, "  recovery           the link was not connected and quiet within %d s   MISSED\n",
                   kRecoveryLimitMs / 1000);

        // The hostile peers' figures.
        m_peers->closeWriteChannel();
        QByteArray peerLine;
        QElapsedTimer limit;
        limit.start();
        while (!peerLine.contains('\n') && limit.elapsed() < 10000) {
            m_peers->waitForReadyRead(200);
            peerLine += m_peers->readAllStandardOutput();
        }
        const QList<QByteArray> words = peerLine.mid(peerLine.indexOf("snapshot")).trimmed().split(' ');
        const int frames = words.value(2).toInt();
        const int cut = words.size() >= 6 ? words.value(4).toInt() : -1;
        const int stalls = words.value(6).toInt();
        std::fflush(stdout);
        const int reboots = countLines(g_rebootCalls, QByteArray());
        const int floods = countLines(g_programLog, "Message flood detected");
        const bool rebootOk = reboots == 0 && floods == 0;
        const bool logOk = m_logPerMinute <= kLogBytesPerMinute;
        const bool stillOk = m_stillMs < kStillLimitMs;
        const bool framesOk = cut == 0 && frames > 0;
        fprintf(g_report, "  reboot calls       %d, flood lines %d   goal 0   %s\n", reboots, floods, rebootOk ? "ok" : "MISSED");
        fprintf(g_report, "  program log        %lld bytes, at most %lld bytes in a minute   goal <= %lld   %s\n",
               programLogBytes(), m_logPerMinute, kLogBytesPerMinute, logOk ? "ok" : "MISSED");
        fprintf(g_report, "  GUI thread         longest still %lld ms (start of the bus endpoint included)   goal < %lld   %s\n",
               m_stillMs, kStillLimitMs, stillOk ? "ok" : "MISSED");
        fprintf(g_report, "  snapshot peers     %d frames read whole, %d cut, %d stuck clients   goal 0 cut   %s\n", frames, cut,
               stalls, framesOk ? "ok" : "MISSED");
        fflush(g_report);
        m_exitCode = memoryOk && queueOk && requestsOk && m_recovered && rebootOk && logOk && stillOk && framesOk
                         ? 0
                         : 1;

        m_tick.stop();
        m_minute.stop();
        m_watch.stop();
        m_pages.stop();
        m_noise.stop();
        m_control.reset();
        m_wall.reset();
        simCommand("quit");
        m_sim.waitForFinished(5000);
        qApp->exit(m_exitCode);
    }

    static constexpr int kRecoveryLimitMs = 600000;

    Options m_opt;
    QRandomGenerator m_rand;
    QString m_simDir;
    QProcess m_sim;
    ZemloEventPublisher m_publisher;
    std::unique_ptr<ZemloControl> m_control;
    QElapsedTimer m_clock;
    QTimer m_minute;
    QTimer m_tick;
    QTimer m_chaos;
    QTimer m_noise;
    QTimer m_pages;
    QTimer m_watch;
    QElapsedTimer m_still;
    QProcess* m_peers;
    qint64 m_stillMs = 0;
    qint64 m_logPerMinute = 0;
    qint64 m_lastLogBytes = 0;
    std::unique_ptr<QMLWallController> m_wall;
    bool m_active = false;
    QSet<QString> m_unplugged;

    bool m_pending = false;
    QString m_pendingName;
    QElapsedTimer m_requestClock;
    qint64 m_nextRequestAt = 0;
    int m_requests = 0;
    int m_ok = 0;
    int m_failed = 0;
    int m_lost = 0;
    int m_unexpected = 0;
    QHash<QString, QPair<int, int>> m_byName; // ok, failed
    qint64 m_maxRequestMs = 0;

    int m_queuePeak = 0;
    int m_disconnects = 0;
    int m_unplugs = 0;
    int m_simCommands = 0;
    Heap m_start;
    Heap m_baseline;
    qint64 m_heapMax = 0;
    bool m_recovered = true;
    int m_exitCode = 2;
};

} // namespace

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    // The wall coordinator is a Qt Quick item; no display is needed (the
    // minimal platform, unlike offscreen, frees its screen at exit).
    qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Soak run of the controller link against zemlo-sim."));
    parser.addHelpOption();
    parser.addOptions({
        {"minutes", "Length of the run.", "N", "60"},
        {"warmup", "Minutes before the baseline of the heap.", "N", "5"},
        {"seed", "Seed of the random faults and requests.", "N", "1"},
        {"sim", "The simulator program.", "PATH"},
        {"quiet-seconds", "Undisturbed time before each heap reading.", "N", "60"},
        {"verbose", "Every log line of the programs on standard error."},
        {"without-bus-peer", "No never-answering bus peer (to tell its effect from the other peers')."},
    });
    parser.process(app);
    Options options;
    options.minutes = parser.value("minutes").toDouble();
    options.warmupMinutes = qMin(parser.value("warmup").toDouble(), options.minutes / 4);
    options.seed = parser.value("seed").toUInt();
    options.quietMs = parser.value("quiet-seconds").toInt() * 1000;
    options.sim = parser.value("sim");
    if (options.sim.isEmpty())
        options.sim = TestRoot::buildDir() + "/tests/tooling/zemlosim/zemlo-sim";
    g_log.verbose = parser.isSet("verbose");

    TestRoot root;
    if (!root.isValid()) {
        fprintf(stderr, "soak: cannot lay the install tree\n");
        return 2;
    }
    // The report keeps standard output; the program's log goes to a file of
    // its own, and its reboot command is a recording stand-in.
    QTemporaryDir fakeBin;
    g_rebootCalls = fakeBin.filePath(QStringLiteral("reboot.calls"));
    {
        QFile reboot(fakeBin.filePath(QStringLiteral("reboot")));
        if (!reboot.open(QIODevice::WriteOnly)
            || reboot.write("#!/bin/sh\necho \"reboot $*\" >> '" + QFile::encodeName(g_rebootCalls) + "'\n") < 0) {
            fprintf(stderr, "soak: cannot write the reboot stand-in\n");
            return 2;
        }
        reboot.setPermissions(reboot.permissions() | QFileDevice::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(fakeBin.path()) + ':' + qgetenv("PATH"));
    g_programLog = TestRoot::buildDir() + QStringLiteral("/soak-program.log");
    fflush(stdout);
    g_report = fdopen(dup(STDOUT_FILENO), "w");
    FILE* programLog = fopen(QFile::encodeName(g_programLog).constData(), "w");
    if (!g_report || !programLog || dup2(fileno(programLog), STDOUT_FILENO) < 0) {
        fprintf(stderr, "soak: cannot open %s\n", qPrintable(g_programLog));
        return 2;
    }
    fprintf(g_report, "program log: %s\n", qPrintable(g_programLog));

    qInstallMessageHandler(logHandler);
    QSqlCipher::registerDriver();
    TableDictionary holder;
    if (!DatabaseHelper::initializeDatabase()) {
        fprintf(stderr, "soak: cannot initialise the database\n");
        return 2;
    }
    // A snapshot to the agent ten times a second.
    TableDictionary::setDictionaryValue(QStringLiteral("zemloSnapRate"), QStringLiteral("100"));

    // The hostile peers, the bus one before the program's endpoint starts.
    QProcess peers;
    peers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList peerArgs{QStringLiteral(TIDEWELL_SOAK_PEERS), "--snapshot", TidewellPaths::snapshotSocket(), "--wall",
                         QString::number(QMLWallController::kWallPort)};
    if (!parser.isSet("without-bus-peer"))
        peerArgs << "--bus";
    peers.start(QStringLiteral("/usr/bin/python3"), peerArgs);
    if (!peers.waitForStarted(5000) || !peers.waitForReadyRead(10000) || !peers.readLine().startsWith("ready")) {
        fprintf(stderr, "soak: the hostile peers did not start\n");
        return 2;
    }
    QElapsedTimer busStart;
    busStart.start();
    Event::getInstance();
    const qint64 busStartMs = busStart.elapsed();
    fprintf(g_report, "bus endpoint started in %lld ms\n", busStartMs);

    Soak soak(options, root.root(), &peers, busStartMs);
    if (!soak.start()) {
        fprintf(stderr, "soak: cannot start %s\n", qPrintable(options.sim));
        return 2;
    }
    return app.exec();
}

#include "soak.moc"
