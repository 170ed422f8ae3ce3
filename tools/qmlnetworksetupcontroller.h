#pragma once

#include <QQuickItem>
#include <QString>

class NetworkManagerAccessPointListModel;
class NetworkManagerInterfaceListModel;
class NetworkManagerWiredDevice;

// The network-setup pages' way to NetworkManager: every call makes a new
// model or wrapper, owned by this controller.
class QMLNetworkSetupController : public QQuickItem
{
    Q_OBJECT
public:
    explicit QMLNetworkSetupController(QQuickItem* parent = nullptr);

public slots:
    NetworkManagerInterfaceListModel* networkInterfaces();
    NetworkManagerWiredDevice* wiredDevice(const QString& interfaceName);
    NetworkManagerAccessPointListModel* wifiNetworks(const QString& interfaceName);
};
