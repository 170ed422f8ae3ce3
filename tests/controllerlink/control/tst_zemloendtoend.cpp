// The controller API against the simulated board on pseudo-terminals, the
// pour program's stand-in on a private bus and a snapshot-socket client: a
// barrel state changed at the board arrives as the page signal, as
// zemloState at the peer and in the next snapshot document; the totals
// reach zemloTotals; the worker stops within a bound when the API goes.
#include "controlfixture.h"
#include "event.h"
#include "peerprocess.h"
#include "privatebus.h"
#include "zemlocontrol.h"
#include "zemloeventpublisher.h"
#include "zsimulator.h"

#include <QGuiApplication>
#include <QTemporaryDir>

using E = ZemloEnums;

class TestZemloEndToEnd : public QObject
{
    Q_OBJECT

    ControlDb db;
    QTemporaryDir simDir{QStringLiteral("/tmp/twsim-XXXXXX")};
    std::unique_ptr<zsim::Simulator> sim;
    PeerProcess pourdeck;

    // The newest zemloState line of the peer whose barrel 2 code is code.
    bool peerSaw(int code, int timeoutMs)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString& l : pourdeck.pending()) {
                    const QStringList f = l.split(' ');
                    if (f.size() == 7 && f.at(1) == "zemloState" && f.at(4).toInt() == code)
                        return true;
                }
                return false;
            },
            timeoutMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(db.setUp({{"zemloSnapRate", "0"}}));
        zsim::Options options;
        options.dir = simDir.path().toStdString();
        sim = std::make_unique<zsim::Simulator>(options);
        std::string error;
        QVERIFY2(sim->start(&error), error.c_str());
        qputenv("TIDEWELL_EXTRA_SERIAL_PORTS",
                QStringLiteral("%1:%2")
                    .arg(QString::fromStdString(sim->path(zsim::PortId::Ui)),
                         QString::fromStdString(sim->path(zsim::PortId::Merch)))
                    .toLocal8Bit());
        QVERIFY(pourdeck.start({"--own", "pourdeck"}));
        Event::getInstance();
    }

    void barrelChangeReachesEveryone()
    {
        QVERIFY(DatabaseBase::genericQuery("DELETE FROM zemloTotals"));
        ZemloEventPublisher publisher;
        auto control = std::make_unique<ZemloControl>(&publisher);
        QSignalSpy stateChanged(control.get(), &ZemloControl::stateChanged);
        QTRY_VERIFY_WITH_TIMEOUT(control->isConnected(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!control->getState().isEmpty(), 10000);
        QCOMPARE(control->getVersions(), (QStringList{"3.12", "2.5", "1.7", "1.0"}));
        // The board's cooling barrels are published as starting up.
        QVERIFY(peerSaw(E::MBS_BRL_STARTUP, 15000));

        SnapshotClient client;
        QVERIFY(client.connect());
        QJsonObject doc = client.nextDocument();
        QCOMPARE(doc.size(), 74);
        QCOMPARE(doc.value("b2_state").toString(), QStringLiteral("7318"));

        pourdeck.clear();
        stateChanged.clear();
        sim->command("barrel 2 spin");
        QTRY_COMPARE_WITH_TIMEOUT(control->getState().value(2), int(E::ZBS_SPIN), 10000);
        QVERIFY(stateChanged.count() >= 1);
        QVERIFY(peerSaw(E::MBS_BRL_SPIN, 10000));
        QVERIFY(QTest::qWaitFor([&] { return client.nextDocument(100).value("b2_state").toString() == "7322"; },
                                10000));

        // A full cycle of totals is stored (one exchange at least every
        // 700 ms, the line's spacing, with polls in between).
        QTRY_COMPARE_WITH_TIMEOUT(
            DatabaseBase::genericGetColumn("SELECT count(DISTINCT total_id) FROM zemloTotals").toInt(), 39, 120000);

        // Going away while connected stops the worker within its bound.
        QElapsedTimer clock;
        clock.start();
        control.reset();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }
};

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QGuiApplication app(argc, argv);
    TestZemloEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zemloendtoend.moc"
