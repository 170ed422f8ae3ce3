/*
 * Maps service and type codes to the names stored in table systemMessages, and drops repeats
 * within a 60-second window. canAdd() keeps _messages as the recently accepted messages and prunes
 * expired ones. log() writes on the caller's thread; post() runs the check under the mutex and
 * hands the insert to the store worker.
 */
#include "systemmessage.h"

#include "clock.h"
#include "storeworker.h"
#include "tablemessages.h"

#include <QDebug>
#include <QMutexLocker>

namespace SystemMessage {

namespace {

const char* const kServiceNames[] = {
    nullptr, "Pourdeck", "Wrenchdeck", "Valvekeep", "Reelcast", "Patchwell", "Telemetra",
};
const char* const kTypeNames[] = {"Critical", "Error", "Warning", "Message"};
const char* const kUnknown = "Type::Unknown";

} // namespace

int Message::serviceStringToEnum(const QString& name)
{
    // Index 0 is null and is skipped by starting at ServicePourdeck; names must match exactly.
    for (int i = ServicePourdeck; i <= ServiceTelemetra; ++i) {
        if (name == QLatin1String(kServiceNames[i]))
            return i;
    }
    return ServiceUnknown;
}

QString Message::serviceName(int service)
{
    if (service >= ServicePourdeck && service <= ServiceTelemetra)
        return QString::fromLatin1(kServiceNames[service]);
    return QString::fromLatin1(kUnknown);
}

QString Message::typeName(int type)
{
    if (type >= TypeCritical && type <= TypeMessage)
        return QString::fromLatin1(kTypeNames[type]);
    return QString::fromLatin1(kUnknown);
}

QList<Message> Status::_messages;
QMutex Status::_systemMessageMutex;

bool Status::canAdd(const Message& message)
{
    const qint64 now = Clock::monotonicMs();
    for (const Message& m : qAsConst(_messages)) {
        // A match still inside the window rejects the message; an expired match falls through and
        // is pruned below.
        if (m.type == message.type && m.service == message.service && m.text == message.text) {
            // Made at 10000 ms, a repeat at 69999 ms is dropped and one at 70000 ms is accepted.
            if (now < m.madeMs + windowMs) {
                removePastDue();
                return false;
            }
            break;
        }
    }
    removePastDue();
    _messages.append(message);
    return true;
}

void Status::removePastDue()
{
    const qint64 now = Clock::monotonicMs();
    for (auto it = _messages.begin(); it != _messages.end();) {
        if (now >= it->madeMs + windowMs)
            it = _messages.erase(it);
        else
            ++it;
    }
}

void Status::log(Message message)
{
    if (!canAdd(message))
        return;
    TableMessages table;
    TableMessages::insertSystemMessage(Message::serviceName(message.service),
                                       Message::typeName(message.type), message.text);
}

void Status::post(Message message)
{
    {
        QMutexLocker lock(&_systemMessageMutex);
        if (!canAdd(message))
            return;
    }
    const QString name = Message::serviceName(message.service);
    const QString type = Message::typeName(message.type);
    const QString text = message.text;
    const QDateTime at = Clock::now();
    const QString what = QStringLiteral("short log %1 %2 \"%3\"").arg(name, type, text);
    // The lambda captures copies, so the job does not depend on the message after post() returns.
    // The time stamp is taken now, not when the worker runs.
    StoreWorker::post(what, [name, type, text, at, what] {
        if (!TableMessages::insertSystemMessage(name, type, text, at))
            qWarning().noquote() << "SystemMessage: not written:" << what;
    });
}

} // namespace SystemMessage
