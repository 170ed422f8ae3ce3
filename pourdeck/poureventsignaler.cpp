#include "poureventsignaler.h"

#include "pourqueue.h"

#include <QMetaMethod>

EventSignaler* EventSignaler::s_instance = nullptr;

EventSignaler* EventSignaler::createInstance()
{
    if (!s_instance)
        s_instance = new EventSignaler;
    return s_instance;
}

EventSignaler* EventSignaler::instance()
{
    return s_instance;
}

void EventSignaler::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

bool EventSignaler::hasPourWorker() const
{
    // The Valvekeep worker connects itself to signalStartPour; without it a
    // queued record would never be taken and the queue would only grow.
    return isSignalConnected(QMetaMethod::fromSignal(&EventSignaler::signalStartPour));
}

uint EventSignaler::queuePour(uint valves, uint num, quint32 pourTime)
{
    POUR_INFO info;
    if (hasPourWorker()) {
        info.kind = 0;
        info.num = num;
        info.valves = valves;
        info.pourTime = pourTime;
        do {
            info.id = ++m_lastId;
        } while (info.id == 0);
        PourQueue::getInstance()->pourQueueAdd(info);
    }
    // One signal per record: the worker runs once per record, and runs that
    // find the record already taken by coalescing do nothing.
    emit signalStartPour(valves, num);
    return info.id;
}

uint EventSignaler::startPour(uint valves, uint num)
{
    return queuePour(valves, num, startPourTime);
}

uint EventSignaler::stopPour(uint num)
{
    return queuePour(0, num, 0);
}

void EventSignaler::reportPour(const POUR_INFO& info, PourResult result)
{
    if (info.id == 0)
        return;
    // Told in this object's (the GUI) thread, whichever thread reports it.
    const uint id = info.id, num = info.num, valves = info.valves;
    QMetaObject::invokeMethod(
        this, [this, id, num, valves, result] { emit pourResult(id, num, valves, int(result)); },
        Qt::QueuedConnection);
}

void EventSignaler::mfvConfig(uint waterDelayOn, uint waterDelayOff, uint num)
{
    emit signalMfvConfig(waterDelayOn, waterDelayOff, num);
}

void EventSignaler::collectPourStat(QString brandId, QString selectedIDFlavors, int count, int msec)
{
    emit signalCollectPourStat(brandId, selectedIDFlavors, count, msec);
}

void EventSignaler::collectValveStat(int mfvAddress, int valves, int msec)
{
    emit signalCollectValveStat(mfvAddress, valves, msec);
}
