#pragma once

#include "clock.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

// The short system-message log: events a technician should see later on the
// System Messages page. A message that repeats one of the last 60 seconds
// (same service, type and text) is dropped; the others become rows of table
// `systemMessages` (TableMessages).
//
// How to log, from any thread:
//   SystemMessage::Message m{SystemMessage::Message::serviceStringToEnum(
//       QCoreApplication::applicationName()), SystemMessage::TypeError, text,
//       QDateTime::currentDateTime()};
//   QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
//   SystemMessage::Status::log(m);
// A thread that must not wait for the store (the pour program's GUI thread,
// a thread holding a lock others need) calls SystemMessage::Status::post(m)
// instead, without the mutex: the row is written by the store worker.
namespace SystemMessage {

enum Service {
    ServiceUnknown = 0,
    ServicePourdeck = 1,
    ServiceWrenchdeck = 2,
    ServiceValvekeep = 3,
    ServiceReelcast = 4,
    ServicePatchwell = 5,
    ServiceTelemetra = 6,
};

enum Type {
    TypeCritical = 0,
    TypeError = 1,
    TypeWarning = 2,
    TypeMessage = 3,
};

struct Message
{
    int service = ServiceUnknown;
    int type = TypeMessage;
    QString text;
    QDateTime time;
    // When the message was made, on the monotonic clock; the 60-second
    // window is measured on it, so setting the wall clock back does not
    // silence messages.
    qint64 madeMs = Clock::monotonicMs();

    // "Pourdeck" 1 ... "Telemetra" 6, exact comparison; 0 for any other name.
    static int serviceStringToEnum(const QString& name);
    // The names stored in the table; "Type::Unknown" outside the tables.
    static QString serviceName(int service);
    static QString typeName(int type);
};

class Status
{
public:
    // Messages accepted during the last 60 seconds, oldest first.
    static QList<Message> _messages;
    // Held by every caller around log(); the functions here do not lock it.
    static QMutex _systemMessageMutex;

    static void log(Message message);
    // As log(), but the caller never waits for the store: the repeat check
    // runs here, under the mutex (which the caller does not hold), and the
    // row is written by the store worker (see StoreWorker), stamped with the
    // time of this call.
    static void post(Message message);
    static bool canAdd(const Message& message);
    static void removePastDue();

    static constexpr qint64 windowMs = 60 * 1000;
};

} // namespace SystemMessage
