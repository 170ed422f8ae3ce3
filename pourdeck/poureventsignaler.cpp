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

void EventSignaler::queuePour(uint valves, uint num, quint32 pourTime)
{
    if (hasPourWorker()) {
        POUR_INFO info;
        info.kind = 0;
        info.num = num;
        info.valves = valves;
        info.pourTime = pourTime;
        PourQueue::getInstance()->pourQueueAdd(info);
    }
    // One signal per record: the worker runs once per record, and runs that
    // find the record already taken by coalescing do nothing.
    emit signalStartPour(valves, num);
}

void EventSignaler::startPour(uint valves, uint num)
{
    queuePour(valves, num, startPourTime);
}

void EventSignaler::stopPour(uint num)
{
    queuePour(0, num, 0);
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
