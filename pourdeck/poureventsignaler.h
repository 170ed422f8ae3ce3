#pragma once

#include <QObject>
#include <QString>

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

    Q_INVOKABLE void startPour(uint valves, uint num);
    Q_INVOKABLE void stopPour(uint num);
    Q_INVOKABLE void mfvConfig(uint waterDelayOn, uint waterDelayOff, uint num);
    Q_INVOKABLE void collectPourStat(QString brandId, QString selectedIDFlavors, int count, int msec);
    Q_INVOKABLE void collectValveStat(int mfvAddress, int valves, int msec);

signals:
    void signalStartPour(uint valves, uint num);
    void signalStopPour(uint num); // declared for the pages; nothing emits it
    void signalMfvConfig(uint waterDelayOn, uint waterDelayOff, uint num);
    void signalCollectPourStat(QString brandId, QString selectedIDFlavors, int count, int msec);
    void signalCollectValveStat(int mfvAddress, int valves, int msec);

private:
    EventSignaler() = default;
    ~EventSignaler() override = default;
    Q_DISABLE_COPY(EventSignaler)

    void queuePour(uint valves, uint num, quint32 pourTime);
    bool hasPourWorker() const;

    static EventSignaler* s_instance;
};
