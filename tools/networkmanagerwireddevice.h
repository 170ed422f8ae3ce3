#pragma once

#include <NetworkManagerQt/Device>
#include <NetworkManagerQt/WiredDevice>

#include <QObject>
#include <QString>

class NetworkManagerConnectionSettings;
class QDBusPendingCall;

// One wired interface for the Ethernet page: its connection state, cable,
// addresses, connect and disconnect. A wrapper without device answers false
// or empty text to everything.
//
// connect() and disconnect() send their request and return: `waiting`
// holds while NetworkManager has not answered, callFinished says how it
// ended. The state itself follows from NetworkManager's signals; the
// addresses are read without waiting when the wrapper is made and after
// each state change (addressesChanged).
class NetworkManagerWiredDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool waiting READ isWaiting NOTIFY waitingChanged)
public:
    explicit NetworkManagerWiredDevice(const NetworkManager::WiredDevice::Ptr& device, QObject* parent = nullptr);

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
    NetworkManagerConnectionSettings* connectionSettings();
    bool isWaiting() const { return m_waiting; }

private slots:
    void deviceCarrierChanged(bool plugged);
    void deviceStateChanged(NetworkManager::Device::State newState, NetworkManager::Device::State oldState,
                            NetworkManager::Device::StateChangeReason reason);

private:
    void setWaiting(bool waiting);
    void activateFirst(const QStringList& connections);
    void finish(const QDBusPendingCall& call, const char* failure);
    void readAddresses();
    void setAddresses(const QString& address, const QString& netmask, const QString& gateway);

    NetworkManager::WiredDevice::Ptr m_device;
    bool m_waiting = false;
    QString m_address;
    QString m_netmask;
    QString m_gateway;
};
