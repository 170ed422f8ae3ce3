#include "networkmanagerinterfacelistmodel.h"

#include "networkmanagerdevicestate.h"

#include <NetworkManagerQt/ActiveConnection>

using namespace NetworkManager;

NetworkManagerInterfaceListModel::NetworkManagerInterfaceListModel(const Device::List& devices, QObject* parent)
    : QAbstractListModel(parent), m_devices(devices)
{
}

int NetworkManagerInterfaceListModel::rowCount(const QModelIndex& parent) const
{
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
    case ConnectedRole: return device->state() == Device::Activated;
    case ConnectingRole: return deviceComingUp(device->state());
    case UniRole: return device->uni();
    default: return QVariant();
    }
}

QHash<int, QByteArray> NetworkManagerInterfaceListModel::roleNames() const
{
    return {{TypeRole, "type"}, {InterfaceNameRole, "interfaceName"}, {ConnectedRole, "connected"}, {UniRole, "uni"},
            {ConnectingRole, "connecting"}};
}
