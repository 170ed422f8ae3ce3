#include "qmlnetworksetupcontroller.h"

#include "networkmanageraccesspointlistmodel.h"
#include "networkmanagerinterfacelistmodel.h"
#include "networkmanagerwireddevice.h"

#include <NetworkManagerQt/Manager>
#include <NetworkManagerQt/WiredDevice>
#include <NetworkManagerQt/WirelessDevice>

#include <QQmlEngine>

using namespace NetworkManager;

namespace {
// The pages never own what they get: it lives until this controller goes.
template <typename T>
T* keptByParent(T* object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

// The first device of that name and type, in NetworkManager's order; a
// device of the name with another type is passed over.
Device::Ptr findDevice(const QString& interfaceName, Device::Type type)
{
    for (const Device::Ptr& device : NetworkManager::networkInterfaces()) {
        if (device->interfaceName() == interfaceName && device->type() == type)
            return device;
    }
    return {};
}
} // namespace

QMLNetworkSetupController::QMLNetworkSetupController(QQuickItem* parent) : QQuickItem(parent) {}

NetworkManagerInterfaceListModel* QMLNetworkSetupController::networkInterfaces()
{
    Device::List devices;
    for (const Device::Ptr& device : NetworkManager::networkInterfaces()) {
        if (NetworkManagerInterfaceListModel::listed(device->type()))
            devices.append(device);
    }
    return keptByParent(new NetworkManagerInterfaceListModel(devices, this));
}

NetworkManagerWiredDevice* QMLNetworkSetupController::wiredDevice(const QString& interfaceName)
{
    return keptByParent(
        new NetworkManagerWiredDevice(findDevice(interfaceName, Device::Ethernet).objectCast<WiredDevice>(), this));
}

NetworkManagerAccessPointListModel* QMLNetworkSetupController::wifiNetworks(const QString& interfaceName)
{
    const WirelessDevice::Ptr device = findDevice(interfaceName, Device::Wifi).objectCast<WirelessDevice>();
    auto* list = keptByParent(new NetworkManagerAccessPointListModel(device, this));
    QPointer<NetworkManagerAccessPointListModel>& shown = m_wifiLists[interfaceName];
    if (shown) {
        list->takeOver(shown);
        shown->deleteLater();
    }
    shown = list;
    return list;
}
