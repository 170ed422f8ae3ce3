#pragma once

#include <NetworkManagerQt/GenericTypes>

#include <QDBusPendingCall>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QObject;

// Calls to NetworkManager on the system bus that never hold the caller:
// each answer comes back through the event loop. NetworkManager may be
// slow or silent for long (the bus gives up after 25 s); nothing here waits
// for it.
namespace NetworkManagerCall {

QDBusPendingCall call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args = {});
// org.freedesktop.DBus.Properties.GetAll of one interface of an object.
QDBusPendingCall getAll(const QString& path, const QString& interface);
// Brings a stored connection up on a device (with an access point, or
// none: empty).
QDBusPendingCall activateConnection(const QString& connection, const QString& device,
                                    const QString& accessPoint = QString());

// Runs done with the finished call once it is answered (or failed), unless
// context went first. The watcher is a child of context.
void whenFinished(const QDBusPendingCall& call, QObject* context,
                  const std::function<void(const QDBusPendingCall& finished)>& done);

// The first argument of a finished call's answer; an invalid QVariant on
// error. D-Bus variants and structures are unwrapped as QDBusArgument.
QVariant firstArgument(const QDBusPendingCall& finished);
// The a{sv} answer of GetAll, empty on error.
QVariantMap propertyMap(const QDBusPendingCall& finished);
// Stores a new connection; the answer carries its path.
QDBusPendingCall addConnection(const NMVariantMapMap& settings);
// An "ao" property's paths.
QStringList objectPaths(const QVariant& value);

// NetworkManagerQt reads NetworkManager with calls that wait for the answer
// when its objects are made (on first use, for each device). They are made
// only once NetworkManager has answered: the first time NetworkManager is
// asked with a short time limit (a quarter of a second); when it keeps
// silent, it is asked again without waiting until it answers.
//
// Whether NetworkManagerQt's objects are made (made now, when NetworkManager
// answers in time).
bool qtObjectsReady();
// Runs done once they are made: at once when they are, else once
// NetworkManager has answered, unless context went first.
void whenQtObjectsReady(QObject* context, const std::function<void()>& done);

} // namespace NetworkManagerCall
