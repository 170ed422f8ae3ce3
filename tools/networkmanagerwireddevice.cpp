#include "networkmanagerwireddevice.h"

#include "networkmanagercall.h"
#include "networkmanagerconnectionsettings.h"
#include "networkmanagerdevicestate.h"

#include <NetworkManagerQt/ActiveConnection>
#include <NetworkManagerQt/IpConfig>
#include <NetworkManagerQt/Manager>

#include <QDBusObjectPath>
#include <QDebug>
#include <QQmlEngine>

using namespace NetworkManager;

namespace {
NetworkManagerConnectionSettings* keptByParent(NetworkManagerConnectionSettings* object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

// The first address of the active connection's IPv4 configuration.
bool firstAddress(const WiredDevice::Ptr& device, IpAddress* address)
{
    const ActiveConnection::Ptr active = device->activeConnection();
    if (!active)
        return false;
    const QList<IpAddress> addresses = active->ipV4Config().addresses();
    if (addresses.isEmpty())
        return false;
    *address = addresses.first();
    return true;
}
} // namespace

NetworkManagerWiredDevice::NetworkManagerWiredDevice(const WiredDevice::Ptr& device, QObject* parent)
    : QObject(parent), m_device(device)
{
    if (!m_device)
        return;
    QObject::connect(m_device.data(), &WiredDevice::carrierChanged, this,
                     &NetworkManagerWiredDevice::deviceCarrierChanged);
    QObject::connect(m_device.data(), &Device::stateChanged, this, &NetworkManagerWiredDevice::deviceStateChanged);
}

QString NetworkManagerWiredDevice::failureText(int reason)
{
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
    Q_UNUSED(oldState)
    switch (newState) {
    case Device::Disconnected:
    case Device::Deactivating:
        emit connectionDisconnected();
        break;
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
        emit connectionFailed(failureText(int(reason)));
        break;
    default:
        break;
    }
}

void NetworkManagerWiredDevice::setWaiting(bool waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    emit waitingChanged();
}

void NetworkManagerWiredDevice::finish(const QDBusPendingCall& call, const char* failure)
{
    if (call.isError())
        qDebug() << failure << call.error().message();
    setWaiting(false);
    emit callFinished(!call.isError());
}

bool NetworkManagerWiredDevice::connect()
{
    if (!m_device || m_waiting)
        return false;
    setWaiting(true);
    // The device's stored connections as NetworkManager lists them now.
    const QDBusPendingCall call = NetworkManagerCall::call(
        m_device->uni(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("AvailableConnections")});
    NetworkManagerCall::whenFinished(call, this, [this](const QDBusPendingCall& finished) {
        if (finished.isError()) {
            finish(finished, "Could not connect to wired network:");
            return;
        }
        const QVariant value = NetworkManagerCall::firstArgument(finished).value<QDBusVariant>().variant();
        activateFirst(NetworkManagerCall::objectPaths(value));
    });
    return true;
}

void NetworkManagerWiredDevice::activateFirst(const QStringList& connections)
{
    if (connections.isEmpty() || !m_device) {
        setWaiting(false);
        emit callFinished(false);
        return;
    }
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
    return m_device && deviceComingUp(m_device->state());
}

bool NetworkManagerWiredDevice::isCablePluggedIn()
{
    return m_device && m_device->carrier();
}

QString NetworkManagerWiredDevice::addressIPv4()
{
    IpAddress address;
    if (!m_device || !firstAddress(m_device, &address))
        return QString();
    return address.ip().toString();
}

QString NetworkManagerWiredDevice::netmaskIPv4()
{
    IpAddress address;
    if (!m_device || !firstAddress(m_device, &address))
        return QString();
    return address.netmask().toString();
}

QString NetworkManagerWiredDevice::gatewayIPv4()
{
    if (!m_device)
        return QString();
    const ActiveConnection::Ptr active = m_device->activeConnection();
    if (!active)
        return QString();
    return active->ipV4Config().gateway();
}

NetworkManagerConnectionSettings* NetworkManagerWiredDevice::connectionSettings()
{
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
