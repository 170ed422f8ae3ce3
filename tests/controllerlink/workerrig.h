#pragma once

// The controller worker in its own thread against the simulated board on a
// pseudo-terminal, wired as the controller API wires it, with a stand-in for
// the merchandiser link that has the link's signals and slots.

#include "simfixture.h"
#include "tabledictionary.h"
#include "zemlothread.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

class MerchStandIn : public QObject
{
    Q_OBJECT
public:
    enum Mode { Silent, Running, NotFound };

    MerchStandIn(Mode mode, const QString& port, const MERCH_STATUS_CLASS& first, bool reportFirst,
                 std::atomic<int>* destroyed)
        : m_mode(mode)
        , m_port(port)
        , m_first(first)
        , m_reportFirst(reportFirst)
        , m_destroyed(destroyed)
    {
    }
    ~MerchStandIn() override
    {
        // Where the link lives: its own thread.
        if (QThread::currentThread() == thread())
            ++*m_destroyed;
    }

    QStringList excluded() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_excluded;
    }

signals:
    void merchandiserRunning(QString strPort);
    void merchandiserDisconnected();
    void merchandiserState(MERCH_STATUS_CLASS sMerchStatus);
    void finished();

public slots:
    void run()
    {
        if (m_mode == Running)
            emit merchandiserRunning(m_port);
        else if (m_mode == NotFound)
            emit merchandiserDisconnected();
        if (m_reportFirst)
            emit merchandiserState(m_first);
    }
    void excludePort(QString port)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_excluded << port;
    }
    void report(MERCH_STATUS_CLASS status)
    {
        emit merchandiserState(status);
    }

private:
    Mode m_mode;
    QString m_port;
    MERCH_STATUS_CLASS m_first;
    bool m_reportFirst;
    std::atomic<int>* m_destroyed;
    mutable std::mutex m_mutex;
    QStringList m_excluded;
};

inline MERCH_STATUS_CLASS merchStatus(int sys, std::initializer_list<int> barrels)
{
    MERCH_STATUS_CLASS s;
    s.sysStatus = sys;
    for (int b : barrels)
        s.barrels << ZemloEnums::MERCH_BRL_STAT_ENUM(b);
    return s;
}

inline zsim::Options uiOnly()
{
    zsim::Options o;
    o.merch = false;
    return o;
}

// Settings of a rig; the timings are short, the board answers at once.
struct RigOptions
{
    int poll = 200;
    int retry = 1000;
    int noop = 40;
    int answerWindow = 250;
    int spacing = 20;
    int keyRelease = 20;
    int merchStartWait = 10000;
    bool merchLink = true;          // a stand-in
    bool realMerchLink = false;     // the real link instead of the stand-in
    MerchStandIn::Mode merchMode = MerchStandIn::Running;
    QString merchPort = QStringLiteral("/dev/null-merch");
    bool merchReports = false;
    MERCH_STATUS_CLASS merchFirst;
    bool saveUiPort = true;         // the board's port as the saved one
    QString extraPorts;             // instead of the board's port alone
};

class WorkerRig : public QObject
{
    Q_OBJECT
public:
    using Options = RigOptions;

    explicit WorkerRig(Options options = Options(), zsim::Options sim = uiOnly())
        : board(sim)
        , opt(options)
    {
    }
    ~WorkerRig() override { stop(5000); }

    // Builds the worker with the settings and starts its thread.
    void build()
    {
        TableDictionary::setDictionaryValue(QStringLiteral("zemloPollInterval"), opt.poll);
        TableDictionary::setDictionaryValue(QStringLiteral("zemloComRetry"), opt.retry);
        TableDictionary::setDictionaryValue(QStringLiteral("zemloSeqNoOp"), opt.noop);
        TableDictionary::setDictionaryValue(QStringLiteral("zemloUiPort"),
                                            opt.saveUiPort ? board.path() : QString());
        qputenv("TIDEWELL_EXTRA_SERIAL_PORTS",
                QFile::encodeName(opt.extraPorts.isEmpty() ? board.path() : opt.extraPorts));

        worker = new ZemloThread();
        worker->setPortTimings(opt.answerWindow, opt.spacing);
        worker->setKeyReleaseInterval(opt.keyRelease);
        worker->setMerchStartWait(opt.merchStartWait);
        if (opt.merchLink && !opt.realMerchLink) {
            const Options o = opt;
            std::atomic<MerchStandIn*>* slot = &merch;
            std::atomic<int>* made = &merchMade;
            std::atomic<int>* destroyed = &merchDestroyed;
            worker->setMerchFactory([o, slot, made, destroyed]() -> QObject* {
                auto* link = new MerchStandIn(o.merchMode, o.merchPort, o.merchFirst, o.merchReports, destroyed);
                slot->store(link);
                ++*made;
                return link;
            });
        }
        worker->moveToThread(&thread);
        // As the controller API wires it.
        connect(&thread, &QThread::started, worker, &ZemloThread::run);
        connect(worker, &ZemloThread::finished, &thread, &QThread::quit);
        connect(worker, &ZemloThread::finished, worker, &QObject::deleteLater);
        connect(this, &WorkerRig::toWorker, worker, &ZemloThread::request);
        connect(worker, &ZemloThread::notify, this, [this](SHARED_ZEMLO_MESSAGE m) {
            results << m;
            resultTimes << clock.elapsed();
        });
    }
    void start()
    {
        if (!worker)
            build();
        clock.start();
        thread.start();
    }

    SHARED_ZEMLO_MESSAGE send(ZEMLO_COMMAND_ENUM command, int barrel = 0, bool on = true)
    {
        SHARED_ZEMLO_MESSAGE m = ZEMLO_MESSAGE_STRUCT::create(command);
        m->nBarrel = barrel;
        m->bOn = on;
        emit toWorker(m);
        return m;
    }

    int answers(const SHARED_ZEMLO_MESSAGE& m) const
    {
        int n = 0;
        for (const SHARED_ZEMLO_MESSAGE& r : results)
            n += r == m ? 1 : 0;
        return n;
    }
    bool waitForAnswer(const SHARED_ZEMLO_MESSAGE& m, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return answers(m) > 0; }, timeoutMs);
    }
    // Index of the first result from `from` on that satisfies f, or -1.
    template <typename F>
    int findResult(F f, int from = 0) const
    {
        for (int i = from; i < results.size(); ++i) {
            if (f(results[i]))
                return i;
        }
        return -1;
    }
    template <typename F>
    int waitForResult(F f, int from = 0, int timeoutMs = 10000)
    {
        int i = -1;
        if (!QTest::qWaitFor([&] { return (i = findResult(f, from)) >= 0; }, timeoutMs))
            return -1;
        return i;
    }
    int countResults(ZEMLO_COMMAND_ENUM c, bool success, bool connected, int from = 0) const
    {
        int n = 0;
        for (int i = from; i < results.size(); ++i) {
            const SHARED_ZEMLO_MESSAGE& r = results[i];
            n += (r->eCommand == c && r->bSuccess == success && r->bConnected == connected) ? 1 : 0;
        }
        return n;
    }

    // The requests the board has seen, as payload hex.
    QStringList journal(size_t from = 0)
    {
        QStringList out;
        const std::vector<zsim::Request> all = board->journal();
        for (size_t i = from; i < all.size(); ++i)
            out << QString::fromLatin1(bytes(all[i].payload).toHex());
        return out;
    }
    size_t journalSize() { return board->journal().size(); }
    bool waitForJournal(size_t n, int timeoutMs = 10000) { return board->waitForRequests(n, timeoutMs); }
    // Waits until the board has seen the start-up reads and one poll cycle.
    bool waitConnected(int timeoutMs = 10000) { return waitForJournal(12, timeoutMs); }

    // Stops the worker as its owner does at quit; the time it took, or -1
    // when the thread did not end.
    qint64 stop(unsigned long waitMs)
    {
        if (!worker)
            return 0;
        QElapsedTimer t;
        t.start();
        const bool ended = ZemloThread::stopThread(&thread, waitMs);
        worker = nullptr;
        merch = nullptr;
        // The worker's deletion was posted to its thread and done as it ended.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ended ? t.elapsed() : -1;
    }

    SimBoard board;
    Options opt;
    QThread thread;
    ZemloThread* worker = nullptr;
    std::atomic<MerchStandIn*> merch{nullptr};
    std::atomic<int> merchMade{0};
    std::atomic<int> merchDestroyed{0};     // in the link's own thread
    QList<SHARED_ZEMLO_MESSAGE> results;
    QList<qint64> resultTimes;
    QElapsedTimer clock;

signals:
    void toWorker(SHARED_ZEMLO_MESSAGE m);
};
