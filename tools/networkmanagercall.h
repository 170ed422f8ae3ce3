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

} // namespace NetworkManagerCall
