#pragma once

#include <NetworkManagerQt/Device>

#include <QAbstractListModel>

// The board's Ethernet and Wi-Fi interfaces in NetworkManager's order, taken
// once when the model is built.
class NetworkManagerInterfaceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Connected: NetworkManager says Activated; connecting: on the way there.
    enum Roles { TypeRole = Qt::UserRole + 1, InterfaceNameRole, ConnectedRole, UniRole, ConnectingRole };

    explicit NetworkManagerInterfaceListModel(const NetworkManager::Device::List& devices, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    NetworkManager::Device::List m_devices;
};
