#pragma once

#include "poureventsignaler.h"
#include "pourqueue.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThread>

class QDBusPendingCallWatcher;

// The worker that stands for the hardware manager inside the pour program:
// it lives in a thread of its own (on the valve-board model only) and makes
// the calls of Event there. Its work arrives as queued signals of
// EventSignaler; the pour details themselves come from the PourQueue.
//
// It never waits for the manager's answer: each request goes out as it is
// taken, so a stop reaches the manager at once, even while the answer to
// its start is still outstanding (the bus keeps the order of one
// connection's calls, so the manager sees the start first). An answer that
// does not confirm a request (a refusal, an error, the call's time-out) is
// followed by a short pause and the request sent again, a start once, a stop
// up to stopAttempts times in all; never when a newer request of the same
// board has been taken or waits, so a start the crew has ended is not sent
// again. Each numbered request's result goes back to its caller through
// EventSignaler::pourResult.
class Valvekeep : public QObject
{
    Q_OBJECT
public:
    // Build in the GUI thread, then move to the worker thread: the
    // connections made here are automatic, so the slots run in the worker's
    // thread once it is moved.
    explicit Valvekeep(QObject* parent = nullptr);

    // How long after start-up the availability of the boards is asked.
    static constexpr int availabilityDelayMs = 2000;
    // Attempts of one request before it counts as failed.
    static constexpr int startAttempts = 2;
    static constexpr int stopAttempts = 5;

    // At quit, in the worker's thread after its event loop has ended: the
    // requests still queued are taken (their starts are not sent), and every
    // board that may be pouring (a start went out and no stop was confirmed
    // since) or has a stop waiting gets a stop, sent again while it is not
    // confirmed, all within budgetMs.
    void closeAtQuit(int budgetMs);

public slots:
    // The arguments are not used: the request to carry out is the next one
    // of the queue (which may already be taken, then nothing happens).
    void startPour(uint valves, uint num);
    void mfvConfig(uint waterDelayOn, uint waterDelayOff, uint num);
    void checkPortAvailability();

private:
    struct Request
    {
        POUR_INFO info;
        quint64 serial = 0; // order of taking, per worker
        int attempt = 1;
    };

    static bool isStop(const POUR_INFO& info) { return info.valves == 0; }
    void take(const POUR_INFO& info);
    void send(const Request& request);
    void answered(QDBusPendingCallWatcher* call, const Request& request);
    // A newer request of the board was taken or waits in the queue.
    bool superseded(const Request& request) const;
    void finish(const Request& request, EventSignaler::PourResult result);

    quint64 m_serial = 0;
    QHash<quint32, quint64> m_newest; // per board: the serial of its newest request
    QSet<quint32> m_open;             // boards that may be pouring
};

// The Valvekeep worker's thread: runs the worker's event loop, and once
// that has ended (quitApp), the worker's closeAtQuit. The worker is moved
// to the thread when the thread is built.
class ValvekeepThread : public QThread
{
    Q_OBJECT
public:
    ValvekeepThread(Valvekeep* worker, int quitBudgetMs, QObject* parent = nullptr);

protected:
    void run() override;

private:
    Valvekeep* m_worker;
    int m_quitBudgetMs;
};
