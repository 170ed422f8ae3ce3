// The controller worker on the in-process board: the barrel key sequences
// step by step with their read-back, each request answered once, and the
// loss and return of the board, without a pseudo-terminal and without a
// fixed wait. The line's timing (spacing, answer windows, unplugging a real
// port) is tested on the pseudo-terminal in tst_zemlothread.cpp.

#include "boardtransport.h"
#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "tabledictionary.h"
#include "testroot.h"
#include "uiconfig.h"
#include "zemlothread.h"

#include <QThread>
#include <QtTest>

namespace {

const QString kPort = QStringLiteral("inprocess-ui");

class BoardWorker : public QObject
{
    Q_OBJECT
public:
    // By default polls far apart, so that only what a test asks for runs;
    // retries and the pauses of a sequence short.
    explicit BoardWorker(int pollMs = 600000, int pauseMs = 5)
    {
        TableDictionary::setDictionaryValue(QStringLiteral("zemloPollInterval"), pollMs);
        TableDictionary::setDictionaryValue(QStringLiteral("zemloComRetry"), 50);
        TableDictionary::setDictionaryValue(QStringLiteral("zemloSeqNoOp"), pauseMs);
        TableDictionary::setDictionaryValue(QStringLiteral("zemloUiPort"), kPort);

        worker = new ZemloThread();
        std::shared_ptr<InProcessBoard> l = line;
        worker->setLine([l] {
            std::lock_guard<std::mutex> lock(l->mutex);
            return l->ports;
        }, std::make_unique<BoardTransport>(line));
        worker->setPortTimings(300, 0);
        worker->setKeyReleaseInterval(0);
        worker->setMerchFactory({}); // no merchandiser link
        worker->moveToThread(&thread);
        connect(&thread, &QThread::started, worker, &ZemloThread::run);
        connect(worker, &ZemloThread::finished, &thread, &QThread::quit);
        connect(worker, &ZemloThread::finished, worker, &QObject::deleteLater);
        connect(this, &BoardWorker::toWorker, worker, &ZemloThread::request);
        connect(worker, &ZemloThread::notify, this, [this](SHARED_ZEMLO_MESSAGE m) { results << m; });
        thread.start();
    }
    ~BoardWorker() override
    {
        ZemloThread::stopThread(&thread, 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SHARED_ZEMLO_MESSAGE send(ZEMLO_COMMAND_ENUM command, int barrel = 0, bool on = true)
    {
        SHARED_ZEMLO_MESSAGE m = ZEMLO_MESSAGE_STRUCT::create(command);
        m->nBarrel = barrel;
        m->bOn = on;
        emit toWorker(m);
        return m;
    }
    int answers(const SHARED_ZEMLO_MESSAGE& m) const { return int(results.count(m)); }
    bool waitForAnswer(const SHARED_ZEMLO_MESSAGE& m)
    {
        return QTest::qWaitFor([&] { return answers(m) > 0; }, 20000);
    }
    // A connection report of this state after result index from.
    bool waitForConnection(bool connected, int from = 0)
    {
        return QTest::qWaitFor(
            [&] {
                for (int i = from; i < results.size(); ++i) {
                    if (results[i]->eCommand == ZCE_NONE && results[i]->bConnected == connected)
                        return true;
                }
                return false;
            },
            20000);
    }
    // Connected, with the start-up reads and the first poll cycle done.
    bool waitReady()
    {
        return waitForConnection(true)
            && QTest::qWaitFor([&] { return line->requestHex().size() >= 12; }, 20000)
            && waitForAnswer(send(ZCE_GET_STATE));
    }

    std::shared_ptr<InProcessBoard> line = std::make_shared<InProcessBoard>();
    QThread thread;
    ZemloThread* worker = nullptr;
    QList<SHARED_ZEMLO_MESSAGE> results;

signals:
    void toWorker(SHARED_ZEMLO_MESSAGE m);
};

} // namespace

class TestZemloThreadBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QSqlCipher::registerDriver();
        QVERIFY(m_root.isValid());
        SqlQuery::lockRetryMs = 20;
        DatabaseHelper helper;
        QVERIFY(DatabaseHelper::initializeDatabase());
        UiConfig::getInstance()->setSystemType(UiConfig::ZEMLO);
    }

    void keySequences_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("barrel");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("frames");  // from the redraw to the state read
        QTest::addColumn<int>("barrelState");     // of that barrel afterwards
        QTest::addColumn<bool>("ok");

        auto keys = [](const char* screen, int downs, const char* key) {
            QStringList f{"27", QString::fromLatin1(screen)};
            for (int i = 0; i < downs; ++i)
                f << "290002" << "290000";
            f << QString::fromLatin1(key) << "290000" << "0f";
            return f;
        };
        QTest::newRow("barrel 2 on") << int(ZCE_SET_BARREL) << 2 << true << keys("2502", 2, "290040") << 1 << true;
        QTest::newRow("barrel 0 off") << int(ZCE_SET_BARREL) << 0 << false << keys("2502", 0, "290080") << 0 << true;
        QTest::newRow("defrost 1") << int(ZCE_SET_DEFROST) << 1 << false << keys("2502", 1, "290020") << 3 << true;
        QTest::newRow("spin 3") << int(ZCE_SET_SPIN) << 3 << true << keys("250b", 3, "290020") << 2 << true;
        QTest::newRow("purge 1") << int(ZCE_SET_PURGE) << 1 << true << keys("250b", 1, "290080") << 6 << true;
        QTest::newRow("fill 0") << int(ZCE_SET_FILL) << 0 << false << keys("250b", 0, "290040") << 7 << true;
        QTest::newRow("brix 2 on") << int(ZCE_SET_BRIX) << 2 << true << keys("250e", 2, "290080") << 11 << true;
        QTest::newRow("motor calibration 1") << int(ZCE_CAL_MOTOR) << 1 << true << keys("250f", 1, "290040") << 12
                                             << true;
        QTest::newRow("motor calibration off") << int(ZCE_CAL_MOTOR) << 1 << false << QStringList() << -1 << false;
        QTest::newRow("barrel 4 of 4") << int(ZCE_SET_BARREL) << 4 << true << QStringList() << -1 << false;
        QTest::newRow("barrel -1") << int(ZCE_SET_BARREL) << -1 << true << QStringList() << -1 << false;
    }

    void keySequences()
    {
        QFETCH(int, command);
        QFETCH(int, barrel);
        QFETCH(bool, on);
        QFETCH(QStringList, frames);
        QFETCH(int, barrelState);
        QFETCH(bool, ok);

        BoardWorker rig;
        QVERIFY(rig.waitReady());
        rig.line->clearRequests();
        const int firstResult = rig.results.size();
        const SHARED_ZEMLO_MESSAGE request = rig.send(ZEMLO_COMMAND_ENUM(command), barrel, on);
        QVERIFY(rig.waitForAnswer(request));
        QCOMPARE(request->bSuccess, ok);
        // A request sent after it is answered after it: by then a second
        // answer would have come.
        QVERIFY(rig.waitForAnswer(rig.send(ZCE_GET_VERSION)));
        QCOMPARE(rig.answers(request), 1);

        const QStringList seen = rig.line->requestHex();
        const int redraw = seen.indexOf(QStringLiteral("27"));
        if (!ok) {
            QCOMPARE(redraw, -1);
            const int at = rig.results.indexOf(request);
            QVERIFY(at >= 0 && at + 1 < rig.results.size());
            QCOMPARE(rig.results[at + 1]->eCommand, ZCE_GET_ERRORS);
            return;
        }
        QVERIFY(redraw >= 0);
        QCOMPARE(seen.mid(redraw, frames.size()), frames);
        // The state read comes back right before the completion.
        const int done = rig.results.indexOf(request);
        QVERIFY(done > firstResult);
        int read = done - 1;
        while (read > firstResult && rig.results[read]->eCommand != ZCE_GET_STATE)
            --read;
        QCOMPARE(rig.results[read]->eCommand, ZCE_GET_STATE);
        QVERIFY(rig.results[read]->spState && rig.results[read]->spState->barrelState.size() == 4);
        QCOMPARE(rig.results[read]->spState->barrelState.at(barrel), barrelState);
        // The board spins a barrel it calibrates; the worker reports it so.
        std::lock_guard<std::mutex> lock(rig.line->mutex);
        QCOMPARE(int(rig.line->board.barrelState[barrel]), command == ZCE_CAL_MOTOR ? 2 : barrelState);
    }

    // The sequence runner waits the pauses between the steps itself: the
    // worker serves another request meanwhile, and the sequence goes on
    // where it stood.
    void requestServedDuringAPause()
    {
        // Four pauses of 500 ms in a barrel-0 sequence.
        BoardWorker rig(600000, 500);
        QVERIFY(rig.waitReady());
        rig.line->clearRequests();
        const SHARED_ZEMLO_MESSAGE barrel = rig.send(ZCE_SET_BARREL, 0, true);
        QVERIFY(QTest::qWaitFor([&] { return rig.line->requestHex().contains(QStringLiteral("27")); }, 20000));
        const SHARED_ZEMLO_MESSAGE version = rig.send(ZCE_GET_VERSION);
        QVERIFY(rig.waitForAnswer(version));
        QVERIFY(version->bSuccess);
        QCOMPARE(rig.answers(barrel), 0);
        QVERIFY(rig.waitForAnswer(barrel));
        QVERIFY(barrel->bSuccess);
        QCOMPARE(rig.answers(barrel), 1);
        // The version read went out between the redraw and the key press.
        const QStringList seen = rig.line->requestHex();
        const int redraw = seen.indexOf(QStringLiteral("27"));
        const int read = seen.indexOf(QStringLiteral("01"), redraw);
        const int key = seen.indexOf(QStringLiteral("290040"), redraw);
        QVERIFY(redraw >= 0 && read > redraw && key > read);
        QCOMPARE(seen.mid(key, 3), (QStringList{"290040", "290000", "0f"}));
        QCOMPARE(rig.results.indexOf(version) < rig.results.indexOf(barrel), true);
    }

    // A step without answer ends its sequence: the request is answered once,
    // failed, no later step goes out, and the worker connects again.
    void failedStepEndsTheSequence()
    {
        BoardWorker rig;
        QVERIFY(rig.waitReady());
        rig.line->clearRequests();
        // The redraw is answered, the screen selection is not.
        rig.line->inject(InProcessBoard::None);
        rig.line->inject(InProcessBoard::NoAnswer);
        const SHARED_ZEMLO_MESSAGE barrel = rig.send(ZCE_SET_BARREL, 1, true);
        QVERIFY(rig.waitForAnswer(barrel));
        QVERIFY(!barrel->bSuccess);
        const SHARED_ZEMLO_MESSAGE after = rig.send(ZCE_GET_STATUS);
        QVERIFY(rig.waitForAnswer(after));
        QVERIFY(after->bSuccess);
        QCOMPARE(rig.answers(barrel), 1);
        const QStringList seen = rig.line->requestHex();
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.mid(0, 2), (QStringList{"27", "2502"}));
        QVERIFY(!seen.contains(QStringLiteral("290002")));
        QVERIFY(!seen.contains(QStringLiteral("290040")));
        // The connection is read again from the start: the versions.
        QVERIFY(QTest::qWaitFor([&] { return rig.line->requestHex().mid(2).contains(QStringLiteral("01")); },
                                20000));
    }

    // A poll without answer: the connection is checked, the search finds no
    // board and the loss is reported; the board back, the next retry finds it.
    void boardLostAndBack()
    {
        BoardWorker rig(50);
        QVERIFY(rig.waitReady());
        const int from = rig.results.size();
        {
            std::lock_guard<std::mutex> lock(rig.line->mutex);
            rig.line->ports.clear();
        }
        rig.line->inject(InProcessBoard::NoAnswer, 1000000);
        QVERIFY(rig.waitForConnection(false, from));

        const int back = rig.results.size();
        {
            std::lock_guard<std::mutex> lock(rig.line->mutex);
            rig.line->faults.clear();
            rig.line->ports << kPort;
        }
        QVERIFY(rig.waitForConnection(true, back));
        const SHARED_ZEMLO_MESSAGE again = rig.send(ZCE_GET_STATUS);
        QVERIFY(rig.waitForAnswer(again));
        QVERIFY(again->bSuccess && again->bConnected);
    }

private:
    TestRoot m_root;
};

QTEST_GUILESS_MAIN(TestZemloThreadBoard)
#include "tst_zemlothreadboard.moc"
