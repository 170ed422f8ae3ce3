#include "valvekeep.h"

#include "pourevent.h"
#include "poureventsignaler.h"
#include "pourqueue.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

Valvekeep::Valvekeep(QObject* parent)
    : QObject(parent)
{
    EventSignaler* signaler = EventSignaler::createInstance();
    connect(signaler, &EventSignaler::signalStartPour, this, &Valvekeep::startPour);
    connect(signaler, &EventSignaler::signalMfvConfig, this, &Valvekeep::mfvConfig);
    // The string form connects the timer's signal with an automatic
    // connection decided when it fires, so the check runs in the worker's
    // thread even though the timer is armed here, before the move.
    QTimer::singleShot(availabilityDelayMs, this, SLOT(checkPortAvailability()));
}

void Valvekeep::startPour(uint valves, uint num)
{
    Q_UNUSED(valves);
    Q_UNUSED(num);
    // Once the program is ending, requests still queued are not sent.
    if (QThread::currentThread()->isInterruptionRequested())
        return;
    const POUR_INFO info = PourQueue::getInstance()->pourQueueGet();
    if (info.kind != 0)
        return;
    Event* event = Event::instance();
    if (event)
        event->pour(info);
}

void Valvekeep::mfvConfig(uint waterDelayOn, uint waterDelayOff, uint num)
{
    if (QThread::currentThread()->isInterruptionRequested())
        return;
    Event* event = Event::instance();
    if (event)
        event->mfvConfig(waterDelayOn, waterDelayOff, num);
}

void Valvekeep::checkPortAvailability()
{
    qDebug() << "Check mfv ports";
    Event* event = Event::instance();
    if (event)
        event->checkMFVAvailability();
}
