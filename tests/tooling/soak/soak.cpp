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
// One line a minute, a report at the end; exit 0 when the goals hold:
// heap growth under 1 MB, never more requests waiting in the worker's queues
// than one of each kind of work (8), every page request completed.

#include "databasehelper.h"
#include "event.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "zemlocontrol.h"
#include "zemloeventpublisher.h"
#include "zemlothread.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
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

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator statistics (GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

// Kinds of work that may wait in the worker's queues at once (see the report).
constexpr int kQueueBound = 8;

// Bytes the program holds on the heap right now.
qint64 liveHeap()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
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

void logHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    {
        QMutexLocker locker(&g_logLock);
        ++g_log.lines;
        ++g_log.perText[text];
    }
    if (g_log.verbose || type >= QtCriticalMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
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
    Soak(const Options& options, const QString& root)
        : m_opt(options)
        , m_rand(options.seed)
        , m_simDir(root + QStringLiteral("/sim"))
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

        m_clock.start();
        m_minute.setInterval(60000);
        connect(&m_minute, &QTimer::timeout, this, &Soak::sample);
        m_minute.start();
        m_tick.setInterval(250);
        connect(&m_tick, &QTimer::timeout, this, &Soak::tick);
        m_tick.start();
        m_chaos.setSingleShot(true);
        connect(&m_chaos, &QTimer::timeout, this, &Soak::chaos);

        printf("minute  heap_kB  sqlite_kB  rss_kB  queue_peak  requests ok failed lost  "
               "max_ms  disconnects  log_lines\n");
        fflush(stdout);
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

private:
    struct Heap
    {
        qint64 heap = 0;
        qint64 sqlite = 0;
        qint64 minute = 0;
        int logLines = 0; // since the previous reading
    };

    Heap snapshot()
    {
        const int lines = foldLog();
        return {liveHeap(), qint64(sqlite3_memory_used()), m_clock.elapsed() / 60000, lines};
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
                                                  "foreign-destination", "silence"};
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
            simCommand(QStringLiteral("fault merch %1 %2").arg(merchFaults[pick(6)]).arg(1 + pick(3)));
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
        printf("%6lld  %7lld  %9lld  %6lld  %10d  %8d %3d %6d %4d  %6lld  %11d  %9d\n", h.minute, h.heap / 1024,
               h.sqlite / 1024, residentKb(), m_queuePeak, m_requests, m_ok, m_failed, m_lost, m_maxRequestMs,
               m_disconnects, h.logLines);
        fflush(stdout);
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
        printf("\nsoak report (seed %u)\n", m_opt.seed);
        printf("  run                %.1f min, warm-up %.1f min, %d board/line changes, %d unplugs, %d disconnects\n",
               m_clock.elapsed() / 60000.0, m_opt.warmupMinutes, m_simCommands, m_unplugs, m_disconnects);
        printf("  live heap          start %lld kB, after warm-up %lld kB (min %lld), end %lld kB (min %lld), "
               "peak %lld kB\n",
               m_start.heap / 1024, m_baseline.heap / 1024, m_baseline.minute, end.heap / 1024, end.minute,
               m_heapMax / 1024);
        printf("  heap growth        %+lld bytes, of which SQLite %+lld bytes   goal < 1048576   %s\n", growth,
               sqliteGrowth, memoryOk ? "ok" : "MISSED");
        printf("  queue peak         %d requests   goal <= %d   %s\n", m_queuePeak, kQueueBound, queueOk ? "ok" : "MISSED");
        printf("  page requests      %d sent, %d ok, %d failed, %d not completed, %d unexpected completions, "
               "longest %lld ms   %s\n",
               m_requests, m_ok, m_failed, m_lost, m_unexpected, m_maxRequestMs, requestsOk ? "ok" : "MISSED");
        QStringList byName;
        for (auto it = m_byName.cbegin(); it != m_byName.cend(); ++it)
            byName << QStringLiteral("%1 %2/%3").arg(it.key()).arg(it.value().first).arg(it.value().second);
        byName.sort();
        printf("  ok/failed          %s\n", qPrintable(byName.join(QStringLiteral(", "))));
        printf("  log                at most %d lines between readings; most repeats of one line between "
               "readings %d: %s\n",
               g_log.maxLines, g_log.maxRepeats, qPrintable(g_log.mostRepeated));
        fflush(stdout);
        if (!m_recovered)
            printf("  recovery           the link was not connected and quiet within %d s   MISSED\n",
                   kRecoveryLimitMs / 1000);
        m_exitCode = memoryOk && queueOk && requestsOk && m_recovered ? 0 : 1;

        m_tick.stop();
        m_minute.stop();
        m_control.reset();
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
    QCoreApplication app(argc, argv);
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
    qInstallMessageHandler(logHandler);
    QSqlCipher::registerDriver();
    TableDictionary holder;
    if (!DatabaseHelper::initializeDatabase()) {
        fprintf(stderr, "soak: cannot initialise the database\n");
        return 2;
    }
    Event::getInstance();

    Soak soak(options, root.root());
    if (!soak.start()) {
        fprintf(stderr, "soak: cannot start %s\n", qPrintable(options.sim));
        return 2;
    }
    return app.exec();
}

#include "soak.moc"
