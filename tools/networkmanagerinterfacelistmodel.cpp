/*
 * Presents NetworkManager's Ethernet and Wi-Fi devices as a flat list model with named roles.
 * setDevices() loads the starting list and subscribes to NetworkManager's device added and removed
 * notices. follow() turns each device's state changes into a dataChanged for its row, found again
 * by uni because rows shift. A new device is first typed with an asynchronous property read, and
 * only a listed type gets its NetworkManagerQt object and a row.
 */
#include "networkmanagerinterfacelistmodel.h"

#include "networkmanagercall.h"
#include "networkmanagerdevicestate.h"

#include <NetworkManagerQt/Manager>

#include <QDBusVariant>

using namespace NetworkManager;

NetworkManagerInterfaceListModel::NetworkManagerInterfaceListModel(QObject* parent) : QAbstractListModel(parent) {}

void NetworkManagerInterfaceListModel::setDevices(const Device::List& devices)
{
    beginResetModel();
    // The starting list is taken as given; only devices added later are filtered by type.
    m_devices = devices;
    endResetModel();
    for (const Device::Ptr& device : m_devices)
        follow(device);
    QObject::connect(NetworkManager::notifier(), &Notifier::deviceAdded, this,
                     &NetworkManagerInterfaceListModel::deviceAdded);
    QObject::connect(NetworkManager::notifier(), &Notifier::deviceRemoved, this,
                     &NetworkManagerInterfaceListModel::deviceRemoved);
}

bool NetworkManagerInterfaceListModel::listed(Device::Type type)
{
    return type == Device::Ethernet || type == Device::Wifi;
}

void NetworkManagerInterfaceListModel::follow(const Device::Ptr& device)
{
    const QString uni = device->uni();
    // The uni is captured rather than the row, since rows move as devices come and go.
    QObject::connect(device.data(), &Device::stateChanged, this, [this, uni] {
        const int row = rowOf(uni);
        // A device already removed gives -1 and no signal.
        if (row >= 0)
            emit dataChanged(index(row), index(row), {ConnectedRole, ConnectingRole});
    });
}

int NetworkManagerInterfaceListModel::rowOf(const QString& uni) const
{
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i)->uni() == uni)
            return i;
    }
    return -1;
}

void NetworkManagerInterfaceListModel::deviceAdded(const QString& uni)
{
    // Its type first, asked without waiting: the device's object is made
    // only once NetworkManager has answered for it.
    const QDBusPendingCall call = NetworkManagerCall::call(
        uni, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("DeviceType")});
    NetworkManagerCall::whenFinished(call, this, [this, uni](const QDBusPendingCall& finished) {
        // Get wraps the value in a D-Bus variant, unwrapped here; on error the type reads as 0 and
        // the check below returns anyway.
        const QVariant type = NetworkManagerCall::firstArgument(finished).value<QDBusVariant>().variant();
        // A device already listed is skipped too, so a repeated notice adds no second row.
        if (finished.isError() || !listed(Device::Type(type.toUInt())) || rowOf(uni) >= 0)
            return;
        // The NetworkManagerQt object is made only now, after NetworkManager has answered for this
        // device.
        const Device::Ptr device = NetworkManager::findNetworkInterface(uni);
        if (!device || !listed(device->type()))
            return;
        beginInsertRows(QModelIndex(), m_devices.size(), m_devices.size());
        m_devices.append(device);
        endInsertRows();
        follow(device);
    });
}

void NetworkManagerInterfaceListModel::deviceRemoved(const QString& uni)
{
    const int row = rowOf(uni);
    if (row < 0)
        return;
    // Drops the state-change connection made by follow() before the row and its pointer go.
    QObject::disconnect(m_devices.at(row).data(), nullptr, this, nullptr);
    beginRemoveRows(QModelIndex(), row, row);
    m_devices.removeAt(row);
    endRemoveRows();
}

int NetworkManagerInterfaceListModel::rowCount(const QModelIndex& parent) const
{
    // Only the invalid root index has rows, which keeps the list flat.
    return parent.isValid() ? 0 : m_devices.size();
}

QVariant NetworkManagerInterfaceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_devices.size())
        return QVariant();
    const Device::Ptr& device = m_devices.at(index.row());
    switch (role) {
    case TypeRole:
        if (device->type() == Device::Ethernet)
            return QStringLiteral("ethernet");
        if (device->type() == Device::Wifi)
            return QStringLiteral("wifi");
        return QVariant();
    case InterfaceNameRole: return device->interfaceName();
    // Only Activated counts as connected; the states on the way count as connecting.
    case ConnectedRole: return device->state() == Device::Activated;
    case ConnectingRole: return deviceComingUp(device->state());
    case UniRole: return device->uni();
    default: return QVariant();
    }
}

QHash<int, QByteArray> NetworkManagerInterfaceListModel::roleNames() const
{
    // These are the names through which QML delegates read the roles.
    return {{TypeRole, "type"}, {InterfaceNameRole, "interfaceName"}, {ConnectedRole, "connected"}, {UniRole, "uni"},
            {ConnectingRole, "connecting"}};
}
