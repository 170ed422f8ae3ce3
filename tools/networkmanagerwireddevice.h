#pragma once

#include <NetworkManagerQt/Device>
#include <NetworkManagerQt/GenericTypes>
#include <NetworkManagerQt/WiredDevice>

#include <QObject>

#include <functional>
#include <QString>

class NetworkManagerConnectionSettings;
class QDBusPendingCall;

// One wired interface for the Ethernet page: its connection state, cable,
// addresses, connect and disconnect. A wrapper without device answers false
// or empty text to everything.
//
// connect() and disconnect() send their request and return: `waiting`
// holds while NetworkManager has not answered, callFinished says how it
// ended; readConnectionSettings() likewise, its answer comes with
// connectionSettingsRead. The state itself follows from NetworkManager's signals; the
// addresses are read without waiting when the wrapper is made and after
// each state change (addressesChanged).
class NetworkManagerWiredDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool waiting READ isWaiting NOTIFY waitingChanged)
public:
    explicit NetworkManagerWiredDevice(const NetworkManager::WiredDevice::Ptr& device, QObject* parent = nullptr);

    // A wrapper whose device is still looked up: `waiting` until
    // setDevice() gives it (or none), which says so with deviceFound.
    void awaitDevice();
    void setDevice(const NetworkManager::WiredDevice::Ptr& device);

    // The page's failure text for a device that failed with this reason.
    static QString failureText(int reason);

signals:
    void connectionConnecting();
    void connectionActivated();
    void connectionDisconnected();
    void connectionCablePlugged();
    void connectionCableUnplugged();
    void connectionFailed(const QString& explanation);
    void waitingChanged();
    // A request of connect() or disconnect() answered: ok, or refused (or
    // not answered in time, or nothing to connect).
    void callFinished(bool ok);
    void addressesChanged();
    // What readConnectionSettings() asked for: the interface's first stored
    // connection (a new one, without path, when there is none or the
    // request failed).
    void connectionSettingsRead(NetworkManagerConnectionSettings* settings);
    // The device looked up: its state, cable and addresses may be read.
    void deviceFound();

public slots:
    // False when nothing was sent: no device, or a request still under way.
    bool connect();
    bool disconnect();
    // Connected: NetworkManager says Activated; connecting: on the way there.
    bool isConnected();
    bool isConnecting();
    bool isCablePluggedIn();
    QString addressIPv4();
    QString gatewayIPv4();
    QString netmaskIPv4();
    // Waits for NetworkManager the first time a connection is used: for
    // callers off the screen's thread. The pages take readConnectionSettings().
    NetworkManagerConnectionSettings* connectionSettings();
    // False when nothing was sent (as connect()).
    bool readConnectionSettings();
    bool isWaiting() const { return m_waiting; }

private slots:
    void deviceCarrierChanged(bool plugged);
    void deviceStateChanged(NetworkManager::Device::State newState, NetworkManager::Device::State oldState,
                            NetworkManager::Device::StateChangeReason reason);

private:
    void setWaiting(bool waiting);
    void follow();
    // The device's stored connections as NetworkManager lists them now,
    // handed to done (empty on failure, with the failed call logged).
    void withAvailableConnections(const char* failure, const std::function<void(const QStringList&)>& done);
    void activateFirst(const QStringList& connections);
    void settingsRead(const QString& path, const NMVariantMapMap& map);
    void finish(const QDBusPendingCall& call, const char* failure);
    void readAddresses();
    void setAddresses(const QString& address, const QString& netmask, const QString& gateway);

    NetworkManager::WiredDevice::Ptr m_device;
    bool m_waiting = false;
    QString m_address;
    QString m_netmask;
    QString m_gateway;
};
