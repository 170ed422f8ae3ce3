/*
 * Keeps the single EventSignaler, made on first request, and lets any caller emit the playlist
 * signal through it.
 */
#include "eventsignaler.h"

EventSignaler* EventSignaler::_instance = nullptr;

EventSignaler::EventSignaler(QObject* parent) : QObject(parent)
{
}

EventSignaler* EventSignaler::getInstance()
{
    if (!_instance)
        _instance = new EventSignaler();
    return _instance;
}

void EventSignaler::setPlaylist(const QString& url)
{
    if (_instance)
        emit _instance->signalSetPlaylist(url);
}
