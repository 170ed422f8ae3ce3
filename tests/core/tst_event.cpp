// The service program's bus endpoint and snapshot socket, against real peer
// processes (tidewell-testpeer) on a private session bus and a real
// QLocalSocket client.
#include "event.h"
#include "peerprocess.h"
#include "privatebus.h"
#include "residentmemory.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every message logged during the run, searched by logContains.
QStringList g_log;
// The handler that was installed before recordLog; messages are passed on to it and it is put back
// in cleanupTestCase.
QtMessageHandler g_previousHandler = nullptr;

void recordLog(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    g_log << msg;
    if (g_previousHandler)
        g_previousHandler(type, ctx, msg);
}

// Matches a substring anywhere in any recorded line, not the whole line.
bool logContains(const QString& text)
{
    for (const QString& line : qAsConst(g_log))
        if (line.contains(text))
            return true;
    return false;
}

// Leaves a socket file at path with nobody listening, as a crashed run does.
bool leaveStaleSocket(const QString& path)
{
    // sun_path must hold the encoded path plus its terminating zero. A longer path fails here
    // rather than being cut short.
    const QByteArray p = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(p.size()) >= sizeof addr.sun_path)
        return false;
    memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the socket file. Closing without unlinking leaves the file in place with no
    // listener, so the server must cope with it when it starts.
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Everything this process's bus connection received before has been
// dispatched once this returns and pending events are processed.
void busRoundTrip()
{
    // A blocking call to the bus daemon about a name nobody owns; the result is ignored. Its reply
    // comes after anything the bus sent earlier on this connection, so the following processEvents
    // dispatches those messages.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.tidewell.none"));
    QCoreApplication::processEvents();
}

// Reads exactly n bytes from a socket, or what arrived before the time-out.
QByteArray readExactly(QLocalSocket& socket, int n, int timeoutMs = 3000)
{
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    // The Event server runs in this same thread, so events must be processed in 5 ms slices for it
    // to write anything at all.
    while (data.size() < n && clock.elapsed() < timeoutMs) {
        if (socket.bytesAvailable() == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            socket.waitForReadyRead(5);
        }
        // Only the remainder is read, so bytes of a following frame stay in the socket for the
        // next call.
        data += socket.read(n - data.size());
    }
    return data;
}

// A snapshot client on a plain socket, so that nothing reads for it unless
// the test does.
struct RawClient
{
    // A blocking Unix stream socket, closed only by the destructor.
    int fd = -1;
    std::thread writer;
    std::atomic<bool> done{false};

    bool connect(const QString& path)
    {
        const QByteArray p = QFile::encodeName(path);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path is cut to leave room for the terminating zero in sun_path.
        memcpy(addr.sun_path, p.constData(), size_t(qMin<int>(p.size(), sizeof addr.sun_path - 1)));
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // Writes total bytes in a thread of its own, as fast as they are taken.
    void writeInThread(qint64 total)
    {
        writer = std::thread([this, total] {
            const QByteArray chunk(64 * 1024, 'x');
            for (qint64 left = total; left > 0;) {
                // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. Any
                // n of 0 or less ends the loop.
                const ssize_t n = ::send(fd, chunk.constData(), size_t(qMin<qint64>(left, chunk.size())), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                left -= n;
            }
            // Set when the loop ends, whether or not all bytes were written, so tests waiting on
            // done cannot hang on a refused write.
            done = true;
        });
    }
    // What has arrived, without waiting.
    QByteArray readAvailable()
    {
        QByteArray out;
        char buffer[65536];
        ssize_t n;
        // MSG_DONTWAIT stops the loop once nothing is queued (-1) or the peer has closed (0).
        while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            out.append(buffer, int(n));
        return out;
    }
    ~RawClient()
    {
        // shutdown comes before join so that a send blocked in the writer thread returns. Only
        // then is the descriptor closed, so the thread never uses a closed one.
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        if (writer.joinable())
            writer.join();
        if (fd >= 0)
            ::close(fd);
    }
};

// Takes the first whole frame "<length>\0<text>\0" off the front of data;
// false while none is complete. A frame that is not well formed fails *ok.
bool takeFrame(QByteArray& data, QByteArray* text, bool* ok)
{
    // Example "7\0abcdefg\0": zero is 1, length 7, and the frame is complete once data holds 1 + 1
    // + 7 + 1 = 10 bytes.
    const int zero = data.indexOf('\0');
    if (zero < 0)
        return false;
    bool number = false;
    const int length = data.left(zero).toInt(&number);
    // A length that is not a number leaves data untouched and reports the frame as malformed.
    if (!number || length < 0) {
        *ok = false;
        return false;
    }
    if (data.size() < zero + 1 + length + 1)
        return false;
    *text = data.mid(zero + 1, length);
    *ok = data.at(zero + 1 + length) == '\0';
    // The frame is removed even when its terminator was wrong, so *ok carries that failure.
    data.remove(0, zero + 1 + length + 1);
    return true;
}

} // namespace

// All test functions share one Event instance and the same peer processes, so a test that changes
// a peer's replies or state restores it for the ones after.
class TstEvent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void introspection();
    void exportedSignals();
    void subscriptions_data();
    void subscriptions();
    void valvekeepCalls_data();
    void valvekeepCalls();
    void version_data();
    void version();
    void availabilityDoesNotWait();
    void playlist();
    void absentService();
    void quitFromSameUser();
    void quitDecision_data();
    void quitDecision();

    void snapshotFrames();
    void secondClientTakesOver();
    void clientWritingIsDropped();
    void clientNotReadingIsBounded();

private:
    // Returns nullptr for any other name, including "self", which subscriptions handles before
    // calling this.
    PeerProcess* peer(const QString& name);

    std::unique_ptr<TestRoot> m_root;
    // Each of these three owns the bus name given with --own in initTestCase.
    PeerProcess m_valvekeep, m_reelcast, m_pourdeck;
    // Owns no name: what it emits under the peers' interfaces must be ignored.
    PeerProcess m_stranger;
    // The singleton, created in initTestCase after the peers own their names.
    Event* m_event = nullptr;
};

void TstEvent::initTestCase()
{
    m_root.reset(new TestRoot);
    QVERIFY(m_root->isValid());
    g_previousHandler = qInstallMessageHandler(recordLog);

    // The stale file is created before the Event exists, so its snapshot server has to start in
    // spite of it.
    QVERIFY(leaveStaleSocket(TidewellPaths::snapshotSocket()));

    QVERIFY(m_valvekeep.start({"--own", "valvekeep"}));
    QVERIFY(m_reelcast.start({"--own", "reelcast"}));
    QVERIFY(m_pourdeck.start({"--own", "pourdeck"}));
    QVERIFY(m_stranger.start({}));

    // The first call creates the Event. The second must return the same object.
    m_event = Event::getInstance();
    QCOMPARE(Event::getInstance(), m_event);
    QVERIFY(logContains("Connected org.tidewell.valvekeep: true"));
    // The stale socket file did not stop the server.
    QVERIFY(logContains("Event: Snapshot server running @ " + TidewellPaths::snapshotSocket()));
    // The Event itself owns the program's name on the private bus.
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.tidewell.wrenchdeck"));
}

void TstEvent::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

PeerProcess* TstEvent::peer(const QString& name)
{
    if (name == "valvekeep")
        return &m_valvekeep;
    if (name == "reelcast")
        return &m_reelcast;
    if (name == "pourdeck")
        return &m_pourdeck;
    return nullptr;
}

void TstEvent::introspection()
{
    // Asked over the bus from a connection of its own, as a peer sees it.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "introspect");
    QVERIFY(other.isConnected());
    // Asynchronous: the endpoint answers from this very thread.
    QDBusPendingCall call = other.asyncCall(QDBusMessage::createMethodCall(
        "org.tidewell.wrenchdeck", "/", "org.freedesktop.DBus.Introspectable", "Introspect"));
    // A blocking call would not be answered, because the Event replies only when this thread
    // processes events.
    QTRY_VERIFY(call.isFinished());
    const QDBusMessage reply = call.reply();
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QDBusConnection::disconnectFromBus("introspect");

    QStringList interfaces, members;
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    QString iface, member, kind, in, out;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The XML is walked flat. The last interface and member seen determine where each arg
            // and end tag belongs.
            const auto name = xml.name();
            if (name == QLatin1String("interface")) {
                iface = xml.attributes().value("name").toString();
                interfaces << iface;
            } else if (name == QLatin1String("method") || name == QLatin1String("signal")
                       || name == QLatin1String("property")) {
                kind = name.toString();
                member = xml.attributes().value("name").toString();
                in.clear();
                out.clear();
            } else if (name == QLatin1String("arg")) {
                const QString type = xml.attributes().value("type").toString();
                // Signal arguments are all the signal's, whatever their direction.
                if (kind == "method" && xml.attributes().value("direction") == QLatin1String("out"))
                    out += type;
                else
                    in += type;
            }
        } else if (xml.isEndElement() && iface == "org.tidewell.wrenchdeck"
                   && (xml.name() == QLatin1String("method") || xml.name() == QLatin1String("signal")
                       || xml.name() == QLatin1String("property"))) {
            // One entry per member of the program's own interface, such as "signal
            // zemloState(uuuuu)". A method's out types follow "->".
            members << QStringLiteral("%1 %2(%3)%4").arg(kind, member, in, out.isEmpty() ? "" : "->" + out);
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    members.sort();
    const QStringList expected = {
        "method quitApp()",
        "signal demoMode(b)",
        "signal initReelcast()",
        "signal setPlaylist(s)",
        "signal showPourdeck()",
        "signal showWrenchdeck()",
        "signal zemloState(uuuuu)",
    };
    // The sorted list must match exactly, so any extra or missing exported member fails.
    QCOMPARE(members, expected);
    interfaces.sort();
    // Besides the program's interface, only the three standard ones are exported.
    QCOMPARE(interfaces, QStringList({"org.freedesktop.DBus.Introspectable", "org.freedesktop.DBus.Peer",
                                      "org.freedesktop.DBus.Properties", "org.tidewell.wrenchdeck"}));
}

void TstEvent::exportedSignals()
{
    struct Case
    {
        const char* what;
        std::function<void(Event*)> call;
        const char* line;  // as printed by the peer
    };
    // zemloState carries unsigned 32-bit values, so -1 arrives as 4294967295 and -2 as 4294967294,
    // while 2147483647 passes unchanged.
    const Case cases[] = {
        {"merchStatus -1", [](Event* e) { e->merchStatus(-1, 1, 2, 3, 4); }, "signal zemloState 4294967295 1 2 3 4"},
        {"merchStatus", [](Event* e) { e->merchStatus(7, 0, 17, 2147483647, -2); },
         "signal zemloState 7 0 17 2147483647 4294967294"},
        {"menuInvisible", [](Event* e) { e->menuInvisible(); }, "signal showPourdeck"},
        {"showSelf", [](Event* e) { e->showSelf(); }, "signal showWrenchdeck"},
        {"setDemoMode true", [](Event* e) { e->setDemoMode(true); }, "signal demoMode true"},
        {"setDemoMode false", [](Event* e) { e->setDemoMode(false); }, "signal demoMode false"},
        {"initializeReelcast", [](Event* e) { e->initializeReelcast(); }, "signal initReelcast"},
    };
    // Output the peer printed earlier is dropped, so each comparison sees this call's signal line.
    m_pourdeck.clear();
    for (const Case& c : cases) {
        c.call(m_event);
        QCOMPARE(m_pourdeck.waitFor("signal "), QString(c.line));
    }
    QVERIFY(logContains("Event::setDemoMode true"));
    QVERIFY(logContains("Exit menu"));
    QVERIFY(logContains("Initialize Video Player"));
}

void TstEvent::subscriptions_data()
{
    // Every row also checks that the same signal from the stranger, which owns no name, is
    // ignored.
    QTest::addColumn<QString>("sender");  // a peer, or "self" for the program's own name
    QTest::addColumn<QString>("iface");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QByteArray>("relayed");  // the Event signal it arrives as

    QTest::newRow("pourdeck showWrenchdeck") << "pourdeck" << "org.tidewell.pourdeck" << "showWrenchdeck" << ""
                                             << QByteArray(SIGNAL(qmlLoadUI()));
    QTest::newRow("reelcast showWrenchdeck") << "reelcast" << "org.tidewell.reelcast" << "showWrenchdeck" << ""
                                             << QByteArray(SIGNAL(qmlLoadUI()));
    QTest::newRow("valvekeep boardMFVAvailable") << "valvekeep" << "org.tidewell.valvekeep" << "boardMFVAvailable"
                                                 << "4 1" << QByteArray(SIGNAL(boardMFVAvailable(uint, uint)));
    QTest::newRow("own quitApp") << "self" << "org.tidewell.wrenchdeck" << "quitApp" << ""
                                 << QByteArray(SIGNAL(shutTheAppDown()));
    QTest::newRow("pourdeck activity") << "pourdeck" << "org.tidewell.pourdeck" << "activity" << ""
                                       << QByteArray(SIGNAL(activityDetected()));
    QTest::newRow("reelcast activity") << "reelcast" << "org.tidewell.reelcast" << "activity" << ""
                                       << QByteArray(SIGNAL(activityDetected()));
    QTest::newRow("valvekeep activity") << "valvekeep" << "org.tidewell.valvekeep" << "activity" << ""
                                        << QByteArray(SIGNAL(activityDetected()));
    QTest::newRow("own activity") << "self" << "org.tidewell.wrenchdeck" << "activity" << ""
                                  << QByteArray(SIGNAL(activityDetected()));
    QTest::newRow("pourdeck mainRunning") << "pourdeck" << "org.tidewell.pourdeck" << "mainRunning" << ""
                                          << QByteArray(SIGNAL(mainIsRunning()));
}

void TstEvent::subscriptions()
{
    QFETCH(QString, sender);
    QFETCH(QString, iface);
    QFETCH(QString, signal);
    QFETCH(QString, args);
    QFETCH(QByteArray, relayed);

    // The relayed signal is given in SIGNAL() form, so one spy works for each row.
    QSignalSpy spy(m_event, relayed.constData());
    QVERIFY(spy.isValid());

    // The same signal from a process that does not own the name.
    m_stranger.send(QStringLiteral("emit-as %1 %2 %3").arg(iface, signal, args));
    QVERIFY(m_stranger.sync());
    // After the stranger's sync and the round trip, its signal would already have been delivered,
    // so a count of 0 really means it was ignored.
    busRoundTrip();
    QCOMPARE(spy.count(), 0);

    if (sender == "self") {
        QDBusMessage msg = QDBusMessage::createSignal("/", iface, signal);
        QVERIFY(QDBusConnection::sessionBus().send(msg));
    } else {
        peer(sender)->send(QStringLiteral("emit %1 %2").arg(signal, args));
    }
    QVERIFY(spy.wait(3000));
    QCOMPARE(spy.count(), 1);
    if (!args.isEmpty()) {
        QStringList got;
        for (const QVariant& v : spy.first())
            got << v.toString();
        // Arguments are compared as text joined by spaces, so the row "4 1" checks both the values
        // and their order.
        QCOMPARE(got.join(' '), args);
    }
}

void TstEvent::valvekeepCalls_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("result");

    // Both methods must return true only for a nonzero unsigned reply. Zero, a string or signed
    // type, and an error reply all give false.
    for (const char* method : {"uiMFVPour", "uiMFVConfig"}) {
        QTest::addRow("%s 0", method) << method << "0" << false;
        QTest::addRow("%s 7", method) << method << "7" << true;
        QTest::addRow("%s 3", method) << method << "3" << true;
        QTest::addRow("%s string", method) << method << "s:7" << false;
        QTest::addRow("%s signed", method) << method << "i:7" << false;
        QTest::addRow("%s error", method) << method << "error:org.tidewell.Error.Busy" << false;
    }
}

void TstEvent::valvekeepCalls()
{
    QFETCH(QString, method);
    QFETCH(QString, reply);
    QFETCH(bool, result);

    m_valvekeep.send(QStringLiteral("reply %1 %2").arg(method, reply));
    QVERIFY(m_valvekeep.sync());
    // Clearing after sync makes waitFor see the call made below and not an earlier one.
    m_valvekeep.clear();
    const bool got = method == "uiMFVPour" ? m_event->pour(25, 0x81, 1) : m_event->mfvConfig(25, 0x81, 1);
    QCOMPARE(got, result);
    // Argument order and types as the hardware manager expects them: a call
    // with other types would have been refused as "badcall".
    QCOMPARE(m_valvekeep.waitFor("call "), QStringLiteral("call %1 25 129 1").arg(method));
}

void TstEvent::version_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("version");
    // The high 16 bits give the part before the dot and the low 16 bits the part after it:
    // 0x0001000A is 1 and 10, giving "1.10".
    QTest::newRow("1.10") << "0x0001000A" << "1.10";
    QTest::newRow("1.0") << "0x00010000" << "1.0";
    QTest::newRow("both halves full") << "0xFFFFFFFF" << "65535.65535";
    // An error or a reply of the wrong type still emits mfvVersion, with the board number and an
    // empty version.
    QTest::newRow("error") << "error:org.tidewell.Error.NoBoard" << "";
    QTest::newRow("wrong type") << "s:1.10" << "";
}

void TstEvent::version()
{
    QFETCH(QString, reply);
    QFETCH(QString, version);
    m_valvekeep.send("reply uiRequestVersion " + reply);
    QVERIFY(m_valvekeep.sync());
    m_valvekeep.clear();
    QSignalSpy answered(m_event, &Event::mfvVersion);
    m_event->requestMFVVersion(2);
    QVERIFY(answered.wait(5000));
    QCOMPARE(answered.at(0), QVariantList({2, version}));
    QCOMPARE(m_valvekeep.waitFor("call "), QString("call uiRequestVersion 2"));
}

void TstEvent::availabilityDoesNotWait()
{
    // The peer holds its availability answer for 2000 ms and then reports boards 1 and 4.
    m_valvekeep.send("delay uiGetMFVAvailability 2000");
    m_valvekeep.send("boards 1=1,4=0");
    QVERIFY(m_valvekeep.sync());
    QSignalSpy spy(m_event, &Event::boardMFVAvailable);

    QElapsedTimer clock;
    clock.start();
    m_event->checkMfvStatus();
    // Well below the peer's delay: the call did not wait for its answer.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // Nothing is emitted while the call is in flight. The answer arrives later through the event
    // loop.
    QCOMPARE(spy.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    // One boardMFVAvailable per board, in the order the peer listed them, as unsigned number and
    // state.
    QCOMPARE(spy.at(0), QVariantList({1u, 1u}));
    QCOMPARE(spy.at(1), QVariantList({4u, 0u}));
    // The delay is reset so later availability calls answer at once.
    m_valvekeep.send("delay uiGetMFVAvailability 0");
    QVERIFY(m_valvekeep.sync());
}

void TstEvent::playlist()
{
    m_reelcast.clear();
    m_event->sendVideoPlaylist("http://127.0.0.1/feed/ü.m3u");
    // The URL, non-ASCII character included, reaches reelcast unchanged.
    QCOMPARE(m_reelcast.waitFor("call "), QString("call setPlaylist http://127.0.0.1/feed/ü.m3u"));
    QVERIFY(logContains("Send Lumora Test Feed::http://127.0.0.1/feed/ü.m3u"));
}

void TstEvent::absentService()
{
    m_valvekeep.stop();
    // The test waits until the bus itself no longer lists the name, so the calls below meet an
    // absent owner.
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.tidewell.valvekeep"));

    // The bus answers at once that nobody owns the name; no reply time-out.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_event->pour(10, 1, 0), false);
    QCOMPARE(m_event->mfvConfig(1, 2, 0), false);
    QSignalSpy answered(m_event, &Event::mfvVersion);
    m_event->requestMFVVersion(1);
    m_event->checkMfvStatus();
    QVERIFY(answered.wait(5000));
    // With nobody to ask, the version signal still comes, for board 1 with an empty version.
    QCOMPARE(answered.at(0), QVariantList({1, QString()}));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    // A restarted hardware manager is reached again.
    QVERIFY(m_valvekeep.start({"--own", "valvekeep", "--reply", "uiMFVPour=3"}));
    QCOMPARE(m_event->pour(10, 1, 0), true);
}

void TstEvent::quitFromSameUser()
{
    QSignalSpy spy(m_event, &Event::shutTheAppDown);
    m_stranger.clear();
    // The stranger runs as the same user as this process, so its quit request is allowed.
    m_stranger.send("call wrenchdeck quitApp");
    QVERIFY(spy.wait(3000));
    // The caller gets a reply as well as the relayed shutTheAppDown.
    QCOMPARE(m_stranger.waitFor("reply ").trimmed(), QString("reply quitApp"));
    QCOMPARE(spy.count(), 1);
    // The caller is named in the log.
    QVERIFY(logContains("Event::quitApp from " + m_stranger.uniqueName()));
}

void TstEvent::quitDecision_data()
{
    QTest::addColumn<uint>("caller");
    QTest::addColumn<uint>("own");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("same user") << 1000u << 1000u << true;
    // A root caller may quit a program of any user. Any other caller must match the owner's uid,
    // so even uid 1000 is refused against a program run by root.
    QTest::newRow("root") << 0u << 1000u << true;
    QTest::newRow("other user") << 1001u << 1000u << false;
    QTest::newRow("nobody") << 65534u << 1000u << false;
    QTest::newRow("user against root") << 1000u << 0u << false;
}

void TstEvent::quitDecision()
{
    QFETCH(uint, caller);
    QFETCH(uint, own);
    QFETCH(bool, allowed);
    QCOMPARE(Event::mayQuit(caller, own), allowed);
}

void TstEvent::snapshotFrames()
{
    QSignalSpy connected(m_event, &Event::iotConnected);
    // Before any client connects the server is not ready, and a snapshot sent then is lost: the
    // first bytes read below are the first case's frame.
    QCOMPARE(m_event->udsReady(), false);
    m_event->sendSnapshot("no client yet");

    QLocalSocket client;
    client.connectToServer(TidewellPaths::snapshotSocket());
    QVERIFY(client.waitForConnected(3000));
    QTRY_COMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).toBool(), true);
    QVERIFY(m_event->udsReady());

    // The frame length counts UTF-8 bytes, not characters: "4" here.
    const QString accented = QString::fromUtf8("A\xC3\xA9" "b");       // 3 characters, 4 bytes
    // Eight ASCII bytes plus one four-byte UTF-8 character give the length 12.
    const QString astral = QString::fromUtf8("{\"x\":\"\xF0\x9F\x8D\xA6\"}");  // a pair of UTF-16 units
    // Six bytes before the padding, 70000 padding bytes and two after give 70008. The text is all
    // ASCII, so toLatin1 gives its UTF-8 bytes.
    const QString big = QStringLiteral("{\"k\":\"") + QString(70000, QLatin1Char('z')) + "\"}";
    const struct
    {
        QString text;
        QByteArray frame;
    } cases[] = {
        {"abcdefg", QByteArray("7\0abcdefg\0", 10)},
        {accented, QByteArray("4\0A\xC3\xA9" "b\0", 7)},
        {astral, QByteArray("12\0{\"x\":\"\xF0\x9F\x8D\xA6\"}\0", 16)},
        {big, QByteArray("70008") + '\0' + big.toLatin1() + '\0'},
    };
    for (const auto& c : cases) {
        // An empty text sends nothing: the next bytes are the next frame.
        m_event->sendSnapshot(QString());
        m_event->sendSnapshot(c.text);
        QCOMPARE(readExactly(client, c.frame.size()), c.frame);
    }
    // Nothing is left over, so none of the empty sends produced bytes.
    QVERIFY(!client.waitForReadyRead(100));
    QCOMPARE(client.bytesAvailable(), qint64(0));

    client.disconnectFromServer();
    QTRY_COMPARE(connected.count(), 2);
    // Disconnecting emits iotConnected(false) and clears udsReady.
    QCOMPARE(connected.at(1).at(0).toBool(), false);
    QCOMPARE(m_event->udsReady(), false);
}

void TstEvent::secondClientTakesOver()
{
    QSignalSpy connected(m_event, &Event::iotConnected);
    QLocalSocket first, second;
    first.connectToServer(TidewellPaths::snapshotSocket());
    QVERIFY(first.waitForConnected(3000));
    QTRY_COMPARE(connected.count(), 1);

    second.connectToServer(TidewellPaths::snapshotSocket());
    QVERIFY(second.waitForConnected(3000));
    QTRY_COMPARE(connected.count(), 2);
    QCOMPARE(connected.at(1).at(0).toBool(), true);

    // The earlier client is closed; its disconnection does not clear the
    // new one.
    QTRY_COMPARE(first.state(), QLocalSocket::UnconnectedState);
    // The wait gives a late disconnection signal from the first client time to show up. The count
    // must stay at 2.
    QTest::qWait(50);
    QCOMPARE(connected.count(), 2);
    QVERIFY(m_event->udsReady());

    m_event->sendSnapshot("abc");
    QCOMPARE(readExactly(second, 6), QByteArray("3\0abc\0", 6));
    // The closed first client receives no part of the frame.
    QCOMPARE(first.bytesAvailable(), qint64(0));

    second.disconnectFromServer();
    QTRY_COMPARE(connected.count(), 3);
    QCOMPARE(connected.at(2).at(0).toBool(), false);
    QCOMPARE(m_event->udsReady(), false);
    // Sending with no client after a takeover must do nothing.
    m_event->sendSnapshot("abc");
}

void TstEvent::clientWritingIsDropped()
{
    QSignalSpy connected(m_event, &Event::iotConnected);
    // Resident size in kB, measured before the client writes anything.
    const qint64 before = residentKb();
    {
        RawClient client;
        QVERIFY(client.connect(TidewellPaths::snapshotSocket()));
        QTRY_COMPARE(connected.count(), 1);
        // 96 MiB is written while the client never reads. The limit below is 32 MiB (32 * 1024
        // kB), so the server must discard what it reads instead of keeping it.
        client.writeInThread(qint64(96) << 20);
        QTRY_VERIFY_WITH_TIMEOUT(client.done.load(), 120000);
        const qint64 grown = residentKb() - before;
        QVERIFY2(grown < 32 * 1024, qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(grown)));
        // The client still gets its frames.
        m_event->sendSnapshot("abc");
        QByteArray got;
        // Bytes are collected until exactly one whole frame has arrived after the flood.
        QTRY_COMPARE((got += client.readAvailable()), QByteArray("3\0abc\0", 6));
    }
    // Leaving the block runs RawClient's destructor, whose shutdown makes the server report the
    // disconnection.
    QTRY_COMPARE(connected.count(), 2);
    // The log line gives the size of what was read, not of its excerpt.
    const QRegularExpression line(QStringLiteral("sent data \\(dropped\\): (\\d+) bytes: .*\\((\\d+) bytes\\)$"));
    for (const QString& text : qAsConst(g_log)) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            QCOMPARE(m.captured(2), m.captured(1));
    }
}

// A client that stops reading (an agent that hangs) while a snapshot goes
// out every 10 ms: the frames waiting for it stay bounded, whole frames are
// skipped, and once it reads again it gets current frames.
void TstEvent::clientNotReadingIsBounded()
{
    QSignalSpy connected(m_event, &Event::iotConnected);
    RawClient client;
    QVERIFY(client.connect(TidewellPaths::snapshotSocket()));
    QTRY_COMPARE(connected.count(), 1);

    // Frames of the controller snapshot's size, numbered.
    int sent = 0;
    const QString pad(1250, QLatin1Char('z'));
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        // The frame number is padded to six digits, so each frame text starts with `{"n":`
        // followed by exactly six digits.
        m_event->sendSnapshot(QStringLiteral("{\"n\":%1,\"pad\":\"%2\"}").arg(sent++, 6, 10, QLatin1Char('0')).arg(pad));
    });
    timer.start(10);
    // At 10 ms per frame this takes about ten seconds, while the client reads nothing at all.
    QTRY_VERIFY_WITH_TIMEOUT(sent >= 1000, 120000);

    // Reads again: everything up to the first frame sent from now on.
    const int current = sent;
    QByteArray data;
    qint64 before = 0;
    int last = -1;
    QList<int> currentFrames;
    QElapsedTimer clock;
    clock.start();
    while (currentFrames.size() < 5 && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p{client.fd, POLLIN, 0};
        ::poll(&p, 1, 5);
        data += client.readAvailable();
        QByteArray text;
        bool ok = true;
        while (takeFrame(data, &text, &ok)) {
            QVERIFY2(ok, "a frame was cut");
            // The six digits follow the five characters `{"n":`.
            const int n = text.mid(5, 6).toInt();
            // Numbers must strictly rise: skipped frames are allowed, but repeated or reordered
            // ones are not.
            QVERIFY2(text.startsWith("{\"n\":") && n > last, text.left(20).constData());
            last = n;
            if (n >= current)
                currentFrames << n;
            else
                before += text.size() + 8;
        }
        QVERIFY2(ok, "a frame was cut");
    }
    timer.stop();
    // At most about a million bytes of old frames may arrive before the first current one.
    QVERIFY2(before <= 1000000, qPrintable(QStringLiteral("%1 bytes before a current frame").arg(before)));
    // Five current frames must arrive within the 60 s loop, so the client does catch up once it
    // reads again.
    QCOMPARE(currentFrames.size(), 5);
}

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QCoreApplication app(argc, argv);
    TstEvent test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_event.moc"
