// The pour program's bus endpoint against real peer processes on a private
// session bus: its exported interface, the signals it follows (and from whom
// only), the window it shows and hides, the signals it sends, and quitApp
// with the caller's user checked.
#include "peerprocess.h"
#include "pourapplication.h"
#include "pourevent.h"
#include "pourtest.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "qtquick2applicationviewer.h"
#include "testroot.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

#include <unistd.h>

using PourTest::LogCapture;

namespace {

// Everything this process's bus connection received before has been
// dispatched once this returns.
void busRoundTrip()
{
    // The reply to this blocking call to the bus daemon cannot overtake messages the daemon sent
    // earlier on the same connection, so by the time it returns they are queued locally; the name
    // asked about only has to be some name, and the answer is ignored.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.tidewell.none"));
    QCoreApplication::processEvents();
    // The first pass dispatches the queued messages; the second runs anything their handlers
    // posted in turn.
    QCoreApplication::processEvents();
}

} // namespace

// QtTest runs these slots in declared order, and state carries between them: the window's
// visibility left by one test or data row is what the next one starts from, and the last steps of
// sentSignals leave the window shown for the quit tests.
class TstPourEvent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void exportedInterface();
    void followedSignals_data();
    void followedSignals();
    void showAndHide();
    void sentSignals();
    void quitFromOwnUser();
    void quitFromOtherUser();

private:
    PeerProcess* peer(const QString& name);

    // Created in initTestCase; quitFromOtherUser places its wrapper script under this root through
    // file().
    std::unique_ptr<TestRoot> m_root;
    // Each is started with --own and the name it stands for; only m_wrenchdeck also gets --listen
    // pourdeck, so it is the only peer whose record shows what the program emits.
    PeerProcess m_wrenchdeck, m_reelcast, m_valvekeep;
    // Owns no name: what it emits under the others' interfaces is ignored.
    PeerProcess m_stranger;
    QtQuick2ApplicationViewer* m_viewer = nullptr;
    Event* m_event = nullptr;
};

void TstPourEvent::initTestCase()
{
    m_root.reset(new TestRoot);
    QVERIFY(m_root->isValid());
    QVERIFY(PourTest::prepareDatabase(QStringLiteral("zemlo")));
    // Log lines from here on are counted by the tests; init empties the capture before each test.
    LogCapture::instance().install();

    m_event = Event::instance();
    QVERIFY(m_event);
    // Event::instance() must already hold this name, since every peer and the introspection test
    // address the program by it.
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.tidewell.pourdeck"));

    QVERIFY(m_wrenchdeck.start({"--own", "wrenchdeck", "--listen", "pourdeck"}));
    QVERIFY(m_reelcast.start({"--own", "reelcast"}));
    QVERIFY(m_valvekeep.start({"--own", "valvekeep"}));
    QVERIFY(m_stranger.start({}));

    m_viewer = new QtQuick2ApplicationViewer;
    m_viewer->resize(400, 200);
    // The viewer is handed to the event before it is shown, so showPourdeck and
    // showWrenchdeckReceived act on this very window.
    m_event->setViewer(m_viewer);
    m_viewer->show();
    // Later isVisible checks only mean something once the window has really been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer));
}

void TstPourEvent::init()
{
    // Runs before every test function and before each data row; each peer is synced and then
    // cleared, and the log emptied, so waits and counts see only the current row's traffic.
    for (PeerProcess* p : {&m_wrenchdeck, &m_reelcast, &m_valvekeep, &m_stranger}) {
        QVERIFY(p->sync());
        p->clear();
    }
    LogCapture::instance().clear();
}

// Any name other than the three owned ones, such as "stranger", falls back to m_stranger.
PeerProcess* TstPourEvent::peer(const QString& name)
{
    if (name == "wrenchdeck")
        return &m_wrenchdeck;
    if (name == "reelcast")
        return &m_reelcast;
    if (name == "valvekeep")
        return &m_valvekeep;
    return &m_stranger;
}

void TstPourEvent::exportedInterface()
{
    // A second, separately named connection makes the calls reach the program through the bus
    // daemon as from another client, not from its own connection; it is dropped at the end.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "introspect");
    QVERIFY(other.isConnected());
    // An asynchronous call waited on with QTRY_VERIFY keeps the event loop turning, so this same
    // process can serve the request on its program connection.
    QDBusPendingCall call = other.asyncCall(QDBusMessage::createMethodCall(
        "org.tidewell.pourdeck", "/", "org.freedesktop.DBus.Introspectable", "Introspect"));
    QTRY_VERIFY(call.isFinished());
    QCOMPARE(call.reply().type(), QDBusMessage::ReplyMessage);

    QStringList methods, signalNames;
    // The introspection XML is the reply's first argument; methods and signals are children of
    // interface elements, so iface remembers the enclosing interface and only names inside
    // org.tidewell.pourdeck are collected.
    QXmlStreamReader xml(call.reply().arguments().value(0).toString());
    QString iface;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("interface"))
            iface = xml.attributes().value("name").toString();
        else if (iface == "org.tidewell.pourdeck" && xml.name() == QLatin1String("method"))
            methods << xml.attributes().value("name").toString();
        else if (iface == "org.tidewell.pourdeck" && xml.name() == QLatin1String("signal"))
            signalNames << xml.attributes().value("name").toString();
    }
    // Exactly one method is exported, so a newly exposed slot fails this comparison.
    QCOMPARE(methods, QStringList{"quitApp"});
    // Sorting makes the comparison independent of the order in which signals are listed.
    signalNames.sort();
    QCOMPARE(signalNames, (QStringList{"activity", "mainRunning", "showWrenchdeck"}));

    // The other slots are not reachable over the bus.
    for (const char* member : {"areYouAlive", "showPourdeck", "showWrenchdeckReceived", "userActive"}) {
        // Each of these slots must come back as an error reply, not be executed.
        QDBusPendingCall c = other.asyncCall(
            QDBusMessage::createMethodCall("org.tidewell.pourdeck", "/", "org.tidewell.pourdeck", member));
        QTRY_VERIFY(c.isFinished());
        QCOMPARE(c.reply().type(), QDBusMessage::ErrorMessage);
    }
    QDBusConnection::disconnectFromBus("introspect");
}

void TstPourEvent::followedSignals_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("qtSignal"); // empty: nothing is relayed
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<bool>("visibleAfter");

    // Rows share the window: "stranger cannot hide as the video player" expects it visible only
    // because "service program shows again" showed it just before.
    QTest::newRow("service program hides")
        << "wrenchdeck" << "emit showWrenchdeck" << QByteArray(SIGNAL(clearMenuResources())) << QVariantList{}
        << false;
    QTest::newRow("service program shows")
        << "wrenchdeck" << "emit showPourdeck" << QByteArray(SIGNAL(refreshPourdeck())) << QVariantList{} << true;
    QTest::newRow("video player hides")
        << "reelcast" << "emit showWrenchdeck" << QByteArray(SIGNAL(clearMenuResources())) << QVariantList{}
        << false;
    QTest::newRow("stranger cannot show")
        << "stranger" << "emit-as wrenchdeck showPourdeck" << QByteArray() << QVariantList{} << false;
    QTest::newRow("service program shows again")
        << "wrenchdeck" << "emit showPourdeck" << QByteArray(SIGNAL(refreshPourdeck())) << QVariantList{} << true;
    QTest::newRow("stranger cannot hide as the video player")
        << "stranger" << "emit-as reelcast showWrenchdeck" << QByteArray() << QVariantList{} << true;
    // The last value is the largest 32-bit unsigned number, so any truncation or sign change on
    // the way through would show in the compared arguments.
    QTest::newRow("merchandiser state")
        << "wrenchdeck" << "emit zemloState 8 1 2 268 4294967295"
        << QByteArray(SIGNAL(qmlZemloState(uint, uint, uint, uint, uint)))
        << QVariantList{8u, 1u, 2u, 268u, 4294967295u} << true;
    QTest::newRow("stranger's merchandiser state")
        << "stranger" << "emit-as wrenchdeck zemloState 2 2 2 2 2" << QByteArray() << QVariantList{} << true;
    QTest::newRow("demo mode") << "wrenchdeck" << "emit demoMode true" << QByteArray(SIGNAL(demoMode(bool)))
                               << QVariantList{true} << true;
    QTest::newRow("valve board availability")
        << "valvekeep" << "emit boardMFVAvailable 4 1" << QByteArray(SIGNAL(qmlMFVAvailable(uint, uint)))
        << QVariantList{4u, 1u} << true;
}

void TstPourEvent::followedSignals()
{
    QFETCH(QString, from);
    QFETCH(QString, command);
    QFETCH(QByteArray, qtSignal);
    QFETCH(QVariantList, args);
    QFETCH(bool, visibleAfter);

    // Every signal a peer can cause, counted.
    const QList<QByteArray> all = {SIGNAL(clearMenuResources()), SIGNAL(refreshPourdeck()),
                                   SIGNAL(qmlZemloState(uint, uint, uint, uint, uint)), SIGNAL(demoMode(bool)),
                                   SIGNAL(qmlMFVAvailable(uint, uint)), SIGNAL(shutTheAppDown())};
    // Spies are made before the command is sent so no emission is missed; QSignalSpy cannot be
    // copied, hence the unique_ptr vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QByteArray& s : all)
        spies.emplace_back(new QSignalSpy(m_event, s.constData()));

    PeerProcess* p = peer(from);
    p->send(command);
    // Syncing the peer and then round-tripping the bus ensures the peer's signal has reached the
    // program and been handled before anything is counted.
    QVERIFY(p->sync());
    busRoundTrip();

    for (size_t i = 0; i < all.size(); ++i) {
        // An empty qtSignal equals no entry, so for the stranger rows every spy must stay at zero.
        const bool expected = all[int(i)] == qtSignal;
        QCOMPARE(spies[i]->count(), expected ? 1 : 0);
        if (expected)
            QCOMPARE(spies[i]->takeFirst(), args);
    }
    QCOMPARE(m_viewer->isVisible(), visibleAfter);
}

// The slots are called directly here, not over the bus, to check the window's flags, state and
// size.
void TstPourEvent::showAndHide()
{
    // Hidden by the service program: no longer on top, no state.
    m_event->showWrenchdeckReceived();
    QVERIFY(!m_viewer->isVisible());
    // Hiding drops WindowStaysOnTopHint while keeping FramelessWindowHint.
    QCOMPARE(m_viewer->flags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
             Qt::WindowFlags(Qt::FramelessWindowHint));
    QCOMPARE(m_viewer->windowState(), Qt::WindowNoState);

    // Shown in normal mode: on top, same size.
    const QSize size = m_viewer->size();
    m_event->showPourdeck();
    QVERIFY(m_viewer->isVisible());
    QCOMPARE(m_viewer->flags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
             Qt::WindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    QCOMPARE(m_viewer->windowState(), Qt::WindowNoState);
    QCOMPARE(m_viewer->size(), size);

    // In portion-control mode the window is shown full screen.
    m_event->setUIFlags(Event::UI_FLAGS_PORTION_CONTROL);
    m_event->showWrenchdeckReceived();
    m_event->showPourdeck();
    QCOMPARE(m_viewer->windowState(), Qt::WindowFullScreen);
    // Normal mode is restored so later tests see a window that is not full screen.
    m_event->setUIFlags(Event::UI_FLAGS_NORMAL);
    m_event->showWrenchdeckReceived();
    m_event->showPourdeck();
    QCOMPARE(m_viewer->windowState(), Qt::WindowNoState);
}

void TstPourEvent::sentSignals()
{
    m_event->userActive();
    // Only m_wrenchdeck listens to pourdeck, so it is the peer that must record each signal; a
    // non-null waitFor result is taken as the line having arrived.
    QVERIFY(!m_wrenchdeck.waitFor("signal activity").isNull());
    m_event->mainIsRunning();
    QVERIFY(!m_wrenchdeck.waitFor("signal mainRunning").isNull());

    // The hidden button: the window goes, the service program opens its menu.
    QSignalSpy cleared(m_event, &Event::clearMenuResources);
    m_event->menuClicked();
    QVERIFY(!m_viewer->isVisible());
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(LogCapture::instance().count("load service menu"), 1);
    QVERIFY(!m_wrenchdeck.waitFor("signal showWrenchdeck").isNull());
    // The program shows itself again only once the service program answers, so the wait is a QTRY;
    // this leaves the window visible for later tests.
    m_wrenchdeck.send("emit showPourdeck");
    QTRY_VERIFY(m_viewer->isVisible());
}

void TstPourEvent::quitFromOwnUser()
{
    QSignalSpy quit(m_event, &Event::shutTheAppDown);
    // m_stranger runs as the same user as this test, so the call is accepted, answered and logged
    // with this process's effective uid.
    m_stranger.send("call pourdeck quitApp");
    QVERIFY(!m_stranger.waitFor("reply quitApp").isNull());
    QCOMPARE(quit.count(), 1);
    QCOMPARE(LogCapture::instance().count(
                 QStringLiteral("Event::quitApp from %1 (uid %2)").arg(m_stranger.uniqueName()).arg(::geteuid())),
             1);
}

// A client of another user is refused with an error and logged; the program
// goes on.
void TstPourEvent::quitFromOtherUser()
{
    if (::geteuid() != 0)
        QSKIP("needs root to start a client as another user");
    // The wrapper runs the peer program with uid and gid 65534 and no supplementary groups,
    // passing on its arguments.
    const QString wrapper = m_root->file("/tmp/peer-as-nobody");
    QVERIFY(PourTest::writeFile(wrapper, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups "
                                             + PeerProcess::program().toUtf8() + " \"$@\"\n"));
    QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("TIDEWELL_TESTPEER", wrapper.toUtf8());
    PeerProcess nobody;
    // The result is kept rather than checked at once so that the variable is unset even when start
    // fails; QVERIFY returns early on failure.
    const bool started = nobody.start({});
    qunsetenv("TIDEWELL_TESTPEER");
    QVERIFY(started);

    QSignalSpy quit(m_event, &Event::shutTheAppDown);
    nobody.send("call pourdeck quitApp");
    // On failure the whole error text is printed, so a different error name can be seen.
    const QString answer = nobody.waitFor("error quitApp");
    QVERIFY2(answer.contains("org.freedesktop.DBus.Error.AccessDenied"), qPrintable(answer));
    // The round trip makes sure a late shutTheAppDown would already be counted before zero is
    // asserted.
    busRoundTrip();
    QCOMPARE(quit.count(), 0);
    QCOMPARE(LogCapture::instance().count(
                 QStringLiteral("Event::quitApp refused for %1 (uid 65534)").arg(nobody.uniqueName())),
             1);
}

int main(int argc, char** argv)
{
    // A bus that clients of other users may join, for quitFromOtherUser.
    PrivateBus::ensure(argc, argv, TIDEWELL_ANYUSER_BUS_CONFIG);
    // The driver is registered before the Application is constructed.
    QSqlCipher::registerDriver();
    Application app(argc, argv);
    TstPourEvent test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pourevent.moc"
