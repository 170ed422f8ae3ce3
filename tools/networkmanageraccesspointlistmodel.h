#pragma once

#include <NetworkManagerQt/AccessPoint>
#include <NetworkManagerQt/Connection>
#include <NetworkManagerQt/ConnectionSettings>
#include <NetworkManagerQt/Device>
#include <NetworkManagerQt/Utils>
#include <NetworkManagerQt/WirelessDevice>

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

class NetworkManagerConnectionSettings;
class QDBusPendingCallWatcher;

// The access points that one wireless interface heard, in the page's order,
// and every Wi-Fi operation of the page: connect (to a stored network, or a
// new one from the access point, a name and a key), disconnect, forget,
// scan. The list is fixed when the model is built; a new scan needs a new
// model.
class NetworkManagerAccessPointListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        SsidRole = Qt::UserRole + 1,
        BssidRole,
        SignalStrengthRole,
        PasswordRequiredRole,
        EncryptionSupportedRole,
        ConnectedRole,
        SavedRole,
        ConnectionSettingsRole,
        UniRole
    };

    // What decides the order of two rows.
    struct OrderKey
    {
        bool active = false;
        bool saved = false;
        int signalStrength = 0;
        QString ssid;
        QString bssid;
    };
    // True when a goes before b: the active access point first, then saved
    // ones, then by falling signal strength, then by SSID and, for equal
    // SSIDs, by hardware address (code unit by code unit).
    static bool comesBefore(const OrderKey& a, const OrderKey& b);

    static bool passwordRequired(NetworkManager::WirelessSecurityType type);
    static bool encryptionSupported(NetworkManager::WirelessSecurityType type);
    // The page's failure text for a failed activation with this reason.
    static QString failureText(int reason);

    NetworkManagerAccessPointListModel(const NetworkManager::WirelessDevice::Ptr& device, const QStringList& paths,
                                       QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // New stored-connection settings for an access point: named after its
    // SSID (or `name` for a hidden one), with `password` as its key where
    // its security takes one.
    NetworkManager::ConnectionSettings::Ptr newConnectionSettings(const NetworkManager::AccessPoint::Ptr& ap,
                                                                  const QString& name,
                                                                  const QString& password) const;

    // Takes over from an older list of the same interface, before that one
    // goes: its scans still under way (their end is now signalled here) and
    // the connection settings it handed to the pages, which a properties
    // page may still show.
    void takeOver(NetworkManagerAccessPointListModel* older);

signals:
    void connectionConnecting();
    void connectionActivated();
    void connectionDeactivating();
    void connectionDisconnected();
    void connectionFailed(const QString& explanation);
    void scanComplete();

public slots:
    uint size() const;
    // The device's connection: Activated, or on the way there.
    bool isConnected() const;
    bool isConnecting() const;
    QString activeAccessPointSSID() const;
    QString activeAccessPointAddressIPv4() const;
    bool connect(const QString& uni, const QString& ssid = QString(), const QString& password = QString());
    bool disconnect();
    bool forget(const QString& uni);
    void requestScan();

private slots:
    void wirelessDeviceStateChanged(NetworkManager::Device::State newState, NetworkManager::Device::State oldState,
                                    NetworkManager::Device::StateChangeReason reason);
    void wirelessScanComplete(QDBusPendingCallWatcher* watcher);

private:
    struct Row
    {
        NetworkManager::AccessPoint::Ptr ap;
        // The stored connection of this access point, null when none.
        NetworkManager::Connection::Ptr saved;
    };
    NetworkManager::WirelessSecurityType bestSecurity(const NetworkManager::AccessPoint::Ptr& ap) const;
    int rowOf(const QString& uni) const;

    NetworkManager::WirelessDevice::Ptr m_device;
    QList<Row> m_rows;
};
