#pragma once
// NetworkManager stand-in for the network set-up tests: a private system bus
// (a dbus-daemon of its own, exported as DBUS_SYSTEM_BUS_ADDRESS) with
// python3-dbusmock's "networkmanager" template on it, and the scenario's
// devices, access points and stored connections.
//
// The template (0.28.7) lacks a few things the program relies on; they are
// added here, by Python snippets run inside the mock:
// - devices get a Disconnect method;
// - stored Wi-Fi connections are added through Settings.AddConnection with a
//   BSSID and then made available on the device (AddWiFiConnection takes only
//   two kinds of security and no BSSID);
// - GetSecrets answers {group: {"psk": key}} per connection;
// - active connections get an IP4Config object, wireless devices an
//   ActiveAccessPoint property;
// - properties change through the standard setter, whose PropertiesChanged
//   signal NetworkManagerQt hears.
//
// Start it before anything in the process touches the system bus; one
// scenario per process (NetworkManagerQt keeps what it learnt for the
// process's life).

#include <QJsonArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <atomic>
#include <thread>

class NmMock : public QObject
{
    Q_OBJECT
public:
    // Security flags of an access point as the template takes them (RSN and
    // WPA flags alike; any non-zero value sets the privacy flag).
    enum Security : uint {
        Open = 0,
        StaticWep = 0x100,  // key management PSK alone: no cipher
        Wpa2Psk = 0x188,
        Wpa2Eap = 0x288,
    };
    Q_ENUM(Security)

    explicit NmMock(QObject* parent = nullptr);
    ~NmMock() override;

    bool start();
    void stop();
    QString error() const { return m_error; }

    // Runs a Python snippet inside the mock (names: self, objects, dbus,
    // DEV, WIFI, AP, CONN, ACTIVE, MANAGER, SETTINGS); returns what it put in
    // `ret` as text, or a null string on failure.
    Q_INVOKABLE QString exec(const QString& snippet);

    Q_INVOKABLE QString addEthernet(const QString& name, const QString& iface, int state = 30);
    Q_INVOKABLE QString addWifi(const QString& name, const QString& iface, int state = 30);
    // A device of another type (a bridge) that the pages leave out.
    Q_INVOKABLE QString addOtherDevice(const QString& name, const QString& iface);
    Q_INVOKABLE QString addAccessPoint(const QString& device, const QString& name, const QString& ssid,
                                       const QString& bssid, int strength, uint security, int mode = 2);

    // Stored connections, made available on the device. Wi-Fi: with the
    // access point's BSSID ("" for none), key management from the key's
    // presence; `key` is what GetSecrets answers.
    Q_INVOKABLE QString addWifiConnection(const QString& device, const QString& id, const QString& bssid,
                                          const QString& key);
    // Wired: method "manual" (with address, prefix and gateway), "auto" or
    // "link-local"; dns as dotted texts.
    Q_INVOKABLE QString addWiredConnection(const QString& device, const QString& id, const QString& method,
                                           const QString& address = QString(), int prefix = 24,
                                           const QString& gateway = QString(),
                                           const QStringList& dns = QStringList());

    // Makes the connection active on the device (and the access point the
    // active one), with an IPv4 configuration, and says so by StateChanged.
    Q_INVOKABLE QString activate(const QString& device, const QString& connection, const QString& accessPoint,
                                 const QString& address, int prefix, const QString& gateway);
    // The device as NetworkManager shows it while a connection comes up
    // (device state `state`, the active connection Activating, no address
    // yet), set before anyone looks: no StateChanged is emitted.
    Q_INVOKABLE QString comingUp(const QString& device, const QString& connection, const QString& accessPoint,
                                 int state);
    // The SSID of an access point as raw bytes (a name that is not UTF-8).
    Q_INVOKABLE bool setSsidBytes(const QString& accessPoint, const QByteArray& ssid);
    // Sets the device's state and emits StateChanged(new, old, reason).
    Q_INVOKABLE bool setDeviceState(const QString& device, int newState, int oldState, int reason);
    Q_INVOKABLE bool setCarrier(const QString& device, bool plugged);
    // Scans are refused from now on (or accepted again).
    Q_INVOKABLE bool refuseScans(const QString& device, bool refuse = true);
    // Every NetworkManager call that the mock took with this method name, as
    // [object path, arguments...] lists, in call order per object.
    Q_INVOKABLE QJsonArray calls(const QString& method);
    // The stored connections' paths.
    Q_INVOKABLE QStringList connections();
    Q_INVOKABLE void clearCalls();

    // NetworkManager silent: the stand-in stopped (SIGSTOP) now and let go
    // on (SIGCONT) ms later by a thread of its own, whatever the calling
    // thread does meanwhile. False when it does not run or is stopped
    // already.
    Q_INVOKABLE bool stopFor(int ms);
    Q_INVOKABLE bool isStopped() const { return m_stopped; }

private:
    QString call(const QString& path, const QString& iface, const QString& method, const QVariantList& args);
    bool waitForName(int timeoutMs);
    QString addActive(const QString& device, const QString& connection, const QString& accessPoint,
                      const QString& ipConfig, int activeState, const QString& deviceStateCode);

    void joinResumer();

    QTemporaryDir m_dir;
    std::thread m_resumer;
    std::atomic<bool> m_stopped{false};
    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    QString m_error;
    int m_nextActive = 0;
};
