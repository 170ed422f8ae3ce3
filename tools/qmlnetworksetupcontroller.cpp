/*
 * Builds each model or wrapper the pages ask for as a child of this controller and fills it with
 * NetworkManager's devices once NetworkManagerCall reports its Qt objects ready. Devices are
 * matched by interface name and type, so a name that belongs to a device of another type gives a
 * null device. Wi-Fi lists are tracked per interface in m_wifiLists, so that a new list can take
 * over from the one shown before.
 */
#include "qmlnetworksetupcontroller.h"

#include "networkmanageraccesspointlistmodel.h"
#include "networkmanagercall.h"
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
    // An object returned to QML from a C++ method call would otherwise get JavaScript ownership
    // and could be deleted by the garbage collector; CppOwnership leaves its lifetime to the
    // parent.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

// The first device of that name and type, in NetworkManager's order; a
// device of the name with another type is passed over.
Device::Ptr findDevice(const QString& interfaceName, Device::Type type)
{
    // When nothing matches, the result is a null pointer, and the callers' objectCast then gives a
    // null device as well.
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
    // The model starts out empty and is filled in the callback with only the device types it
    // lists, in NetworkManager's order.
    auto* model = keptByParent(new NetworkManagerInterfaceListModel(this));
    NetworkManagerCall::whenQtObjectsReady(model, [model] {
        Device::List devices;
        for (const Device::Ptr& device : NetworkManager::networkInterfaces()) {
            if (NetworkManagerInterfaceListModel::listed(device->type()))
                devices.append(device);
        }
        model->setDevices(devices);
    });
    return model;
}

NetworkManagerWiredDevice* QMLNetworkSetupController::wiredDevice(const QString& interfaceName)
{
    auto* wrapper = keptByParent(new NetworkManagerWiredDevice(WiredDevice::Ptr(), this));
    // When NetworkManager has already answered, the device is set at once and awaitDevice is
    // skipped. The lambda captures interfaceName by value because the reference does not outlive
    // this call.
    if (NetworkManagerCall::qtObjectsReady()) {
        wrapper->setDevice(findDevice(interfaceName, Device::Ethernet).objectCast<WiredDevice>());
        return wrapper;
    }
    wrapper->awaitDevice();
    NetworkManagerCall::whenQtObjectsReady(wrapper, [wrapper, interfaceName] {
        wrapper->setDevice(findDevice(interfaceName, Device::Ethernet).objectCast<WiredDevice>());
    });
    return wrapper;
}

NetworkManagerAccessPointListModel* QMLNetworkSetupController::wifiNetworks(const QString& interfaceName)
{
    auto* list = keptByParent(new NetworkManagerAccessPointListModel(this));
    // This is a reference into the hash, so the assignment below records the new list for the
    // interface. The QPointer turns null once an old list is destroyed, and a stale entry is then
    // simply not handed over.
    QPointer<NetworkManagerAccessPointListModel>& shown = m_wifiLists[interfaceName];
    if (shown)
        list->takeOver(shown);
    shown = list;
    NetworkManagerCall::whenQtObjectsReady(list, [list, interfaceName] {
        list->setDevice(findDevice(interfaceName, Device::Wifi).objectCast<WirelessDevice>());
    });
    return list;
}
