/*
 * Adapts the publisher interface to the program's Event singleton: each outgoing call forwards to
 * Event or IdleTimer, and Event's three incoming signals are relayed as this publisher's own.
 */
#include "zemloeventpublisher.h"

#include "event.h"
#include "idletimer.h"

ZemloEventPublisher::ZemloEventPublisher(QObject* parent)
    : ZemloPublisher(parent)
{
    Event* event = Event::getInstance();
    // Signal-to-signal connections re-emit Event's signals from this object, so ZemloControl needs
    // only the publisher.
    connect(event, &Event::mainIsRunning, this, &ZemloPublisher::mainIsRunning);
    connect(event, &Event::demoMode, this, &ZemloPublisher::demoMode);
    connect(event, &Event::iotConnected, this, &ZemloPublisher::iotConnected);
}

void ZemloEventPublisher::publishMerchStatus(uint status, uint b1, uint b2, uint b3, uint b4)
{
    Event::getInstance()->merchStatus(status, b1, b2, b3, b4);
}

bool ZemloEventPublisher::snapshotReady()
{
    return Event::getInstance()->udsReady();
}

void ZemloEventPublisher::sendSnapshot(const QString& text)
{
    Event::getInstance()->sendSnapshot(text);
}

void ZemloEventPublisher::restartIdleTimer()
{
    IdleTimer::getInstance()->restart();
}
