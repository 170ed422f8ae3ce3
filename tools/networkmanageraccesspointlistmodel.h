#pragma once

#include <NetworkManagerQt/AccessPoint>
#include <NetworkManagerQt/Connection>
#include <NetworkManagerQt/ConnectionSettings>
#include <NetworkManagerQt/Device>
#include <NetworkManagerQt/Utils>
#include <NetworkManagerQt/WirelessDevice>

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class NetworkManagerConnectionSettings;
class QDBusPendingCall;
class QDBusPendingCallWatcher;

// The access points that one wireless interface heard, in the page's order,
// and every Wi-Fi operation of the page: connect (to a stored network, or a
// new one from the access point, a name and a key), disconnect, forget,
// scan. The list is fixed once read; a new scan needs a new model.
//
// Nothing here waits for NetworkManager: the rows are read without waiting
// (`loading` until every answer is in), the active connection is read anew
// after each state change of the device, and connect, disconnect and forget
// send their request and return (`waiting` until it is answered;
// callFinished says how it ended).
class NetworkManagerAccessPointListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool waiting READ isWaiting NOTIFY waitingChanged)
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

    // An access point as NetworkManager described it.
    struct AccessPointData
    {
        QString path;
        QByteArray ssid;
        QString hardwareAddress;
        int signalStrength = 0;
        uint flags = 0;
        uint wpaFlags = 0;
        uint rsnFlags = 0;
        uint mode = 0;
    };

    // Starts reading the device's access points and stored connections.
    explicit NetworkManagerAccessPointListModel(const NetworkManager::WirelessDevice::Ptr& device,
                                                QObject* parent = nullptr);
    // A list whose device is still looked up: `loading` until setDevice().
    explicit NetworkManagerAccessPointListModel(QObject* parent = nullptr);
    // The device looked up (or none): the rows not known yet start from the
    // access points NetworkManagerQt has already made, and the device is
    // read anew. A scan asked for meanwhile is sent now.
    void setDevice(const NetworkManager::WirelessDevice::Ptr& device);

    bool isLoading() const { return m_loading; }
    bool isWaiting() const { return m_waiting; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // New stored-connection settings for an access point: named after its
    // SSID (or `name` for a hidden one), with `password` as its key where
    // its security takes one.
    NetworkManager::ConnectionSettings::Ptr newConnectionSettings(const AccessPointData& ap,
                                                                  const QString& name,
                                                                  const QString& password) const;

    // Takes over from an older list of the same interface, which then goes:
    // its rows and what it knew of the active connection (shown here at
    // once), its scans still under way (their end is now signalled here)
    // and the connection settings it handed to the pages, which a properties
    // page may still show. Its reads still under way answer here: it goes
    // once they are in.
    void takeOver(NetworkManagerAccessPointListModel* older);

signals:
    void connectionConnecting();
    void connectionActivated();
    void connectionDeactivating();
    void connectionDisconnected();
    void connectionFailed(const QString& explanation);
    void scanComplete();
    void loadingChanged();
    void waitingChanged();
    // The active connection (access point, address) read anew.
    void activeChanged();
    // A request of connect(), disconnect() or forget() answered: ok, or
    // refused (or not answered in time).
    void callFinished(bool ok);

public slots:
    uint size() const;
    // The device's connection: Activated, or on the way there.
    bool isConnected() const;
    bool isConnecting() const;
    QString activeAccessPointSSID() const;
    QString activeAccessPointAddressIPv4() const;
    // False when nothing was sent: no device, an unknown row, nothing
    // stored to forget, no connection to end, a request still under way.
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
        AccessPointData ap;
        // The stored connection of this access point: empty when none.
        QString savedPath;
        NetworkManager::ConnectionSettings::Ptr savedSettings;
    };
    struct Snapshot;
    struct Join;
    // The lists of one interface, one after the other: the reads of any of
    // them answer to the newest, the later read winning.
    struct Lineage
    {
        QPointer<NetworkManagerAccessPointListModel> newest;
        quint64 reads = 0;
        quint64 rowsApplied = 0;
        quint64 activeApplied = 0;
        int rowsReading = 0;
    };
    // Reads the device: with rows, every access point and stored
    // connection; always the active connection.
    void read(bool rows);
    void apply(const Snapshot& snapshot, bool rows, quint64 generation);
    void updateLoading();
    void seedFromQt();
    void expect(const std::shared_ptr<Join>& join, const QDBusPendingCall& call,
                const std::function<void(const QDBusPendingCall&)>& done);
    // Sends a request: waiting until answered, then callFinished.
    void send(const QDBusPendingCall& call, const char* failure);
    void setWaiting(bool waiting);
    NetworkManager::WirelessSecurityType bestSecurity(const AccessPointData& ap) const;
    int rowOf(const QString& uni) const;

    NetworkManager::WirelessDevice::Ptr m_device;
    bool m_deviceKnown = false;
    std::shared_ptr<Lineage> m_lineage;
    // Rows answered by NetworkManager (here or in a list before).
    bool m_rowsKnown = false;
    bool m_scanDue = false;
    int m_readsPending = 0;
    bool m_retired = false;
    QList<Row> m_rows;
    // The rows shown from now on, in the order of their keys.
    void showRows(const QList<Row>& rows, const QList<OrderKey>& keys);
    bool m_loading = true;
    bool m_waiting = false;
    QString m_activeAccessPoint;
    QByteArray m_activeSsid;
    QString m_activeConnection;
    uint m_activeState = 0;
    QString m_activeAddress;
};
