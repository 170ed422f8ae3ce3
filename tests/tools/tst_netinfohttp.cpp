// The reachability tests of the network information controller against
// peers on 127.0.0.1: scripted HTTP answers, a server that accepts and never
// answers (the transfer time-out), a self-signed HTTPS server, a closed port
// and a listener that never accepts (the 5000 ms connect limit). Also the
// interface table's layout as a function of its rows.
#include "databasehelper.h"
#include "httpstub.h"
#include "peakmemory.h"
#include "programlog.h"
#include "qmlnetinfocontroller.h"
#include "qsqlcipherdriver.h"
#include "tabledictionary.h"
#include "testroot.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Rows are keyed by interface name, so the QMap hands them out sorted with uppercase before
// lowercase. This is why "eth0" precedes "lo" and "Z" precedes "wlp3s0-long" in the expected
// tables.
QMap<QString, INTFC_MAC_IP_STRUCT> rowsOf(const QList<QStringList>& list)
{
    QMap<QString, INTFC_MAC_IP_STRUCT> rows;
    for (const QStringList& r : list)
        rows.insert(r.at(0), INTFC_MAC_IP_STRUCT{r.at(0), r.at(1), r.at(2)});
    return rows;
}

// The kernel picks a port for port 0, and the probe is destroyed on return. The port is therefore
// normally closed again, which mqttRefusedAtOnce relies on.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

class TestNetInfoHttp : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<DatabaseHelper> m_db;
    HttpStub m_http;

private slots:
    void initTestCase()
    {
        QSqlCipher::registerDriver();
        QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
        m_root = std::make_unique<TestRoot>();
        QVERIFY(m_root->isValid());
        m_db = std::make_unique<DatabaseHelper>();
        QVERIFY(DatabaseHelper::initializeDatabase());
        QVERIFY(TableDictionary::initializeTable());
        // The stub serves every scripted path for the whole run. Tests change only the script of a
        // path, and request counts build up across tests.
        QVERIFY(m_http.listen());
        // Short enough for the silent server, long enough for a loaded machine.
        QMLNetInfoController::setTimings(1000, 180000, 3000);
    }

    // The vendor's own services are installation settings, shipped as
    // reserved names; the look-up asks whether there is internet at all, so
    // it names a public site (never looked up by a test).
    void endpointSettingsDefaults()
    {
        // Each of these service settings must fall under the reserved .invalid domain, so no
        // default can reach a real host.
        for (const char* key : {"netTestCdnUrl", "netTestCmsUrl", "netTestIotHost", "netTestOta1Url",
                                "netTestOta2Url", "netTestDmsHost"}) {
            const QString value = TableDictionary::getDictionaryValue(QString::fromLatin1(key));
            QVERIFY2(value.contains(QLatin1String(".invalid")), key);
        }
        const QString dns = TableDictionary::getDictionaryValue(QStringLiteral("netTestDnsHost"));
        // A host round-trips through QUrl unchanged only when it is a bare host name: no scheme,
        // port or path. The checks below also require at least one dot and no reserved suffix.
        QCOMPARE(QUrl(QStringLiteral("http://") + dns).host(), dns);
        QVERIFY2(dns.count(QLatin1Char('.')) >= 1, qPrintable(dns));
        for (const char* reserved : {".invalid", ".test", ".example", ".localhost", ".local"})
            QVERIFY2(!dns.endsWith(QLatin1String(reserved)), qPrintable(dns));
        QCOMPARE(TableDictionary::getDictionaryValue(QStringLiteral("netTestIotPort")), QStringLiteral("8883"));
    }

    void tableLayout_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("text");
        // With no rows, the name column is still padded to 9, but "MAC Address" gets no gap before
        // the next header.
        QTest::newRow("no interfaces") << QList<QStringList>{} << QStringLiteral("Intfc    MAC AddressIP Address\n");
        // The name column is the longer of 9 and the longest name plus 4 ("wlp3s0-long" is 11,
        // giving 15). The MAC column is 17 + 4 = 21 when rows have MACs. The last column is never
        // padded, so an empty IP leaves trailing spaces after the MAC.
        QTest::newRow("short names, name column at least 9")
            << QList<QStringList>{{"lo", "00:00:00:00:00:00", "127.0.0.1"}, {"eth0", "02:0a:0b:00:01:ff", "198.51.100.1"}}
            << QStringLiteral("Intfc    MAC Address          IP Address\n"
                              "eth0     02:0a:0b:00:01:ff    198.51.100.1\n"
                              "lo       00:00:00:00:00:00    127.0.0.1\n");
        QTest::newRow("long name, empty MAC and empty IP")
            << QList<QStringList>{{"wlp3s0-long", "", "10.0.0.2"}, {"Z", "aa:bb:cc:dd:ee:ff", ""}}
            << QStringLiteral("Intfc          MAC Address          IP Address\n"
                              "Z              aa:bb:cc:dd:ee:ff    \n"
                              "wlp3s0-long                         10.0.0.2\n");
    }
    void tableLayout()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, text);
        QCOMPARE(QMLNetInfoController::formatNetInfo(rowsOf(rows)), text);
    }

    void urlConnect_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answer");
        // 200, 400 and 404 count as reachable, while 403 and 500 do not. A body containing "does
        // not exist" turns even a 200 or a 404 into false.
        QTest::newRow("200") << 200 << QByteArray("hello") << true;
        QTest::newRow("404") << 404 << QByteArray("not here") << true;
        QTest::newRow("400") << 400 << QByteArray("bad") << true;
        QTest::newRow("500") << 500 << QByteArray("oops") << false;
        QTest::newRow("403") << 403 << QByteArray("no") << false;
        QTest::newRow("200 does not exist") << 200 << QByteArray("bucket does not exist") << false;
        QTest::newRow("404 does not exist") << 404 << QByteArray("key does not exist") << false;
        // The marker placed after a zero byte is not found, so the body search stops at the first
        // zero byte.
        QTest::newRow("marker after a zero byte") << 200 << QByteArray("ok\0does not exist", 20) << true;
    }
    void urlConnect()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, answer);
        // The percent-encoded data tag gives each row its own path. This keeps request counts from
        // mixing between rows.
        const QByteArray path = "/c/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
        m_http.set(path, {status, body, 20, false});
        QMLNetInfoController c;
        QCOMPARE(c.testURLConnect(m_http.url(QString::fromLatin1(path))), answer);
        // Exactly one request shows that the test does not retry.
        QCOMPARE(m_http.requests(path), 1);
    }

    // Each URL and status-page test writes one line with the reply's error
    // into the program's log file.
    void eachTestLogsItsReply()
    {
        m_http.set("/logged/ok", {200, "hello", 0, false});
        m_http.set("/logged/missing", {404, "not here", 0, false});
        m_http.set("/logged/failed", {500, "oops", 0, false});
        m_http.set("/healthCheck", {200, R"({"status":"ok","message":"site is up"})", 0, false});
        // The status-page test builds its address from this setting, so pointing it at the stub's
        // port routes /healthCheck to the stub.
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("netTestDmsHost"),
                                                    QStringLiteral("127.0.0.1:%1").arg(m_http.port())));
        QMLNetInfoController c;
        // The log is opened before the four calls, and the filter keeps only reply lines. The
        // lines are then expected in call order, with Qt's network error names: 404 becomes
        // ContentNotFoundError and 500 becomes InternalServerError.
        ProgramLog log;
        QVERIFY(c.testURLConnect(m_http.url(QStringLiteral("/logged/ok"))));
        QVERIFY(c.testURLConnect(m_http.url(QStringLiteral("/logged/missing"))));
        QVERIFY(!c.testURLConnect(m_http.url(QStringLiteral("/logged/failed"))));
        QVERIFY(c.testDMSStatusPage());
        const QStringList lines = log.lines().filter(QStringLiteral("Url Request Response"));
        QCOMPARE(lines.size(), 4);
        const char* errors[] = {"NoError", "ContentNotFoundError", "InternalServerError", "NoError"};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(lines.at(i).contains(QStringLiteral(" Debug : Url Request Response ") + errors[i]),
                     qPrintable(lines.at(i)));
    }

    void urlConnectFailsOnSilentServerAfterTimeOut()
    {
        m_http.set("/silent", {200, "", 0, true});
        QMLNetInfoController c;
        QElapsedTimer t;
        t.start();
        QVERIFY(!c.testURLConnect(m_http.url(QStringLiteral("/silent"))));
        // The bounds check that the call waited for a time-out instead of failing at once, but did
        // not hang for a minute.
        QVERIFY(t.elapsed() >= 2700); // a coarse timer may fire 5 % early
        QVERIFY(t.elapsed() < 60000);
    }

    void urlConnectRefusesSelfSignedServer()
    {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        // A one-day key pair and certificate are generated for 127.0.0.1. No trust store knows
        // them, so the HTTPS request must be refused.
        QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                                    "-keyout", key, "-out", cert, "-days", "1"}),
                 0);
        // openssl s_server is started on a port chosen by freePort, with -www answering every
        // request with a status page.
        const quint16 port = freePort();
        QProcess server;
        server.start(QStringLiteral("openssl"),
                     {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert", cert, "-key", key,
                      "-www", "-quiet"});
        QVERIFY(server.waitForStarted());
        // Ready when a plain TCP connect succeeds.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port);
                return s.waitForConnected(200);
            }(),
            10000);
        QMLNetInfoController c;
        // The server is up and answers, so a false result here can only come from the TLS
        // handshake.
        QVERIFY(!c.testURLConnect(QStringLiteral("https://127.0.0.1:%1/").arg(port)));
        server.kill();
        server.waitForFinished();
    }

    void dmsStatusPage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answer");
        // Only an exact "ok" status with the message "site is up" passes. Case, the message text,
        // HTML from a login page and JSON missing its closing brace all fail.
        QTest::newRow("site is up") << 200 << QByteArray(R"({"status":"ok","message":"site is up"})") << true;
        QTest::newRow("other message") << 200 << QByteArray(R"({"status":"ok","message":"site is down"})") << false;
        QTest::newRow("other case") << 200 << QByteArray(R"({"status":"OK","message":"site is up"})") << false;
        QTest::newRow("captive portal") << 200
                                        << QByteArray("<html><body>Please log in to Free WiFi</body></html>")
                                        << false;
        QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"status":"ok","message":"site is up")") << false;
        // A 500 fails even with the right body, while a 404 with the right body passes.
        QTest::newRow("500 with the right body") << 500 << QByteArray(R"({"status":"ok","message":"site is up"})")
                                                 << false;
        QTest::newRow("404 with the right body") << 404 << QByteArray(R"({"status":"ok","message":"site is up"})")
                                                 << true;
    }
    void dmsStatusPage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, answer);
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("netTestDmsHost"),
                                                    QStringLiteral("127.0.0.1:%1").arg(m_http.port())));
        m_http.set("/healthCheck", {status, body, 20, false});
        // /healthCheck is shared with other tests, so the count is taken relative to its value
        // before the call.
        const int before = m_http.requests("/healthCheck");
        QMLNetInfoController c;
        QCOMPARE(c.testDMSStatusPage(), answer);
        QCOMPARE(m_http.requests("/healthCheck"), before + 1);
    }

    void dmsStatusPageFailsOnSilentServer()
    {
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("netTestDmsHost"),
                                                    QStringLiteral("127.0.0.1:%1").arg(m_http.port())));
        m_http.set("/healthCheck", {200, "", 0, true});
        QMLNetInfoController c;
        QVERIFY(!c.testDMSStatusPage());
    }

    // A reply that trickles (a byte every 0.5 s, the transfer time-out never
    // reached), one of 200 MB, one that never ends and one of 256 KB that
    // inflates to 256 MB: each test fails within a bound, holding a few MB
    // of the body at most.
    void boundedReply_data()
    {
        QTest::addColumn<bool>("statusPage");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<qint64>("streamBytes");
        QTest::addColumn<bool>("endless");
        QTest::addColumn<QByteArray>("encoding");
        // Padding keeps the JSON valid and gives each trickled body 60 bytes. At one byte every
        // 500 ms, the whole body would take 30 s, past the 20000 ms bound checked below, so the
        // controller has to stop on its own.
        const QByteArray page = QByteArray(R"({"status":"ok","message":"site is up"})").leftJustified(60, ' ');
        const QByteArray text = QByteArray("hello").leftJustified(60, '.');
        const qint64 mb = 1024 * 1024;
        QTest::newRow("connect, trickling") << false << text << 500 << qint64(0) << false << QByteArray();
        QTest::newRow("status page, trickling") << true << page << 500 << qint64(0) << false << QByteArray();
        QTest::newRow("connect, 200 MB") << false << QByteArray() << 0 << 200 * mb << false << QByteArray();
        QTest::newRow("status page, 200 MB") << true << QByteArray() << 0 << 200 * mb << false << QByteArray();
        QTest::newRow("connect, endless") << false << QByteArray() << 0 << 256 * mb << true << QByteArray();
        QTest::newRow("status page, endless") << true << QByteArray() << 0 << 256 * mb << true << QByteArray();
        // A zlib stream without qCompress's length in front.
        const QByteArray inflating = qCompress(QByteArray(int(256 * mb), '\0'), 9).mid(4);
        QTest::newRow("status page, deflated") << true << inflating << 0 << qint64(0) << false << QByteArray("deflate");
    }
    void boundedReply()
    {
        QFETCH(bool, statusPage);
        QFETCH(QByteArray, body);
        QFETCH(int, trickleMs);
        QFETCH(qint64, streamBytes);
        QFETCH(bool, endless);
        QFETCH(QByteArray, encoding);
        HttpStub::Script script{200, body, 0, false};
        script.trickleMs = trickleMs;
        script.streamBytes = streamBytes;
        script.endless = endless;
        script.encoding = encoding;
        m_http.set(statusPage ? "/healthCheck" : "/bounded", script);
        QVERIFY(TableDictionary::setDictionaryValue(QStringLiteral("netTestDmsHost"),
                                                    QStringLiteral("127.0.0.1:%1").arg(m_http.port())));
        QMLNetInfoController c;
        // Peak memory is measured from here, after the controller is built, so only growth during
        // the request counts. The limit of 100 × 1024 kB is under half of the 200 MB body.
        const PeakMemory memory;
        QVERIFY(memory.isValid());
        QElapsedTimer t;
        t.start();
        const bool answer = statusPage ? c.testDMSStatusPage() : c.testURLConnect(m_http.url(QStringLiteral("/bounded")));
        const qint64 ms = t.elapsed();
        const qint64 grownKb = memory.grownKb();
        QVERIFY2(ms < 20000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QVERIFY2(grownKb < 100 * 1024, qPrintable(QStringLiteral("peak up by %1 kB").arg(grownKb)));
        QVERIFY(!answer);
    }

    void mqttRefusedAtOnce()
    {
        // Nothing listens on the freed port, so the connect is refused. The call must return
        // within 2 s, well short of the 5 s limit.
        const quint16 port = freePort();
        QMLNetInfoController c;
        QElapsedTimer t;
        t.start();
        QVERIFY(!c.testMQTT(QStringLiteral("127.0.0.1"), port));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    }

    void mqttConnects()
    {
        QTcpServer server;
        // A listening socket that accepts is enough for true; no MQTT traffic is exchanged.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QMLNetInfoController c;
        QVERIFY(c.testMQTT(QStringLiteral("127.0.0.1"), server.serverPort()));
        // 70000 lies outside the 16-bit port range and must yield false.
        QVERIFY(!c.testMQTT(QStringLiteral("127.0.0.1"), 70000));
    }

    void mqttBlackHoleAfterFiveSeconds()
    {
        // A listener with backlog 0 that never accepts: the first connect
        // fills its queue, the second one's handshake is never answered.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding to port 0 and reading the result back with getsockname gives the port the kernel
        // chose.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        QCOMPARE(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        QCOMPARE(::listen(fd, 0), 0);
        const quint16 port = ntohs(addr.sin_port);
        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, port);
        // The first connection has to complete before timing starts, so that the queue is full
        // when the measured connect begins.
        QVERIFY(first.waitForConnected(2000));

        QMLNetInfoController c;
        QElapsedTimer t;
        t.start();
        QVERIFY(!c.testMQTT(QStringLiteral("127.0.0.1"), port));
        const qint64 ms = t.elapsed();
        // Given up at its own 5 s bound: never early, and well before the
        // kernel's own handshake retries would end it (minutes). The upper
        // figure leaves room for a loaded machine's late timer.
        QVERIFY2(ms >= 4900 && ms <= 15000, qPrintable(QString::number(ms)));
        ::close(fd);
    }
};

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so QGuiApplication starts without a display; a value set
    // from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestNetInfoHttp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_netinfohttp.moc"
