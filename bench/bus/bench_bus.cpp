// Latency of the bus endpoint, each against a baseline measured in the same
// run on the same path:
//  - merchStatus until the pour program's stand-in prints zemloState, against
//    a plain bus round trip of the peer (ping: stdin, bus, stdout);
//  - sendSnapshot until the client has read the whole frame, against the
//    same bytes written on a bare local socket pair.
// Runs on a private session bus and install tree of its own.
#include "event.h"
#include "peerprocess.h"
#include "privatebus.h"
#include "tidewellpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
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

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

// Lines for scripts/bench: the figure in the stack "bus", its baseline under
// the same name in the stack "bus-baseline".
void report(const char* name, const std::vector<double>& measured, const std::vector<double>& baseline)
{
    const Stats m = stats(measured), b = stats(baseline);
    printf("BENCH bus.%s_median %.1f us\n", name, m.median);
    printf("BENCH bus.%s_p95 %.1f us\n", name, m.p95);
    printf("BENCH bus-baseline.%s_median %.1f us\n", name, b.median);
    printf("BENCH bus-baseline.%s_p95 %.1f us\n", name, b.p95);
}

bool readExactly(QLocalSocket& socket, int n)
{
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    while (data.size() < n && clock.elapsed() < 3000) {
        // The writer flushed synchronously: nothing else needs the event loop.
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(100);
        data += socket.read(n - data.size());
    }
    return data.size() == n;
}

QLocalSocket* acceptOne(QLocalServer& server)
{
    QElapsedTimer clock;
    clock.start();
    while (!server.hasPendingConnections() && clock.elapsed() < 3000)
        server.waitForNewConnection(10);
    return server.nextPendingConnection();
}

QString snapshotJson()
{
    QString s = QStringLiteral("{\"time\":\"2024-05-01T12:00:00\",\"state\":3,\"barrels\":[");
    for (int b = 1; b <= 4; ++b)
        s += QStringLiteral("{\"barrel\":%1,\"state\":7001,\"temp\":-3.2,\"visc\":812,\"errors\":[]},").arg(b);
    s += QStringLiteral("{}],\"totals\":{");
    for (int t = 0; t < 39; ++t)
        s += QStringLiteral("\"total_%1\":%2,").arg(t).arg(123456 + t);
    s += QStringLiteral("\"end\":0}}");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? atoi(argv[1]) : 500;

    QTemporaryDir dir(QStringLiteral("/tmp/tw-XXXXXX"));
    QDir().mkpath(dir.path() + "/dev/shm");
    qputenv("TIDEWELL_ROOT", QFile::encodeName(dir.path()));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    PeerProcess pourdeck;
    if (!pourdeck.start({"--own", "pourdeck"})) {
        fprintf(stderr, "peer did not start\n");
        return 1;
    }
    Event* event = Event::getInstance();

    // merchStatus -> zemloState at the peer, against the peer's round trip.
    std::vector<double> signal, ping;
    QElapsedTimer clock;
    for (int i = -20; i < rounds; ++i) {
        clock.start();
        pourdeck.send(QStringLiteral("ping"));
        if (pourdeck.waitFor(QStringLiteral("pong")).isNull())
            return 1;
        const double tPing = clock.nsecsElapsed() / 1000.0;
        clock.start();
        event->merchStatus(i, 1, 2, 3, 4);
        if (pourdeck.waitFor(QStringLiteral("signal zemloState")).isNull())
            return 1;
        const double tSignal = clock.nsecsElapsed() / 1000.0;
        if (i >= 0) {
            ping.push_back(tPing);
            signal.push_back(tSignal);
        }
    }

    // sendSnapshot -> whole frame at the client, against a bare socket pair.
    QLocalSocket client;
    client.connectToServer(TidewellPaths::snapshotSocket());
    if (!client.waitForConnected(3000))
        return 1;
    while (!event->udsReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QLocalServer bare;
    if (!bare.listen(dir.path() + "/bare"))
        return 1;
    QLocalSocket bareClient;
    bareClient.connectToServer(dir.path() + "/bare");
    QLocalSocket* bareServerSide = acceptOne(bare);
    if (!bareClient.waitForConnected(3000) || !bareServerSide)
        return 1;

    const QString json = snapshotJson();
    const QByteArray text = json.toUtf8();
    const QByteArray frame = QByteArray::number(text.size()) + '\0' + text + '\0';
    std::vector<double> snapshot, raw;
    for (int i = -20; i < rounds; ++i) {
        clock.start();
        bareServerSide->write(frame);
        bareServerSide->flush();
        if (!readExactly(bareClient, frame.size()))
            return 1;
        const double tRaw = clock.nsecsElapsed() / 1000.0;
        clock.start();
        event->sendSnapshot(json);
        if (!readExactly(client, frame.size()))
            return 1;
        const double tSnap = clock.nsecsElapsed() / 1000.0;
        if (i >= 0) {
            raw.push_back(tRaw);
            snapshot.push_back(tSnap);
        }
    }

    printf("bus endpoint latency, %d rounds, snapshot frame %d bytes\n", rounds, int(frame.size()));
    printf("BASELINE bus-baseline bus\n");
    report("merchStatus_to_zemloState", signal, ping);
    report("sendSnapshot_to_client", snapshot, raw);
    return 0;
}
