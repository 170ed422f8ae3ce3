// Figures of the pour program, each with a baseline measured in the same run:
// - EventSignaler::startPour, called as a page calls it, until the hardware
//   manager's stand-in prints the uiMFVPour call, against the same call sent
//   straight on the bus from this thread;
// - a burst of 200 starts and stops on both boards until the worker is idle,
//   against 200 blocking uiMFVPour calls made one after the other (what the
//   worker would do without the queue's coalescing); the calls the burst
//   sent are printed too;
// - zemloState from the service program's stand-in until the pour page has
//   drawn the changed card, against the same signal until the bus endpoint
//   relays it (the bus part alone);
// - the resident memory of the Pourdeck program after 60 s idle on the pour
//   page, against its memory 5 s after its start.
// Runs on a private session bus and install tree of its own.
#include "peerprocess.h"
#include "pourapplication.h"
#include "pourevent.h"
#include "poureventsignaler.h"
#include "pourpage.h"
#include "pourqueue.h"
#include "pourtest.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "testroot.h"
#include "valvekeep.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QQuickItem>
#include <QThread>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double p95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

void report(const char* stack, const char* name, double value, const char* unit)
{
    std::printf("BENCH %s.%s %.1f %s\n", stack, name, value, unit);
    std::fflush(stdout);
}

void reportLatency(const char* name, const std::vector<double>& measured, const std::vector<double>& baseline)
{
    report("pourdeck", (QByteArray(name) + "_median").constData(), median(measured), "us");
    report("pourdeck", (QByteArray(name) + "_p95").constData(), p95(measured), "us");
    report("pourdeck-baseline", (QByteArray(name) + "_median").constData(), median(baseline), "us");
    report("pourdeck-baseline", (QByteArray(name) + "_p95").constData(), p95(baseline), "us");
}

void sendPour(uint time, uint valves, uint num, bool wait)
{
    QDBusMessage m = QDBusMessage::createMethodCall("org.tidewell.valvekeep", "/", "org.tidewell.valvekeep",
                                                    "uiMFVPour");
    m.setArguments({time, valves, num});
    if (wait)
        QDBusConnection::sessionBus().call(m, QDBus::Block);
    else
        QDBusConnection::sessionBus().send(m);
}

// Waits until every slot run queued for the worker has had its turn.
void drainWorker(QObject* worker)
{
    QMetaObject::invokeMethod(worker, [] {}, Qt::BlockingQueuedConnection);
}

bool pipeline(int rounds)
{
    PeerProcess valvekeep;
    if (!valvekeep.start({"--own", "valvekeep"}))
        return false;
    QThread thread;
    auto* worker = new Valvekeep;
    worker->moveToThread(&thread);
    thread.start();
    EventSignaler* signaler = EventSignaler::createInstance();

    std::vector<double> viaPipeline, direct;
    QElapsedTimer clock;
    for (int i = -20; i < rounds; ++i) {
        clock.start();
        sendPour(130, 5, 0, false);
        if (valvekeep.waitFor("call uiMFVPour").isNull())
            return false;
        const double tDirect = clock.nsecsElapsed() / 1000.0;
        drainWorker(worker);
        clock.start();
        signaler->startPour(5, 1);
        if (valvekeep.waitFor("call uiMFVPour").isNull())
            return false;
        const double tPipeline = clock.nsecsElapsed() / 1000.0;
        drainWorker(worker);
        if (i >= 0) {
            direct.push_back(tDirect);
            viaPipeline.push_back(tPipeline);
        }
    }
    reportLatency("startPour_to_uiMFVPour", viaPipeline, direct);

    // A burst of starts and stops on both boards.
    const int burst = 200;
    valvekeep.sync();
    valvekeep.clear();
    clock.start();
    for (int i = 0; i < burst / 4; ++i) {
        signaler->startPour(uint(1) << (i % 8), 0);
        signaler->startPour(uint(1) << (i % 8), 1);
        signaler->stopPour(0);
        signaler->stopPour(1);
    }
    while (PourQueue::getInstance()->count() > 0)
        QThread::usleep(100);
    drainWorker(worker);
    const double tBurst = clock.nsecsElapsed() / 1e6;
    int calls = 0;
    valvekeep.send("ping");
    for (QString line; !(line = valvekeep.waitFor(QString())).isNull() && line != "pong";)
        calls += line.startsWith("call uiMFVPour") ? 1 : 0;

    clock.start();
    for (int i = 0; i < burst; ++i)
        sendPour(130, 1, uint(i % 2), true);
    const double tSequential = clock.nsecsElapsed() / 1e6;
    report("pourdeck", "burst200_drain", tBurst, "ms");
    report("pourdeck-baseline", "burst200_drain", tSequential, "ms");
    report("pourdeck", "burst200_calls_sent", calls, "calls");

    thread.quit();
    thread.wait();
    delete worker;
    return true;
}

bool page(int rounds)
{
    PeerProcess wrenchdeck;
    if (!wrenchdeck.start({"--own", "wrenchdeck"})) {
        std::fprintf(stderr, "no peer\n");
        return false;
    }
    if (!PourTest::prepareDatabase("zemlo")
        || !PourTest::setBrands({{PourTest::brandPicture("frost_cola"), "1"},
                                 {PourTest::brandPicture("citrus_chill"), "2"},
                                 {PourTest::brandPicture("berry_blast"), "3"},
                                 {PourTest::brandPicture("blue_wave"), "4"}})) {
        std::fprintf(stderr, "no database\n");
        return false;
    }
    // Connected before the page's own handler, so it sees the relay first.
    Event* event = Event::instance();
    QElapsedTimer clock;
    int relayed = 0;
    double relayUs = 0;
    QObject::connect(event, &Event::qmlZemloState, [&] {
        ++relayed;
        relayUs = clock.nsecsElapsed() / 1000.0;
    });
    PourTest::PourPage pourPage;
    if (!pourPage.loaded()) {
        std::fprintf(stderr, "page not loaded\n");
        return false;
    }
    QQuickItem* card = pourPage.card(1);

    auto waitUntil = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        }
        return true;
    };

    std::vector<double> toCard, toRelay;
    int swapped = 0;
    QObject::connect(pourPage.viewer.get(), &QQuickWindow::frameSwapped, [&] { ++swapped; });
    // Alternate two barrel states, so every round changes the card.
    const char* states[] = {"emit zemloState 8 1 1 1 1", "emit zemloState 8 268 1 1 1"};
    wrenchdeck.send(states[1]);
    if (!waitUntil([&] { return !card->property("merchBarrelStatus").toString().isEmpty(); })) {
        std::fprintf(stderr, "no first state\n");
        return false;
    }
    for (int i = -20; i < rounds; ++i) {
        const char* command = states[(i + 20) % 2];
        const QString before = card->property("merchBarrelStatus").toString();

        // The bus part: until the endpoint relays the signal.
        const int r0 = relayed;
        clock.start();
        wrenchdeck.send(command);
        if (!waitUntil([&] { return relayed > r0; })) {
            std::fprintf(stderr, "no relay\n");
            return false;
        }
        const double tRelay = relayUs;
        // Back to the other state without timing it.
        wrenchdeck.send(states[(i + 21) % 2]);
        if (!waitUntil([&] { return card->property("merchBarrelStatus").toString() == before; })) {
            std::fprintf(stderr, "no change back\n");
            return false;
        }
        QCoreApplication::processEvents();

        // The whole way: until a frame with the changed card is on screen.
        clock.start();
        wrenchdeck.send(command);
        if (!waitUntil([&] { return card->property("merchBarrelStatus").toString() != before; })) {
            std::fprintf(stderr, "card unchanged\n");
            return false;
        }
        const int s0 = swapped;
        if (!waitUntil([&] { return swapped > s0; })) {
            std::fprintf(stderr, "no frame\n");
            return false;
        }
        const double tCard = clock.nsecsElapsed() / 1000.0;
        if (i >= 0) {
            toRelay.push_back(tRelay);
            toCard.push_back(tCard);
        }
    }
    reportLatency("zemloState_to_card_drawn", toCard, toRelay);
    return true;
}

long residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

bool memory(const QString& root)
{
    QProcess pourdeck;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TIDEWELL_ROOT", root);
    env.insert("TIDEWELL_NO_RT", "1");
    pourdeck.setProcessEnvironment(env);
    pourdeck.setStandardOutputFile(QProcess::nullDevice());
    pourdeck.setStandardErrorFile(QProcess::nullDevice());
    pourdeck.start(TestRoot::buildDir() + "/pourdeck/Pourdeck");
    if (!pourdeck.waitForStarted())
        return false;
    QThread::sleep(5);
    const long atStart = residentKb(pourdeck.processId());
    QThread::sleep(55);
    const long idle = residentKb(pourdeck.processId());
    pourdeck.kill();
    pourdeck.waitForFinished();
    if (atStart <= 0 || idle <= 0)
        return false;
    report("pourdeck", "rss_after_idle", idle / 1024.0, "MiB");
    report("pourdeck-baseline", "rss_after_idle", atStart / 1024.0, "MiB");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QSqlCipher::registerDriver();
    TestRoot root;
    if (!root.isValid())
        return 1;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Application app(argc, argv);
    Q_INIT_RESOURCE(pourdeck);
    PourTest::registerPourTypes();
    const int rounds = argc > 1 ? atoi(argv[1]) : 200;

    std::printf("pour program, %d rounds\n", rounds);
    std::printf("BASELINE pourdeck-baseline pourdeck\n");
    if (!pipeline(rounds)) {
        std::fprintf(stderr, "pipeline benchmark failed\n");
        return 1;
    }
    if (!page(rounds)) {
        std::fprintf(stderr, "page benchmark failed\n");
        return 1;
    }
    if (!memory(root.root())) {
        std::fprintf(stderr, "memory benchmark failed\n");
        return 1;
    }
    return 0;
}
