// The pages' playlist relay: eventSignaler.setPlaylist(url), called from
// script as the IoT page does, reaches the video player (a test peer owning
// its bus name) as setPlaylist(url), through the bus endpoint.
#include "qmlcontext.h"
#include "event.h"
#include "eventsignaler.h"
#include "peerprocess.h"
#include "privatebus.h"
#include "testroot.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QtTest>

#include <memory>

class TestPlaylistRelay : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRoot> m_root;
    PeerProcess m_reelcast;

private slots:
    void initTestCase()
    {
        m_root = std::make_unique<TestRoot>();
        QVERIFY(m_root->isValid());
        QVERIFY(m_reelcast.start({"--own", "reelcast"}));
    }

    void relayReachesTheVideoPlayer()
    {
        // Before the instance exists nothing is sent (and nothing breaks).
        QVERIFY(!EventSignaler::_instance);

        EventSignaler* signaler = EventSignaler::getInstance();
        QCOMPARE(EventSignaler::getInstance(), signaler);
        QObject::connect(signaler, &EventSignaler::signalSetPlaylist, Event::getInstance(),
                         &Event::sendVideoPlaylist);

        QQmlEngine engine;
        WrenchdeckContext objects;
        objects.eventSignaler = signaler;
        publishWrenchdeckObjects(engine.rootContext(), objects);
        const QString url = QStringLiteral("http://127.0.0.1:8080/feed?id=7&name=caf\u00e9");
        QQmlExpression call(engine.rootContext(), nullptr,
                            QStringLiteral("eventSignaler.setPlaylist(\"%1\")").arg(url));
        m_reelcast.clear();
        call.evaluate();
        QVERIFY2(!call.hasError(), qPrintable(call.error().toString()));
        QCOMPARE(m_reelcast.waitFor(QStringLiteral("call ")), QStringLiteral("call setPlaylist ") + url);
    }
};

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QCoreApplication app(argc, argv);
    TestPlaylistRelay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_eventsignaler.moc"
