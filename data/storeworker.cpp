#include "storeworker.h"

#include "databasebase.h"
#include "sqlquery.h"

#include <QCoreApplication>
#include <QPair>
#include <QQueue>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace StoreWorker {

namespace {

thread_local bool t_inWorker = false;

// Nothing here logs while holding the mutex: the log handler hands its
// copies over through post(), so a line logged under the mutex would wait
// for itself. Standard locks, which a thread checker sees.
struct State
{
    std::mutex mutex;
    std::condition_variable wake; // the thread: a job arrived, or stop()
    std::condition_variable idle; // waitIdle(): a job was done
    QQueue<QPair<QString, Job>> jobs;
    quint64 posted = 0;
    quint64 done = 0;
    QThread* thread = nullptr;
    bool stopping = false;
};

// Never freed, nor its thread object: threads that log while the process
// exits still find them.
State& state()
{
    static State* s = new State;
    return *s;
}

class WorkerThread : public QThread
{
protected:
    void run() override
    {
        t_inWorker = true;
        SqlQuery::setStopLockWaitMs(stopLockWaitMs);
        // The thread's connection stays open for the thread's life.
        DatabaseBase connection;
        State& s = state();
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(s.mutex);
                s.wake.wait(lock, [&s] { return !s.jobs.isEmpty() || s.stopping; });
                if (s.jobs.isEmpty())
                    break;
                job = s.jobs.dequeue().second;
            }
            job();
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                ++s.done;
            }
            s.idle.notify_all();
        }
    }
};

void stopAtExit()
{
    stop();
}

} // namespace

void post(const QString& what, Job job)
{
    State& s = state();
    QThread* toStart = nullptr;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.stopping) {
            dropped = true;
        } else {
            if (!s.thread) {
                s.thread = new WorkerThread;
                s.thread->setObjectName(QStringLiteral("StoreWorker"));
                toStart = s.thread;
            }
            s.jobs.enqueue(qMakePair(what, std::move(job)));
            ++s.posted;
            s.wake.notify_one();
        }
    }
    if (toStart) {
        toStart->start();
        qAddPostRoutine(stopAtExit);
    }
    if (dropped) {
        // After the end: standard output only, nothing that would post again.
        const QByteArray line = QStringLiteral("StoreWorker: stopped; not written: %1\n").arg(what).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
}

bool waitIdle(int timeoutMs)
{
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const quint64 target = s.posted;
    return s.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&s, target] { return s.done >= target; });
}

bool stop()
{
    State& s = state();
    QThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopping = true;
        thread = s.thread;
        s.wake.notify_all();
    }
    if (!thread)
        return true;
    thread->requestInterruption();
    // The last job may have begun its wait just before the request.
    if (thread->wait(stopLockWaitMs + SqlQuery::lockRetryMs + 2000))
        return true;
    const QByteArray line = QByteArrayLiteral("StoreWorker: the thread did not end; left alone\n");
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return false;
}

bool isWorkerThread()
{
    return t_inWorker;
}

} // namespace StoreWorker
