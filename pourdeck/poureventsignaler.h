#pragma once

#include "pourqueue.h"

#include <QObject>
#include <QString>

#include <atomic>

// The pour program's EventSignaler: the pages' (and the portion-control
// back end's) way into the pour pipeline. A start or stop is queued in the
// PourQueue and announced with signalStartPour; the Valvekeep worker, in its
// own thread, takes it from there. Only where such a worker runs (the valve
// board model) is anything queued: elsewhere the requests go nowhere.
//
// Process-wide; main creates it and deletes it after the event loop. The
// pages reach it as the context property `eventSignaler`. (The service
// program has an unrelated class of the same name.)
class EventSignaler : public QObject
{
    Q_OBJECT
public:
    // The instance, created when missing.
    static EventSignaler* createInstance();
    // The instance, or null before createInstance and after destroyInstance.
    static EventSignaler* instance();
    static void destroyInstance();

    // Every start opens the valves for this long (13.0 s, in tenths of a
    // second); the caller ends a pour earlier with stopPour.
    static constexpr quint32 startPourTime = 130;

    // What became of a start or stop (pourResult).
    enum PourResult {
        PourConfirmed = 0, // the hardware manager confirmed it
        PourFailed = 1,    // refused or unanswered, also when sent again
        PourNotSent = 2,   // replaced by a newer request of its board, or the program ended first
    };
    Q_ENUM(PourResult)

    // Both return the request's number, which its pourResult carries; 0
    // when no worker takes requests (then nothing is sent, and no result
    // comes).
    Q_INVOKABLE uint startPour(uint valves, uint num);
    Q_INVOKABLE uint stopPour(uint num);
    Q_INVOKABLE void mfvConfig(uint waterDelayOn, uint waterDelayOff, uint num);
    Q_INVOKABLE void collectPourStat(QString brandId, QString selectedIDFlavors, int count, int msec);
    Q_INVOKABLE void collectValveStat(int mfvAddress, int valves, int msec);

    // The worker tells a request's result, from its own thread; pourResult
    // follows in this object's thread.
    void reportPour(const POUR_INFO& info, PourResult result);

signals:
    void signalStartPour(uint valves, uint num);
    void signalStopPour(uint num); // declared for the pages; nothing emits it
    void signalMfvConfig(uint waterDelayOn, uint waterDelayOff, uint num);
    void signalCollectPourStat(QString brandId, QString selectedIDFlavors, int count, int msec);
    void signalCollectValveStat(int mfvAddress, int valves, int msec);
    // Once for every request that startPour or stopPour numbered.
    void pourResult(uint id, uint num, uint valves, int result);

private:
    EventSignaler() = default;
    ~EventSignaler() override = default;
    Q_DISABLE_COPY(EventSignaler)

    uint queuePour(uint valves, uint num, quint32 pourTime);
    bool hasPourWorker() const;

    std::atomic<quint32> m_lastId{0};

    static EventSignaler* s_instance;
};
