/*
 * Wraps one NetworkManagerQt wired device for the Ethernet page. Once follow() has connected to
 * the device, its carrier and state signals become the page's signals. Each state change rereads
 * the IPv4 address, netmask and gateway through a chain of three asynchronous D-Bus property
 * calls. connect(), disconnect() and readConnectionSettings() set m_waiting before they send and
 * clear it when NetworkManager answers; while it holds, another request returns false, so at most
 * one of them is under way. Settings objects handed out are parented to this wrapper.
 */
#include "networkmanagerwireddevice.h"

#include "networkmanagercall.h"
#include "networkmanagerconnectionsettings.h"
#include "networkmanagerdevicestate.h"

#include <NetworkManagerQt/ConnectionSettings>
#include <NetworkManagerQt/Manager>

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHostAddress>
#include <QDebug>
#include <QQmlEngine>

using namespace NetworkManager;

namespace {
// Every object passed here has the wrapper as parent. C++ ownership stops QML's garbage collector
// from deleting one the page has dropped while the parent still holds it.
NetworkManagerConnectionSettings* keptByParent(NetworkManagerConnectionSettings* object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

// Interface of the standard D-Bus Get call, used to read one property of a NetworkManager object.
const char kProperties[] = "org.freedesktop.DBus.Properties";
} // namespace

NetworkManagerWiredDevice::NetworkManagerWiredDevice(const WiredDevice::Ptr& device, QObject* parent)
    : QObject(parent), m_device(device)
{
    // A null device is allowed, for a wrapper whose device is still being looked up; follow() then
    // connects nothing.
    follow();
}

void NetworkManagerWiredDevice::awaitDevice()
{
    // While waiting holds, connect(), disconnect() and readConnectionSettings() refuse and return
    // false.
    setWaiting(true);
}

void NetworkManagerWiredDevice::setDevice(const WiredDevice::Ptr& device)
{
    // The device may be null here; waiting still clears and deviceFound is still emitted, and the
    // getters then answer false or empty.
    m_device = device;
    follow();
    setWaiting(false);
    emit deviceFound();
}

void NetworkManagerWiredDevice::follow()
{
    // Without a device there are no signals to follow and no D-Bus path to read addresses from.
    if (!m_device)
        return;
    QObject::connect(m_device.data(), &WiredDevice::carrierChanged, this,
                     &NetworkManagerWiredDevice::deviceCarrierChanged);
    QObject::connect(m_device.data(), &Device::stateChanged, this, &NetworkManagerWiredDevice::deviceStateChanged);
    // The first read runs at once, so the addresses are known before any state change.
    readAddresses();
}

// The active connection's first IPv4 address and gateway: the device's
// active connection, its IPv4 configuration, that configuration's values.
void NetworkManagerWiredDevice::readAddresses()
{
    // Step one: the device's ActiveConnection property, an object path wrapped in a D-Bus variant.
    const QDBusPendingCall call =
        NetworkManagerCall::call(m_device->uni(), QLatin1String(kProperties), QStringLiteral("Get"),
                                 {QStringLiteral("org.freedesktop.NetworkManager.Device"),
                                  QStringLiteral("ActiveConnection")});
    NetworkManagerCall::whenFinished(call, this, [this](const QDBusPendingCall& device) {
        const QString active =
            NetworkManagerCall::firstArgument(device).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        // NetworkManager reports "/" when there is no active connection. The addresses are then
        // cleared, which still emits addressesChanged.
        if (active.isEmpty() || active == QLatin1String("/")) {
            setAddresses({}, {}, {});
            return;
        }
        // Step two: all properties of the active connection, read for its Ip4Config path.
        const QDBusPendingCall activeCall =
            NetworkManagerCall::getAll(active, QStringLiteral("org.freedesktop.NetworkManager.Connection.Active"));
        NetworkManagerCall::whenFinished(activeCall, this, [this](const QDBusPendingCall& connection) {
            const QString config = NetworkManagerCall::propertyMap(connection)
                                       .value(QStringLiteral("Ip4Config"))
                                       .value<QDBusObjectPath>()
                                       .path();
            // "/" again means the active connection has no IPv4 configuration, and the addresses
            // are cleared.
            if (config.isEmpty() || config == QLatin1String("/")) {
                setAddresses({}, {}, {});
                return;
            }
            const QDBusPendingCall configCall =
                NetworkManagerCall::getAll(config, QStringLiteral("org.freedesktop.NetworkManager.IP4Config"));
            NetworkManagerCall::whenFinished(configCall, this, [this](const QDBusPendingCall& ip) {
                const QVariantMap values = NetworkManagerCall::propertyMap(ip);
                // AddressData is a list of maps, one per address, each holding "address" and
                // "prefix"; only the first entry is shown.
                const NMVariantMapList data = qdbus_cast<NMVariantMapList>(values.value(QStringLiteral("AddressData")));
                if (data.isEmpty()) {
                    setAddresses({}, {}, {});
                    return;
                }
                // The prefix is clamped to 32 so the shift below is never negative. Prefix 0 is
                // handled separately because shifting a 32-bit value by 32 is undefined. Prefix 24
                // gives ~0u << 8 = 0xFFFFFF00, shown as 255.255.255.0.
                const uint prefix = qMin(data.first().value(QStringLiteral("prefix")).toUInt(), 32u);
                const QHostAddress netmask(prefix == 0 ? 0u : quint32(~0u << (32 - prefix)));
                // The gateway comes from the IP4Config object itself, not from the address entry.
                setAddresses(data.first().value(QStringLiteral("address")).toString(), netmask.toString(),
                             values.value(QStringLiteral("Gateway")).toString());
            });
        });
    });
}

void NetworkManagerWiredDevice::setAddresses(const QString& address, const QString& netmask, const QString& gateway)
{
    // Emits on every call, changed or not, so each finished read ends in one addressesChanged.
    m_address = address;
    m_netmask = netmask;
    m_gateway = gateway;
    emit addressesChanged();
}

QString NetworkManagerWiredDevice::failureText(int reason)
{
    // Every reason gets the same text with its number: reason 5 gives "Unknown reason (5)".
    return QStringLiteral("Unknown reason (%1)").arg(reason);
}

void NetworkManagerWiredDevice::deviceCarrierChanged(bool plugged)
{
    if (plugged)
        emit connectionCablePlugged();
    else
        emit connectionCableUnplugged();
}

void NetworkManagerWiredDevice::deviceStateChanged(Device::State newState, Device::State oldState,
                                                   Device::StateChangeReason reason)
{
    // Addresses are reread on every state change, including states the switch below ignores.
    Q_UNUSED(oldState)
    readAddresses();
    switch (newState) {
    // Deactivating is reported as disconnected already, before the device reaches Disconnected.
    case Device::Disconnected:
    case Device::Deactivating:
        emit connectionDisconnected();
        break;
    // Every intermediate activation state listed here is reported as connecting.
    case Device::Preparing:
    case Device::ConfiguringHardware:
    case Device::NeedAuth:
    case Device::ConfiguringIp:
    case Device::CheckingIp:
        emit connectionConnecting();
        break;
    case Device::Activated:
        emit connectionActivated();
        break;
    case Device::Failed:
        // The numeric reason goes through failureText() to become the page's text.
        emit connectionFailed(failureText(int(reason)));
        break;
    // Any other state emits nothing.
    default:
        break;
    }
}

void NetworkManagerWiredDevice::setWaiting(bool waiting)
{
    // Only a real change emits waitingChanged.
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    emit waitingChanged();
}

void NetworkManagerWiredDevice::finish(const QDBusPendingCall& call, const char* failure)
{
    // A failed call is logged with the caller's text. Waiting clears either way, and callFinished
    // carries whether the call succeeded.
    if (call.isError())
        qDebug() << failure << call.error().message();
    setWaiting(false);
    emit callFinished(!call.isError());
}

void NetworkManagerWiredDevice::withAvailableConnections(const char* failure,
                                                         const std::function<void(const QStringList&)>& done)
{
    // The list is read with a Get call when the request is made, so it reflects what
    // NetworkManager holds at that moment.
    const QDBusPendingCall call = NetworkManagerCall::call(
        m_device->uni(), QLatin1String(kProperties), QStringLiteral("Get"),
        {QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("AvailableConnections")});
    // done is captured by value, so the caller's function object does not have to outlive this
    // call. failure points to the caller's string literal.
    NetworkManagerCall::whenFinished(call, this, [failure, done](const QDBusPendingCall& finished) {
        if (finished.isError()) {
            qDebug() << failure << finished.error().message();
            // On error done still runs, with an empty list, so the caller's empty-list path clears
            // waiting.
            done({});
            return;
        }
        const QVariant value = NetworkManagerCall::firstArgument(finished).value<QDBusVariant>().variant();
        done(NetworkManagerCall::objectPaths(value));
    });
}

bool NetworkManagerWiredDevice::connect()
{
    // Checked before setWaiting(), so a refused request leaves waiting as it was.
    if (!m_device || m_waiting)
        return false;
    // Cleared again in activateFirst() or finish(), whichever ends the request.
    setWaiting(true);
    withAvailableConnections("Could not connect to wired network:",
                             [this](const QStringList& connections) { activateFirst(connections); });
    return true;
}

bool NetworkManagerWiredDevice::readConnectionSettings()
{
    if (!m_device || m_waiting)
        return false;
    setWaiting(true);
    withAvailableConnections("Could not read the wired connection:", [this](const QStringList& connections) {
        // No stored connection: settingsRead() with an empty path hands out a new settings object
        // without a path.
        if (connections.isEmpty()) {
            settingsRead(QString(), {});
            return;
        }
        // Only the first stored connection is read, matching the one activateFirst() activates.
        const QString path = connections.first();
        const QDBusPendingCall call = NetworkManagerCall::call(
            path, QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"), QStringLiteral("GetSettings"));
        NetworkManagerCall::whenFinished(call, this, [this, path](const QDBusPendingCall& finished) {
            if (finished.isError()) {
                qDebug() << "Could not read the wired connection:" << finished.error().message();
                settingsRead(QString(), {});
                return;
            }
            // The GetSettings reply maps each setting's name to its key-value map.
            settingsRead(path, qdbus_cast<NMVariantMapMap>(NetworkManagerCall::firstArgument(finished)));
        });
    });
    return true;
}

void NetworkManagerWiredDevice::settingsRead(const QString& path, const NMVariantMapMap& map)
{
    // Waiting clears before the signal, so a handler can start the next request at once.
    setWaiting(false);
    if (path.isEmpty()) {
        emit connectionSettingsRead(keptByParent(new NetworkManagerConnectionSettings(QString(), {}, this)));
        return;
    }
    const ConnectionSettings::Ptr settings(new ConnectionSettings(map));
    // A later save binds the connection to this interface.
    settings->setInterfaceName(m_device->interfaceName());
    emit connectionSettingsRead(keptByParent(new NetworkManagerConnectionSettings(path, settings, this)));
}

void NetworkManagerWiredDevice::activateFirst(const QStringList& connections)
{
    // m_device is checked again because setDevice() may have replaced it during the round trip.
    if (connections.isEmpty() || !m_device) {
        setWaiting(false);
        emit callFinished(false);
        return;
    }
    // The first connection in NetworkManager's list is activated on this device.
    const QDBusPendingCall call = NetworkManagerCall::activateConnection(connections.first(), m_device->uni());
    NetworkManagerCall::whenFinished(call, this, [this](const QDBusPendingCall& finished) {
        finish(finished, "Could not connect to wired network:");
    });
}

bool NetworkManagerWiredDevice::disconnect()
{
    if (!m_device || m_waiting)
        return false;
    setWaiting(true);
    // disconnectInterface()'s pending reply is watched the same way as connect's and also ends in
    // finish().
    NetworkManagerCall::whenFinished(m_device->disconnectInterface(), this, [this](const QDBusPendingCall& finished) {
        finish(finished, "Could not disconnect wired network:");
    });
    return true;
}

bool NetworkManagerWiredDevice::isConnected()
{
    return m_device && m_device->state() == Device::Activated;
}

bool NetworkManagerWiredDevice::isConnecting()
{
    // Both states come from the device's current state, as NetworkManagerQt holds it.
    return m_device && deviceComingUp(m_device->state());
}

bool NetworkManagerWiredDevice::isCablePluggedIn()
{
    return m_device && m_device->carrier();
}

QString NetworkManagerWiredDevice::addressIPv4()
{
    return m_address;
}

QString NetworkManagerWiredDevice::netmaskIPv4()
{
    return m_netmask;
}

QString NetworkManagerWiredDevice::gatewayIPv4()
{
    return m_gateway;
}

NetworkManagerConnectionSettings* NetworkManagerWiredDevice::connectionSettings()
{
    // Unlike readConnectionSettings(), this uses NetworkManagerQt's own calls and does not touch
    // waiting. Both fall back to a settings object without a path.
    if (!m_device)
        return keptByParent(new NetworkManagerConnectionSettings(QString(), {}, this));
    const Connection::List connections = m_device->availableConnections();
    if (connections.isEmpty())
        return keptByParent(new NetworkManagerConnectionSettings(QString(), {}, this));
    const Connection::Ptr connection = connections.first();
    const ConnectionSettings::Ptr settings = connection->settings();
    // A later save binds the connection to this interface.
    settings->setInterfaceName(m_device->interfaceName());
    return keptByParent(new NetworkManagerConnectionSettings(connection->path(), settings, this));
}
