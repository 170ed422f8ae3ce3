// Network Test of the IoT page and the wall coordinator's datagrams, on
// loopback only.
#include "databasehelper.h"
#include "httpstub.h"
#include "qmlnetinfocontroller.h"
#include "qmlwallcontroller.h"
#include "qsqlcipherdriver.h"
#include "tabledictionary.h"
#include "testroot.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// The third value handed to setTimings below, and the base of the silent runs' goal, which allows
// this time-out plus 100 ms.
const int kTimeOutMs = 3000;

// Sorts a copy and takes the upper middle value: for the 20 samples below it returns index 10, the
// 11th smallest; an empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The seven tests as the page runs them, one after the other.
double networkTest(QMLNetInfoController& c, const HttpStub& http, const QString& slowPath)
{
    auto url = [&](const char* path) { return http.url(QString::fromLatin1(path)); };
    QElapsedTimer t;
    t.start();
    // With a slowPath, only the first of the seven tests goes to it and the other six stay on /ok,
    // so one stalled test weighs on the whole time.
    c.testURLConnect(slowPath.isEmpty() ? url("/ok") : http.url(slowPath));
    c.testURLConnect(url("/ok"));
    c.testDNS(QStringLiteral("localhost"));
    // The MQTT test is aimed at the HTTP stub's own port, the one listener set up on loopback
    // here.
    c.testMQTT(QStringLiteral("127.0.0.1"), http.port());
    c.testURLConnect(url("/ok"));
    c.testURLConnect(url("/ok"));
    // Depends on main having set netTestDmsHost to the stub and given the stub a /healthCheck
    // reply before any run.
    c.testDMSStatusPage();
    return t.nsecsElapsed() / 1e6;
}

// Seven plain TCP connects to the same server.
double plainConnects(const HttpStub& http)
{
    QElapsedTimer t;
    t.start();
    // Each socket waits at most 5 s for the handshake and is aborted at once, so only connecting
    // is timed, with no request sent.
    for (int i = 0; i < 7; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, http.port());
        s.waitForConnected(5000);
        s.abort();
    }
    return t.nsecsElapsed() / 1e6;
}

// Port 0 lets the system pick a free port; the probe socket closes on return, leaving the port for
// the wall coordinator to bind.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}
} // namespace

int main(int argc, char** argv)
{
    // Set before QGuiApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSqlCipher::registerDriver();
    TestRoot root;
    if (!root.isValid())
        return 1;
    DatabaseHelper db;
    if (!DatabaseHelper::initializeDatabase())
        return 1;
    // Runs before the controller is constructed.
    QMLNetInfoController::setTimings(1000, 180000, kTimeOutMs);
    // Drops every message from here on; messages from setup above still show.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    HttpStub http;
    if (!http.listen())
        return 1;
    http.set("/ok", {200, "hello", 0, false});
    http.set("/healthCheck", {200, R"({"status":"ok","message":"site is up"})", 0, false});
    // The path the three silent runs pass as slowPath.
    http.set("/silent", {200, "", 0, true});
    TableDictionary::setDictionaryValue(QStringLiteral("netTestDmsHost"),
                                        QStringLiteral("127.0.0.1:%1").arg(http.port()));

    QMLNetInfoController c;
    // Not recorded, so first-use costs stay out of the medians.
    networkTest(c, http, QString()); // warm-up
    std::vector<double> page, plain;
    // The page's test and its baseline alternate within each pass, so both meet the same moments
    // of the host.
    for (int i = 0; i < 20; ++i) {
        page.push_back(networkTest(c, http, QString()));
        plain.push_back(plainConnects(http));
    }
    std::vector<double> silent;
    for (int i = 0; i < 3; ++i)
        silent.push_back(networkTest(c, http, QStringLiteral("/silent")));
    std::printf("BASELINE plain netinfo\n");
    std::printf("BENCH plain.networktest_7 %.3f ms n=20\n", median(plain));
    std::printf("BENCH netinfo.networktest_7 %.3f ms n=20 goal value <= 100 ms\n", median(page));
    std::printf("BENCH netinfo.networktest_silent %.3f ms n=3 goal value <= %d ms (the time-out + 100 ms)\n",
                median(silent), kTimeOutMs + 100);

    // The wall on loopback: the coordinator listens on one port and sends
    // to another, where a bare socket reads.
    const quint16 listenPort = freeUdpPort();
    // setEndpoints is called before the controller is constructed; the coordinator sends to this
    // socket's port.
    QUdpSocket sink;
    sink.bind(QHostAddress(QHostAddress::LocalHost), 0);
    QMLWallController::setEndpoints(QHostAddress(QHostAddress::LocalHost), listenPort,
                                    QHostAddress(QHostAddress::LocalHost), sink.localPort());
    QMLWallController wall;
    std::vector<double> command, bare, reply, bareReply;
    const QByteArray datagram("wall-start-video");
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        wall.broadcastStartVideo();
        command.push_back(t.nsecsElapsed() / 1e6);
        QUdpSocket sender;
        t.restart();
        // The baseline sends five datagrams of the same text, waiting for each to be written.
        for (int k = 0; k < 5; ++k) {
            sender.writeDatagram(datagram, QHostAddress::LocalHost, sink.localPort());
            sender.waitForBytesWritten(2000);
        }
        bare.push_back(t.nsecsElapsed() / 1e6);
        // Draining the sink keeps datagrams from piling up across the 50 passes.
        while (sink.hasPendingDatagrams())
            sink.receiveDatagram();
    }
    QUdpSocket peer;
    QSignalSpy changed(&wall, &QMLWallController::devicesChanged);
    QUdpSocket echo;
    echo.bind(QHostAddress(QHostAddress::LocalHost), 0);
    for (int i = 0; i < 50; ++i) {
        // Cleared before each pass, and the address's last octet changes with i, so every datagram
        // reports a fresh device.
        wall.clearWalls();
        changed.clear();
        QElapsedTimer t;
        t.start();
        peer.writeDatagram(QByteArray("wall-my-ipaddress;10.1.1.") + QByteArray::number(i), QHostAddress::LocalHost,
                           listenPort);
        // A missing signal is not an error: the sample then holds about 5000 ms.
        changed.wait(5000);
        reply.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        peer.writeDatagram(QByteArray("wall-my-ipaddress;10.1.1.1"), QHostAddress::LocalHost, echo.localPort());
        QSignalSpy ready(&echo, &QUdpSocket::readyRead);
        // The datagram may already be queued before the spy exists; waiting only when none is
        // pending keeps a missed readyRead from costing 5 s.
        if (!echo.hasPendingDatagrams())
            ready.wait(5000);
        bareReply.push_back(t.nsecsElapsed() / 1e6);
        while (echo.hasPendingDatagrams())
            echo.receiveDatagram();
    }
    std::printf("BASELINE bareudp wall\n");
    std::printf("BENCH bareudp.command_5_datagrams %.3f ms n=50\n", median(bare));
    std::printf("BENCH wall.command_5_datagrams %.3f ms n=50 goal value <= 5 ms\n", median(command));
    std::printf("BENCH bareudp.scan_reply_to_devicesChanged %.3f ms n=50\n", median(bareReply));
    std::printf("BENCH wall.scan_reply_to_devicesChanged %.3f ms n=50 goal value <= 50 ms\n", median(reply));
    return 0;
}
