#pragma once

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QString>

class NetworkManagerAccessPointListModel;
class NetworkManagerInterfaceListModel;
class NetworkManagerWiredDevice;

// The network-setup pages' way to NetworkManager: every call makes a new
// model or wrapper, owned by this controller. A page shows one Wi-Fi list per
// interface and asks for a new one after every scan: the list made before
// for that interface hands over to the new one (which shows its rows at
// once and reads the device anew) and goes once control is back in the
// event loop, so that the page may still be running code of it.
//
// Nothing here holds the caller while NetworkManager is silent the first
// time it is used: the list is empty, the wrapper `waiting` and the Wi-Fi
// list `loading` until NetworkManager has answered (see
// NetworkManagerCall::whenQtObjectsReady()).
class QMLNetworkSetupController : public QQuickItem
{
    Q_OBJECT
public:
    explicit QMLNetworkSetupController(QQuickItem* parent = nullptr);

public slots:
    NetworkManagerInterfaceListModel* networkInterfaces();
    NetworkManagerWiredDevice* wiredDevice(const QString& interfaceName);
    NetworkManagerAccessPointListModel* wifiNetworks(const QString& interfaceName);

private:
    QHash<QString, QPointer<NetworkManagerAccessPointListModel>> m_wifiLists;
};
