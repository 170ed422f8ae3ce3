#pragma once

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QList>
#include <QString>
#include <QVariant>

// Calls on the programs beside this one on the session bus (the hardware
// manager, the video player), each with this program's own bound.
//
// Plain messages rather than proxy objects: a proxy first asks the service
// to describe itself, and like any call without a bound of its own waits
// the bus's default time-out (25 s) for a service that does not answer.
// Usable from any thread.
namespace PeerCall {

// Longest wait for one answer. A hardware manager that confirms a pour only
// once its valves are open may take a second or more.
constexpr int timeoutMs = 3000;

// A call of `method` on the object "/" of `service`, whose interface is
// named as the service.
QDBusMessage message(const QString& service, const QString& method, const QList<QVariant>& args = {});

// Waits at most `bound` ms: the answer, or an error message (also when no
// answer came in time or nobody owns the name).
QDBusMessage call(const QString& service, const QString& method, const QList<QVariant>& args,
                  int bound = timeoutMs);

// Waits for nothing: the answer, or the error after `bound` ms without one,
// comes to the returned call.
QDBusPendingCall send(const QString& service, const QString& method, const QList<QVariant>& args = {},
                      int bound = timeoutMs);

// Whether some program owns the name: the bus's own answer, within `bound`.
bool hasOwner(const QString& service, int bound = timeoutMs);

// The unsigned value that an answer carries first, in *value. False with 0
// when the answer is an error (no answer in time included) or carries no
// unsigned value; the log line then names the call by `what`.
bool unsignedAnswer(const char* what, const QDBusMessage& answer, uint* value);

} // namespace PeerCall
