// Controller API benchmarks, each against a baseline of the same run:
//  - a barrel state changed at the simulated board until the pour program's
//    stand-in prints zemloState, and until the snapshot client has the
//    document with the new state; baseline: the worker's state-poll
//    interval seen at the board (the time a change waits to be read);
//  - zemloNotify on an unchanged state result, against building that
//    result record; on a changed one (log row, snapshot, publication),
//    against one extended-log row written directly.
// Runs on a private session bus and install tree of its own.
#include "controlfixture.h"
#include "event.h"
#include "peerprocess.h"
#include "privatebus.h"
#include "sysmsgsenums.h"
#include "systemmessagesext.h"
#include "zemlocontrol.h"
#include "zemloeventpublisher.h"
#include "zsimulator.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Stats
{
    double median;
    double p95;
};

// Sorts its own copy of the samples. An empty vector gives zeros. Otherwise the median is element
// size/2 and p95 is element size*95/100, capped at the last element. For 20 samples that is v[10]
// and v[19].
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {0, 0};
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

// Prints four table lines. The measured figure goes under the stack "control" and its baseline
// under "control-baseline", both with the same name and the caller's unit.
void report(const char* name, const char* unit, const std::vector<double>& measured,
            const std::vector<double>& baseline)
{
    const Stats m = stats(measured), b = stats(baseline);
    printf("BENCH control.%s_median %.1f %s\n", name, m.median, unit);
    printf("BENCH control.%s_p95 %.1f %s\n", name, m.p95, unit);
    printf("BENCH control-baseline.%s_median %.1f %s\n", name, b.median, unit);
    printf("BENCH control-baseline.%s_p95 %.1f %s\n", name, b.p95, unit);
}

// Checks done before checking the clock, so a condition already true returns true at once. Between
// checks, events run in slices of up to 5 ms. It gives up once more than timeoutMs has passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A successful ZCE_GET_STATE result with bConnected false. Only barrel2 varies, so two calls with
// the same argument give results with the same content.
SHARED_ZEMLO_MESSAGE stateResult(int barrel2)
{
    SHARED_ZEMLO_MESSAGE m = ZEMLO_MESSAGE_STRUCT::create(ZCE_GET_STATE);
    m->bSuccess = true;
    m->bConnected = false;
    m->spState.reset(new ZEMLO_STATE_CLASS{8, {1, barrel2, 1, 1}});
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QGuiApplication app(argc, argv);
    // By default: 20 timed board changes, and 2000 results for the unchanged case (a tenth of that
    // for the changed case).
    const int rounds = argc > 1 ? atoi(argv[1]) : 20;
    const int notifyRounds = argc > 2 ? atoi(argv[2]) : 2000;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    ControlDb db;
    if (!db.setUp({{"zemloSnapRate", "0"}})) {
        fprintf(stderr, "no database\n");
        return 1;
    }
    QTemporaryDir simDir(QStringLiteral("/tmp/twsim-XXXXXX"));
    zsim::Options options;
    options.dir = simDir.path().toStdString();
    zsim::Simulator sim(options);
    std::string error;
    if (!sim.start(&error)) {
        fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    // The simulator's UI and Merch port paths, joined by a colon, are set before the peer and
    // either controller is created.
    qputenv("TIDEWELL_EXTRA_SERIAL_PORTS", QStringLiteral("%1:%2")
                                              .arg(QString::fromStdString(sim.path(zsim::PortId::Ui)),
                                                   QString::fromStdString(sim.path(zsim::PortId::Merch)))
                                              .toLocal8Bit());
    PeerProcess pourdeck;
    if (!pourdeck.start({"--own", "pourdeck"})) {
        fprintf(stderr, "peer did not start\n");
        return 1;
    }
    // The returned instance is not kept; it exists before the controller is built.
    Event::getInstance();
    ZemloEventPublisher publisher;
    SnapshotClient client;

    // --- latency from the board ---------------------------------------------
    std::vector<double> toPeer, toSnapshot, pollInterval;
    {
        auto control = std::make_unique<ZemloControl>(&publisher);
        // Up to 60 s for the controller to connect and report a non-empty state.
        if (!waitUntil([&] { return control->isConnected() && !control->getState().isEmpty(); }, 60000)) {
            fprintf(stderr, "the controller did not connect\n");
            return 1;
        }
        if (!client.connect())
            return 1;
        // Parallel tables indexed by k: the simulator command word, the b2_state value expected in
        // the snapshot document, and field 4 of the peer's zemloState line.
        const char* states[] = {"spin", "brix"};
        const char* stateIds[] = {"7322", "7354"};
        const char* codes[] = {" 2 ", " 11 "};
        // The journal is emptied here, so the poll intervals below cover only the rounds that
        // follow.
        sim.clearJournal();
        // Rounds -2 and -1 are warm-up and not kept. k = (i+2)%2 alternates 0, 1, 0, …, so every
        // round changes barrel 2 from its previous state.
        for (int i = -2; i < rounds; ++i) {
            const int k = (i + 2) % 2;
            QTest::qWait(300);
            // Peer lines and snapshot documents from earlier rounds are discarded, so only replies
            // to this round's command are timed.
            pourdeck.clear();
            client.drain();
            QElapsedTimer clock;
            clock.start();
            sim.command(std::string("barrel 2 ") + states[k]);
            double tPeer = -1, tSnap = -1;
            const bool ok = waitUntil(
                [&] {
                    // A line counts when it splits into exactly 7 space-separated fields, field 1
                    // is zemloState and field 4 is the trimmed code. Only the first match is
                    // stamped, in ms.
                    for (const QString& l : pourdeck.pending()) {
                        const QStringList f = l.split(' ');
                        if (tPeer < 0 && f.size() == 7 && f.at(1) == "zemloState"
                            && f.at(4) == QString(codes[k]).trimmed())
                            tPeer = clock.nsecsElapsed() / 1e6;
                    }
                    const QJsonObject doc = client.nextDocument(0);
                    if (tSnap < 0 && doc.value("b2_state").toString() == QLatin1String(stateIds[k]))
                        tSnap = clock.nsecsElapsed() / 1e6;
                    return tPeer >= 0 && tSnap >= 0;
                },
                10000);
            // A figure that never arrived is still -1 in the message.
            if (!ok) {
                fprintf(stderr, "round %d: no publication (%.1f) or snapshot (%.1f)\n", i, tPeer, tSnap);
                return 1;
            }
            if (i >= 0) {
                toPeer.push_back(tPeer);
                toSnapshot.push_back(tSnap);
            }
        }
        // The state polls seen at the board (command code 0x0F).
        std::vector<double> times;
        // Differences between the timestamps of successive state polls, converted to ms, form the
        // baseline of both board figures.
        for (const zsim::Request& r : sim.journal()) {
            if (!r.payload.empty() && r.payload[0] == 0x0F)
                times.push_back(std::chrono::duration<double, std::milli>(r.first.time_since_epoch()).count());
        }
        for (size_t i = 1; i < times.size(); ++i)
            pollInterval.push_back(times[i] - times[i - 1]);
    }

    // --- cost of one result ---------------------------------------------------
    std::vector<double> unchanged, build, changed, logRow;
    {
        // The board is stopped before this controller exists, and a 2 s wait follows the stop
        // signal.
        sim.stop();
        auto control = std::make_unique<ZemloControl>(&publisher);
        emit control->zemloStop();
        QTest::qWait(2000);
        SystemMessagesExt directLog;
        // Primes the controller with barrel2 = 1, so every result in the next loop repeats the
        // last state.
        control->zemloNotify(stateResult(1));
        QElapsedTimer clock;
        for (int i = 0; i < notifyRounds; ++i) {
            clock.start();
            SHARED_ZEMLO_MESSAGE same = stateResult(1);
            // Build and unchanged times stay in raw nanoseconds, matching the "ns" unit used when
            // reporting them.
            build.push_back(double(clock.nsecsElapsed()));
            clock.start();
            control->zemloNotify(same);
            unchanged.push_back(double(clock.nsecsElapsed()));
        }
        for (int i = 0; i < notifyRounds / 10; ++i) {
            // i = 0 gives 2, i = 1 gives 1, and so on, so each result differs from the one before,
            // starting with the primed 1.
            SHARED_ZEMLO_MESSAGE next = stateResult(i % 2 ? 1 : 2);
            clock.start();
            control->zemloNotify(next);
            // Changed and log-row times are divided by 1000, giving microseconds.
            changed.push_back(clock.nsecsElapsed() / 1000.0);
            clock.start();
            directLog.logEvent(SysMsgsEnums::SM_MOD_ZEMLO_SYSTEM, SysMsgsEnums::SM_SEV_INFO,
                               SysMsgsEnums::SM_ID_ZEMLO_BRL_SPIN, 2, QString());
            logRow.push_back(clock.nsecsElapsed() / 1000.0);
            // Snapshot output from the change is drained outside the timed region.
            client.drain();
        }
    }

    printf("controller API, %d state changes at the board, %d results fed\n", rounds, notifyRounds);
    printf("BASELINE control-baseline control\n");
    report("board_change_to_zemloState", "ms", toPeer, pollInterval);
    report("board_change_to_snapshot", "ms", toSnapshot, pollInterval);
    report("zemloNotify_unchanged", "ns", unchanged, build);
    report("zemloNotify_changed", "us", changed, logRow);
    return 0;
}
