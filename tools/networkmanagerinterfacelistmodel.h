#pragma once

#include <NetworkManagerQt/Device>

#include <QAbstractListModel>

// The board's Ethernet and Wi-Fi interfaces in NetworkManager's order: the
// rows follow the devices' state changes, and devices that NetworkManager
// adds or removes while the list shows. Empty until it is given the
// devices (once NetworkManager has answered).
class NetworkManagerInterfaceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Connected: NetworkManager says Activated; connecting: on the way there.
    enum Roles { TypeRole = Qt::UserRole + 1, InterfaceNameRole, ConnectedRole, UniRole, ConnectingRole };

    explicit NetworkManagerInterfaceListModel(QObject* parent = nullptr);

    // The devices to show (of the listed types), once; the rows follow them
    // from then on.
    void setDevices(const NetworkManager::Device::List& devices);

    // Whether the list shows devices of this type.
    static bool listed(NetworkManager::Device::Type type);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void follow(const NetworkManager::Device::Ptr& device);
    void deviceAdded(const QString& uni);
    void deviceRemoved(const QString& uni);
    int rowOf(const QString& uni) const;

    NetworkManager::Device::List m_devices;
};
