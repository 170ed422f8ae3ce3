// The worker's merchandiser status, as the controller API is told it, from
// what the link reported: a table over system type, controller connection
// and whether the link has claimed its port.
#include "zemlomerchsupervisor.h"

#include <QtTest>

using E = ZemloEnums;
using Barrels = QVector<E::MERCH_BRL_STAT_ENUM>;
// The QVector of enum values must be a registered metatype before addColumn and QFETCH can carry
// it.
Q_DECLARE_METATYPE(Barrels)

class TestZemloMerchSupervisor : public QObject
{
    Q_OBJECT

private slots:
    void derive_data()
    {
        QTest::addColumn<int>("sys");
        QTest::addColumn<Barrels>("barrels");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<bool>("merchPort");
        QTest::addColumn<int>("wantSys");
        QTest::addColumn<Barrels>("wantBarrels");

        const Barrels run(4, E::MBS_BRL_RUN);
        const Barrels cool(4, E::MBS_BRL_COOL);
        const Barrels mixed{E::MBS_BRL_RUN, E::MBS_BRL_OFF, E::MBS_UNKNOWN, E::MBS_BRL_COOL};
        // With the controller connected, the port claimed and no gateway, the reported status
        // passes through unchanged, even for unknown barrels.
        QTest::newRow("as reported") << int(E::MSS_OFF_MODE) << mixed << true << false << true
                                     << int(E::MSS_OFF_MODE) << mixed;
        // A lost controller sets the system state to MSS_COMM_ERROR but leaves the reported
        // barrels as they were.
        QTest::newRow("controller away") << int(E::MSS_RUN_MODE) << run << false << false << true
                                         << int(E::MSS_COMM_ERROR) << run;
        QTest::newRow("no merchandiser port") << int(E::MSS_RUN_MODE) << run << true << false << false
                                              << int(E::MSS_COMM_ERROR) << run;
        // In gateway mode the report is ignored: the system state becomes MSS_RUN_MODE and every
        // barrel MBS_BRL_COOL, even without a merchandiser port.
        QTest::newRow("gateway: running, cooling") << int(E::MSS_OFF_MODE) << mixed << true << true << false
                                                   << int(E::MSS_RUN_MODE) << cool;
        // Even in gateway mode, a lost controller gives MSS_COMM_ERROR, while the barrels stay
        // cooling.
        QTest::newRow("gateway, controller away") << int(E::MSS_UNKNOWN) << mixed << false << true << false
                                                  << int(E::MSS_COMM_ERROR) << cool;
    }

    void derive()
    {
        QFETCH(int, sys);
        QFETCH(Barrels, barrels);
        QFETCH(bool, connected);
        QFETCH(bool, gateway);
        QFETCH(bool, merchPort);
        QFETCH(int, wantSys);
        QFETCH(Barrels, wantBarrels);
        ZemloMerchSupervisor::Status reported;
        reported.sys = sys;
        reported.barrels = barrels;
        const ZemloMerchSupervisor::Status s = ZemloMerchSupervisor::derive(reported, connected, gateway, merchPort);
        QCOMPARE(s.sys, wantSys);
        QCOMPARE(s.barrels, wantBarrels);
    }

    // Reports of the link: short barrel lists are filled up, the port is
    // told on, a change of the derived status is logged once.
    void reports()
    {
        ZemloMerchSupervisor merch;
        QSignalSpy port(&merch, &ZemloMerchSupervisor::portKnown);
        QSignalSpy state(&merch, &ZemloMerchSupervisor::stateReported);
        // No port has been claimed yet, so the derived state is MSS_COMM_ERROR whatever was
        // reported.
        merch.update(true, false);
        QCOMPARE(merch.current().sys, int(E::MSS_COMM_ERROR));
        merch.merchandiserRunning(QStringLiteral("/dev/ttyS1"));
        QCOMPARE(port.count(), 1);
        QCOMPARE(merch.port(), QStringLiteral("/dev/ttyS1"));
        MERCH_STATUS_CLASS status;
        status.sysStatus = E::MSS_RUN_MODE;
        // Only one barrel is given here; the lines below show it padded to four with MBS_UNKNOWN.
        status.barrels = {E::MBS_BRL_RUN};
        merch.merchandiserState(status);
        QCOMPARE(state.count(), 1);
        // The log line comes from the next update, which changes the derived status. ignoreMessage
        // must therefore be registered before that call, and a missing or second line fails the
        // test.
        QTest::ignoreMessage(QtDebugMsg,
                             "ZemloThread::merchandiserState MSS_RUN_MODE MBS_BRL_RUN MBS_UNKNOWN MBS_UNKNOWN MBS_UNKNOWN");
        merch.update(true, false);
        QCOMPARE(merch.current().sys, int(E::MSS_RUN_MODE));
        QCOMPARE(merch.current().barrels,
                 (Barrels{E::MBS_BRL_RUN, E::MBS_UNKNOWN, E::MBS_UNKNOWN, E::MBS_UNKNOWN}));
        // No link: the start does not wait.
        QVERIFY(merch.start(QString(), {}));
    }
};

QTEST_GUILESS_MAIN(TestZemloMerchSupervisor)
#include "tst_zemlomerchsupervisor.moc"
