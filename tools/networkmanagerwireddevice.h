#pragma once

#include <NetworkManagerQt/Device>
#include <NetworkManagerQt/WiredDevice>

#include <QObject>
#include <QString>

class NetworkManagerConnectionSettings;

// One wired interface for the Ethernet page: its connection state, cable,
// addresses, connect and disconnect. A wrapper without device answers false
// or empty text to everything.
class NetworkManagerWiredDevice : public QObject
{
    Q_OBJECT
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

public slots:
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

private slots:
    void deviceCarrierChanged(bool plugged);
    void deviceStateChanged(NetworkManager::Device::State newState, NetworkManager::Device::State oldState,
                            NetworkManager::Device::StateChangeReason reason);

private:
    NetworkManager::WiredDevice::Ptr m_device;
};
