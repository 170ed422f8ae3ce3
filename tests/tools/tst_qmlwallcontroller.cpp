// The video-wall coordinator between two private network namespaces.
//
// The test process moves itself into a fresh network namespace before
// anything else runs (so every broadcast it makes stays there); a fake wall
// player runs in a second fresh namespace; a veth pair joins the two
// (198.51.100.1/24 here, 198.51.100.7/24 there). Both namespaces die with
// their processes. The test refuses to run when it sees any interface but
// its own. Needs root; skipped otherwise.
#include "fakebin.h"
#include "programlog.h"
#include "qmlwallcontroller.h"
#include "storeworker.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
bool g_ownNamespace = false;
const QString kOwn = QStringLiteral("198.51.100.1");
const QString kPeer = QStringLiteral("198.51.100.7");

QStringList interfaceNames()
{
    QStringList names;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        names << i.name();
    names.sort();
    return names;
}

bool ip(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}

QString esc(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// A coordinator built meanwhile listens and sends on 127.0.0.1:8000, where
// the test plays the other units.
struct LoopbackWall
{
    LoopbackWall()
    {
        QMLWallController::setEndpoints(QHostAddress::LocalHost, QMLWallController::kWallPort, QHostAddress::LocalHost,
                                        QMLWallController::kWallPort);
    }
    ~LoopbackWall()
    {
        QMLWallController::setEndpoints(QHostAddress::Broadcast, QMLWallController::kWallPort, QHostAddress::Broadcast,
                                        QMLWallController::kWallPort);
    }
};

bool sendToWall(const QByteArray& datagram)
{
    QUdpSocket sender;
    return sender.writeDatagram(datagram, QHostAddress::LocalHost, QMLWallController::kWallPort) == datagram.size();
}

// The scan replies of n units 10.0.0.1, 10.0.0.2, ... in one datagram of
// about `bytes` bytes.
QByteArray scanReplies(int bytes, int units)
{
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i)
        out += "wall-my-ipaddress;10.0.0." + QByteArray::number(1 + i % units) + '\n';
    return out;
}
} // namespace

class TestWallController : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> m_root;
    QProcess m_player;
    QByteArray m_buffer;
    QStringList m_lines;

    void readPlayer()
    {
        m_buffer += m_player.readAllStandardOutput();
        int nl;
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(nl));
            m_buffer.remove(0, nl + 1);
        }
    }
    // The next line of the player that starts with prefix (earlier lines are
    // dropped), or a null string after the bound.
    QString next(const QString& prefix, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            readPlayer();
            while (!m_lines.isEmpty()) {
                const QString line = m_lines.takeFirst();
                if (line.startsWith(prefix))
                    return line;
            }
            if (t.elapsed() > timeoutMs)
                return QString();
            m_player.waitForReadyRead(100);
        }
    }
    // Waits for count datagrams equal to text from the own address.
    bool received(const QString& text, int count = 5)
    {
        for (int i = 0; i < count; ++i) {
            const QString line = next(QStringLiteral("got "));
            if (line != QStringLiteral("got ") + kOwn + QLatin1Char(' ') + esc(text)) {
                qWarning().noquote() << "expected" << esc(text) << "got" << line;
                return false;
            }
        }
        return true;
    }
    bool playerSends(const QString& text)
    {
        m_player.write("send " + esc(text).toUtf8() + "\n");
        return !next(QStringLiteral("sent")).isNull();
    }
    static QStringList entry(const QMLWallController& c, int i)
    {
        const QVariantList list = c.devices().toList();
        return i < list.size() ? list.at(i).toStringList() : QStringList();
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("the wall test needs root for its network namespaces");
        if (!g_ownNamespace)
            QSKIP("could not make a private network namespace");
        // Refuse to broadcast anywhere but in the test's own namespace.
        QCOMPARE(interfaceNames(), QStringList{QStringLiteral("lo")});
        m_root = std::make_unique<TestRoot>();
        QVERIFY(m_root->isValid());

        m_player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_player.start(QStringLiteral("unshare"),
                       {"--net", "python3", QStringLiteral(TIDEWELL_FAKE_WALL_PLAYER), kPeer});
        QVERIFY(m_player.waitForStarted());
        QVERIFY(!next(QStringLiteral("ready")).isNull());
        const QString pid = QString::number(m_player.processId());
        QVERIFY(ip({"link", "add", "wa", "type", "veth", "peer", "name", "wb", "netns", pid}));
        QVERIFY(ip({"addr", "add", kOwn + "/24", "dev", "wa"}));
        QVERIFY(ip({"link", "set", "lo", "up"}));
        QVERIFY(ip({"link", "set", "wa", "up"}));
        QVERIFY(ip({"route", "add", "default", "dev", "wa"}));
        const QString ns = QStringLiteral("--net=/proc/%1/ns/net").arg(pid);
        for (const QStringList& args : QList<QStringList>{{"addr", "add", kPeer + "/24", "dev", "wb"},
                                                         {"link", "set", "lo", "up"},
                                                         {"link", "set", "wb", "up"},
                                                         {"route", "add", "default", "dev", "wb"}})
            QCOMPARE(QProcess::execute(QStringLiteral("nsenter"), QStringList{ns, "ip"} + args), 0);
        QCOMPARE(interfaceNames(), (QStringList{QStringLiteral("lo"), QStringLiteral("wa")}));
        QCOMPARE(QMLWallController::ownAddress(), kOwn);
        // The link is up when a datagram gets through.
        QMLWallController probe;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                probe.broadcastStartVideo();
                return !next(QStringLiteral("got "), 500).isNull();
            }(),
            20000);
        // Drain: once five "wall-initialize" arrived, nothing older is on the way.
        probe.broadcastInitializeReelcast();
        for (int i = 0; i < 5; ++i)
            QVERIFY(!next(QStringLiteral("got ") + kOwn + QStringLiteral(" wall-initialize")).isNull());
        probe.clearWalls();
    }

    void cleanupTestCase()
    {
        if (m_player.state() != QProcess::NotRunning) {
            m_player.closeWriteChannel();
            if (!m_player.waitForFinished(3000)) {
                m_player.kill();
                m_player.waitForFinished();
            }
        }
    }

    void init()
    {
        readPlayer();
        m_lines.clear();
        QFile::remove(TidewellPaths::wallSettingsFile());
    }

    void scanAddsRepliesAndKeepsVideos()
    {
        QMLWallController c;
        QCOMPARE(c.devicesCount(), 0);
        QSignalSpy changed(&c, &QMLWallController::devicesChanged);
        {
            ProgramLog log;
            c.scanWalls();
            QVERIFY(received(QStringLiteral("wall-broadcast-ipaddress")));
            QTRY_COMPARE_WITH_TIMEOUT(c.devicesCount(), 1, 10000);
            // The scan's lines are in the program's log file: what was sent,
            // and what came back.
            QCOMPARE(log.count(QStringLiteral(" Debug : Broadcast: Sending...")), 1);
            QCOMPARE(log.count(QStringLiteral(" Debug : Broadcast: wall-broadcast-ipaddress")), 1);
            QVERIFY(log.count(QStringLiteral(" Debug : Wall: datagram from %1, %2 bytes: wall-my-ipaddress;%1")
                                  .arg(kPeer)
                                  .arg(kPeer.size() + 18))
                    >= 1);
            QVERIFY(log.count(QStringLiteral(" Debug : Broadcast: Done")) >= 1);
        }
        QVERIFY(changed.count() >= 1);
        QCOMPARE(entry(c, 0), (QStringList{kPeer, QString(), kPeer}));

        c.updateWall(kPeer, QStringLiteral("clip.mp4"));
        QCOMPARE(entry(c, 0), (QStringList{kPeer, QStringLiteral("clip.mp4"), kPeer}));
        // A known unit keeps its video; the own address is labelled.
        changed.clear();
        QVERIFY(playerSends(QStringLiteral("wall-my-ipaddress;") + kPeer + QStringLiteral(";extra\nhello\n")));
        QVERIFY(changed.wait(10000));
        QVERIFY(playerSends(QStringLiteral("wall-my-ipaddress;") + kOwn));
        QTRY_COMPARE_WITH_TIMEOUT(c.devicesCount(), 2, 10000);
        QCOMPARE(entry(c, 0), (QStringList{kOwn, QString(), kOwn + QStringLiteral(":Me")}));
        QCOMPARE(entry(c, 1), (QStringList{kPeer, QStringLiteral("clip.mp4"), kPeer}));

        // Character order of the address text; the file exactly.
        QVERIFY(playerSends(QStringLiteral("wall-my-ipaddress;198.51.100.9\nwall-my-ipaddress;198.51.100.20")));
        QTRY_COMPARE_WITH_TIMEOUT(c.devicesCount(), 4, 10000);
        QStringList order;
        for (int i = 0; i < c.devicesCount(); ++i)
            order << entry(c, i).value(0);
        QCOMPARE(order, (QStringList{kOwn, "198.51.100.20", kPeer, "198.51.100.9"}));
        QFile file(TidewellPaths::wallSettingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("[devices]\n198.51.100.1=\n198.51.100.20=\n198.51.100.7=clip.mp4\n198.51.100.9=\n"));
        // A new coordinator reads the list back.
        QMLWallController again;
        QCOMPARE(again.devicesCount(), 4);
    }

    void badRepliesAndTooManyUnitsRefused()
    {
        QMLWallController c;
        QSignalSpy changed(&c, &QMLWallController::devicesChanged);
        QVERIFY(playerSends(QStringLiteral("wall-my-ipaddress;a/b\nwall-my-ipaddress;999.1.1.1\n"
                                           "wall-my-ipaddress;1.2.3\nwall-my-ipaddress;\nwall-my-ipaddress\n"
                                           "wall-my-ipaddress;1.2.3.4 \nwall-my-ipaddress;[x]\nWALL-MY-IPADDRESS;1.1.1.1")));
        QVERIFY(changed.wait(10000));
        QCOMPARE(c.devicesCount(), 0);
        QFile file(TidewellPaths::wallSettingsFile());
        if (file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains('/'));

        QStringList lines;
        for (int i = 1; i <= 66; ++i)
            lines << QStringLiteral("wall-my-ipaddress;10.0.%1.%2").arg(i / 10).arg(i);
        QVERIFY(playerSends(lines.join(QLatin1Char('\n'))));
        QTRY_COMPARE_WITH_TIMEOUT(c.devicesCount(), QMLWallController::kMaxUnits, 10000);
        // A known unit can still change its video.
        const QString first = entry(c, 0).value(0);
        c.updateWall(first, QStringLiteral("a.mp4"));
        QCOMPARE(entry(c, 0).value(1), QStringLiteral("a.mp4"));
        c.updateWall(QStringLiteral("10.9.9.9"), QStringLiteral("b.mp4"));
        QCOMPARE(c.devicesCount(), QMLWallController::kMaxUnits);
    }

    void modesAndVideoPaths()
    {
        QMLWallController c;
        c.updateWall(kOwn);
        c.updateWall(kPeer);
        c.updateWall(QStringLiteral("198.51.100.9"));
        // No videos: nothing sent (the next datagram is the stop command).
        c.broadcastVideoPaths();
        c.broadcastStopVideo();
        QVERIFY(received(QStringLiteral("wall-stop-video")));

        c.broadcastModes(QStringLiteral("master"));
        QVERIFY(received(QStringLiteral("wall-master-ipaddress\n") + kOwn));
        QVERIFY(received(QStringLiteral("wall-mode\n198.51.100.1;master\n198.51.100.7;slave\n198.51.100.9;slave")));
        c.broadcastModes(QStringLiteral("slave"));
        QVERIFY(received(QStringLiteral("wall-mode\n198.51.100.1;slave")));
        c.broadcastMyMode(QStringLiteral("off"));
        QVERIFY(received(QStringLiteral("wall-mode\n198.51.100.1;off")));

        c.updateWall(kPeer, QStringLiteral("a.mp4"));
        c.updateWall(QStringLiteral("198.51.100.9"), QStringLiteral("b c.mov"));
        c.updateWall(kPeer, QString());
        c.broadcastVideoPaths();
        QVERIFY(received(QStringLiteral("wall-set-video-path\n198.51.100.7;a.mp4\n198.51.100.9;b c.mov")));
        c.broadcastVideoPath(kPeer, QStringLiteral("x.mp4"));
        QVERIFY(received(QStringLiteral("wall-set-video-path\n198.51.100.7;x.mp4")));
        c.broadcastInitializeReelcast();
        QVERIFY(received(QStringLiteral("wall-initialize")));
        c.broadcastStartVideo();
        QVERIFY(received(QStringLiteral("wall-start-video")));
    }

    void clearWallsEmptiesListAndFile()
    {
        QMLWallController c;
        c.updateWall(kPeer, QStringLiteral("a.mp4"));
        QCOMPARE(c.devicesCount(), 1);
        QSignalSpy changed(&c, &QMLWallController::devicesChanged);
        c.clearWalls();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.devicesCount(), 0);
        QCOMPARE(c.devices().toList().size(), 0);
        QSettings settings(TidewellPaths::wallSettingsFile(), QSettings::IniFormat);
        QVERIFY(settings.childGroups().isEmpty());
        QVERIFY(settings.allKeys().isEmpty());
    }

    // One unit is one row: an address with leading zeros is the unit of
    // its plain form, and is stored as that.
    void addressesOneForm_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QStringList>("units");
        QTest::newRow("zeros after the plain form") << QStringList{kPeer, "198.051.100.007"} << QStringList{kPeer};
        QTest::newRow("zeros first") << QStringList{"198.051.100.007", kPeer} << QStringList{kPeer};
        QTest::newRow("zero parts") << QStringList{"010.000.000.001"} << QStringList{"10.0.0.1"};
    }
    void addressesOneForm()
    {
        QFETCH(QStringList, replies);
        QFETCH(QStringList, units);
        QMLWallController c;
        QSignalSpy changed(&c, &QMLWallController::devicesChanged);
        for (const QString& reply : replies) {
            changed.clear();
            QVERIFY(playerSends(QStringLiteral("wall-my-ipaddress;") + reply));
            QVERIFY(changed.wait(10000));
        }
        QStringList stored;
        for (int i = 0; i < c.devicesCount(); ++i)
            stored << entry(c, i).value(0);
        QCOMPARE(stored, units);
        QSettings settings(TidewellPaths::wallSettingsFile(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("devices"));
        QCOMPARE(settings.childKeys(), units);
    }

    // A unit an older file holds with leading zeros gets its video at its
    // plain address.
    void olderFileUnitSentPlain()
    {
        {
            QSettings settings(TidewellPaths::wallSettingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("devices/198.051.100.007"), QStringLiteral("clip.mp4"));
        }
        QMLWallController c;
        c.broadcastVideoPaths();
        QVERIFY(received(QStringLiteral("wall-set-video-path\n") + kPeer + QStringLiteral(";clip.mp4")));
    }

    // A video name is one field of one line: a name holding the field
    // separator or a line break is neither stored nor sent, also when an
    // older file holds it.
    void videoNamesOneField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inFile");
        QTest::newRow("semicolon") << "Summer;Promo.mp4" << false;
        QTest::newRow("line feed") << "Summer\n198.51.100.9;Promo.mp4" << false;
        QTest::newRow("carriage return") << "Summer\rPromo.mp4" << false;
        QTest::newRow("semicolon in the file") << "Summer;Promo.mp4" << true;
    }
    void videoNamesOneField()
    {
        QFETCH(QString, name);
        QFETCH(bool, inFile);
        if (inFile) {
            QSettings settings(TidewellPaths::wallSettingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("devices/") + kPeer, name);
        }
        QMLWallController c;
        if (!inFile) {
            c.updateWall(kPeer, QStringLiteral("clip.mp4"));
            c.updateWall(kPeer, name);
            QCOMPARE(entry(c, 0).value(1), QStringLiteral("clip.mp4"));
            c.updateWall(QStringLiteral("198.51.100.9"), name);
            QCOMPARE(c.devicesCount(), 1);
            c.broadcastVideoPath(kPeer, name);
        } else {
            c.broadcastVideoPaths();
        }
        // Nothing went out before this.
        c.broadcastStopVideo();
        QVERIFY(received(QStringLiteral("wall-stop-video")));
    }

    void addressCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "192.168.1.21" << true;
        QTest::newRow("edges") << "0.0.0.255" << true;
        QTest::newRow("256") << "1.2.3.256" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("slash") << "1.2/3.4" << false;
        QTest::newRow("sign") << "+1.2.3.4" << false;
        QTest::newRow("empty part") << "1..3.4" << false;
        QTest::newRow("long part") << "0001.2.3.4" << false;
        QTest::newRow("blank") << " 1.2.3.4" << false;
    }
    void addressCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(QMLWallController::isDottedIPv4(text), ok);
    }

    void hostileDatagrams_data();
    void hostileDatagrams();
    void datagramStreamLeavesLoopRunning();
    void burstThenNewUnitHeard();
};

// Whatever a unit sends, the log neither repeats itself into the flood
// reboot nor holds the line-by-line text, and the replying unit is listed.
void TestWallController::hostileDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("1,100 line feeds") << QByteArray(1100, '\n') + "wall-my-ipaddress;10.0.0.7";
    QByteArray replies;
    for (int i = 0; i < 1100; ++i)
        replies += "wall-my-ipaddress;10.0.0.7\n";
    QTest::newRow("1,100 identical scan replies") << replies;
}

void TestWallController::hostileDatagrams()
{
    QFETCH(QByteArray, datagram);
    FakeBin bin;
    bin.addRecorder(QStringLiteral("reboot"));
    LoopbackWall loopback;
    {
        ProgramLog log;
        QMLWallController c;
        QVERIFY(sendToWall(datagram));
        QTRY_COMPARE_WITH_TIMEOUT(c.devicesCount(), 1, 10000);
        QCOMPARE(entry(c, 0).value(0), QStringLiteral("10.0.0.7"));
        QCOMPARE(log.count(QStringLiteral("Message flood detected")), 0);
        QVERIFY2(log.longestRun() <= 1000, qPrintable(QString::number(log.longestRun())));
        QVERIFY2(log.size() < 64 * 1024, qPrintable(QString::number(log.size())));
    }
    QVERIFY(StoreWorker::waitIdle());
    QCOMPARE(bin.calls(QStringLiteral("reboot")), QStringList());
}

// 60 KB of scan replies ten times a second for 15 s: the event loop keeps
// turning (a page keeps taking touches).
void TestWallController::datagramStreamLeavesLoopRunning()
{
    LoopbackWall loopback;
    QMLWallController c;
    const QByteArray datagram = scanReplies(60000, 200);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(QMLWallController::kWallPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 150 && fd >= 0; ++i) {
            ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (fd >= 0)
            ::close(fd);
        done = true;
    });
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        longest = qMax(longest, sinceTick.restart());
    });
    tick.start(20);
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    sender.join();
    QTRY_VERIFY(!c.findChild<QUdpSocket*>()->hasPendingDatagrams());
    longest = qMax(longest, sinceTick.elapsed());
    QVERIFY2(longest < 5000, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longest)));
    QCOMPARE(c.devicesCount(), QMLWallController::kMaxUnits);
}

// A scan that two units answer in a burst, more replies than one turn takes
// (a unit answers each broadcast of each scan), then a second scan 1.5 s
// later that a third unit answers: the third unit is listed as well; and
// after Clear, the next scan's answer.
void TestWallController::burstThenNewUnitHeard()
{
    LoopbackWall loopback;
    QMLWallController c;
    c.scanWalls();
    for (int i = 0; i < QMLWallController::kDatagramsPerTurn / 2 + 2; ++i) {
        QVERIFY(sendToWall("wall-my-ipaddress;10.0.0.1"));
        QVERIFY(sendToWall("wall-my-ipaddress;10.0.0.2"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(c.devicesCount(), 2, 10000);
    QTest::qWait(1500);
    c.scanWalls();
    for (int i = 0; i < 5; ++i)
        QVERIFY(sendToWall("wall-my-ipaddress;10.0.0.3"));
    QTRY_COMPARE_WITH_TIMEOUT(c.devicesCount(), 3, 10000);
    QCOMPARE(entry(c, 2).value(0), QStringLiteral("10.0.0.3"));
    // Cleared, a scan again: heard as well.
    c.clearWalls();
    c.scanWalls();
    QVERIFY(sendToWall("wall-my-ipaddress;10.0.0.2"));
    QTRY_COMPARE_WITH_TIMEOUT(c.devicesCount(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!c.findChild<QUdpSocket*>()->hasPendingDatagrams(), 10000);
}

int main(int argc, char** argv)
{
    // Before any thread starts: a fresh, empty network namespace of our own.
    if (geteuid() == 0)
        g_ownNamespace = unshare(CLONE_NEWNET) == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestWallController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmlwallcontroller.moc"
