/*
 * Sends NetworkManager method calls over the system bus without waiting and holds back
 * NetworkManagerQt's objects, whose reads block, until NetworkManager has answered once. The
 * shared state is one process-wide QtObjects record. qtObjectsReady() makes one blocking
 * GetDevices call of at most 250 ms. When that meets silence, askWithoutWaiting() repeats
 * GetDevices asynchronously until a reply or a prompt failure arrives. makeQtObjects() then marks
 * the state ready and runs the callbacks that whenQtObjectsReady() queued.
 */
#include "networkmanagercall.h"

#include <NetworkManagerQt/GenericTypes>
#include <NetworkManagerQt/Manager>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>

namespace NetworkManagerCall {

namespace {
const char kService[] = "org.freedesktop.NetworkManager";
// How long the first look at NetworkManager may hold the caller.
const int kFirstAnswerMs = 250;

// NetworkManagerQt's objects (used on the GUI thread only).
struct QtObjects
{
    // Set only by makeQtObjects() and never cleared; from then on every wait returns at once.
    bool ready = false;
    // NetworkManager asked without waiting: it was silent.
    bool asking = false;
    // Callbacks queued by whenQtObjectsReady(), each with its context. A context destroyed before
    // NetworkManager answers leaves its QPointer null, and its callback is skipped.
    QList<QPair<QPointer<QObject>, std::function<void()>>> waiting;
};

QtObjects& qtObjects()
{
    static QtObjects objects;
    return objects;
}

// GetDevices is the probe: any reply, or any error but silence, shows that NetworkManagerQt's own
// blocking calls will not hang.
QDBusMessage devicesRequest()
{
    return QDBusMessage::createMethodCall(QLatin1String(kService), QStringLiteral("/org/freedesktop/NetworkManager"),
                                          QStringLiteral("org.freedesktop.NetworkManager"),
                                          QStringLiteral("GetDevices"));
}

// NetworkManager has answered (or is not there at all, and every call
// fails at once): NetworkManagerQt makes its manager and device objects.
void makeQtObjects()
{
    QtObjects& objects = qtObjects();
    // Ready is set before the callbacks run, so a callback that calls whenQtObjectsReady() runs
    // its work at once instead of queueing it.
    objects.ready = true;
    NetworkManager::networkInterfaces();
    // The list is copied and emptied before any callback runs, so a callback cannot change the
    // list being walked.
    const auto waiting = objects.waiting;
    objects.waiting.clear();
    for (const auto& entry : waiting) {
        if (entry.first)
            entry.second();
    }
}

// Silence shows as no answer in time; any other failure comes at once.
bool silent(const QDBusError& error)
{
    // A missing service, for example, fails with another error type and counts as an answer.
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout;
}

void askWithoutWaiting()
{
    QtObjects& objects = qtObjects();
    if (objects.asking)
        return;
    objects.asking = true;
    // No time limit is given, so the bus default applies; the parentless watcher deletes itself.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(devicesRequest()));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher] {
        watcher->deleteLater();
        qtObjects().asking = false;
        if (qtObjects().ready)
            return;
        // Silence again means ask once more; any reply or prompt failure ends the waiting.
        if (watcher->isError() && silent(watcher->error()))
            askWithoutWaiting();
        else
            makeQtObjects();
    });
}
} // namespace

QDBusPendingCall call(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
{
    // Settings maps as NetworkManager takes and gives them.
    static const bool registered = [] {
        // The lambda runs once, on the first call, so the map types are registered before any
        // message carrying them is marshalled.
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
        // An empty path becomes the root path "/", which ActivateConnection takes as no object
        // given.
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
    // Destroyed with context, the watcher takes its connection along, so done never runs for a
    // context that is gone.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(*watcher);
    });
}

bool qtObjectsReady()
{
    QtObjects& objects = qtObjects();
    if (objects.ready)
        return true;
    // While an asynchronous probe is out, no blocking call is made and the caller gets false at
    // once.
    if (objects.asking)
        return false;
    const QDBusMessage answer = QDBusConnection::systemBus().call(devicesRequest(), QDBus::Block, kFirstAnswerMs);
    if (answer.type() == QDBusMessage::ErrorMessage && silent(QDBusError(answer))) {
        askWithoutWaiting();
        return false;
    }
    makeQtObjects();
    return true;
}

void whenQtObjectsReady(QObject* context, const std::function<void()>& done)
{
    if (qtObjectsReady()) {
        done();
        return;
    }
    qtObjects().waiting.append({QPointer<QObject>(context), done});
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
    // An a{sv} still undemarshalled arrives as a QDBusArgument and is streamed into the map.
    // Anything else goes through toMap(), which turns the invalid variant of a failed call into an
    // empty map.
    if (!first.canConvert<QDBusArgument>())
        return first.toMap();
    QVariantMap map;
    first.value<QDBusArgument>() >> map;
    return map;
}

} // namespace NetworkManagerCall
