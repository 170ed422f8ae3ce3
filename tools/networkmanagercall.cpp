#include "networkmanagercall.h"

#include <NetworkManagerQt/GenericTypes>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>

namespace NetworkManagerCall {

namespace {
const char kService[] = "org.freedesktop.NetworkManager";
}

QDBusPendingCall call(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
{
    // Settings maps as NetworkManager takes and gives them.
    static const bool registered = [] {
        qDBusRegisterMetaType<NMVariantMapMap>();
        qDBusRegisterMetaType<NMVariantMapList>();
        return true;
    }();
    Q_UNUSED(registered)
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kService), path, interface, method);
    message.setArguments(args);
    return QDBusConnection::systemBus().asyncCall(message);
}

QDBusPendingCall getAll(const QString& path, const QString& interface)
{
    return call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {interface});
}

QDBusPendingCall activateConnection(const QString& connection, const QString& device, const QString& accessPoint)
{
    const auto path = [](const QString& p) {
        return QVariant::fromValue(QDBusObjectPath(p.isEmpty() ? QStringLiteral("/") : p));
    };
    return call(QStringLiteral("/org/freedesktop/NetworkManager"), QStringLiteral("org.freedesktop.NetworkManager"),
                QStringLiteral("ActivateConnection"), {path(connection), path(device), path(accessPoint)});
}

QDBusPendingCall addConnection(const NMVariantMapMap& settings)
{
    return call(QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                QStringLiteral("org.freedesktop.NetworkManager.Settings"), QStringLiteral("AddConnection"),
                {QVariant::fromValue(settings)});
}

QStringList objectPaths(const QVariant& value)
{
    QStringList paths;
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(value))
        paths.append(path.path());
    return paths;
}

void whenFinished(const QDBusPendingCall& call, QObject* context,
                  const std::function<void(const QDBusPendingCall& finished)>& done)
{
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(*watcher);
    });
}

QVariant firstArgument(const QDBusPendingCall& finished)
{
    if (finished.isError())
        return QVariant();
    const QList<QVariant> arguments = finished.reply().arguments();
    return arguments.isEmpty() ? QVariant() : arguments.first();
}

QVariantMap propertyMap(const QDBusPendingCall& finished)
{
    const QVariant first = firstArgument(finished);
    if (!first.canConvert<QDBusArgument>())
        return first.toMap();
    QVariantMap map;
    first.value<QDBusArgument>() >> map;
    return map;
}

} // namespace NetworkManagerCall
