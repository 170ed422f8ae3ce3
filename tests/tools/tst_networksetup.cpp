// The network set-up's objects against a NetworkManager stand-in on a
// private system bus: interfaces, wired devices, connection settings and
// what save() sends, the Wi-Fi list and its operations. Each scenario runs
// in a process of its own (NetworkManagerQt keeps what it learnt for the
// process's life); without arguments the program runs every scenario.
#include "logcapture.h"
#include "networkmanageraccesspointlistmodel.h"
#include "networkmanagerconnectionsettings.h"
#include "networkmanagerinterfacelistmodel.h"
#include "networkmanagerwireddevice.h"
#include "nmmock.h"
#include "qmlnetworksetupcontroller.h"

#include <NetworkManagerQt/Manager>
#include <NetworkManagerQt/WirelessDevice>

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>
#include <memory>

namespace {
// Written as the stored Wi-Fi key of the fixture connections. Both cleanupTestCase slots fail if
// any captured log line contains it, and wifiKey expects it back from wifiPassword().
const char kFixtureKey[] = "fixture-secret-Key-7731";
// Timeout in milliseconds for every wait on the bus: answers, signals and NetworkManagerQt
// catching up.
const int kWait = 15000;

// Set by main only in a scenario child, before qExec. The helpers below use it without a null
// check, so they work only inside a scenario.
NmMock* g_mock = nullptr;

// An IPv4 address as NetworkManager's "au" entries carry it.
qint64 nmAddress(const char* text)
{
    return qint64(qToBigEndian(QHostAddress(QLatin1String(text)).toIPv4Address()));
}

// Searches NetworkManagerQt's current device list by interface name and returns a null pointer
// when none matches. QTRY_VERIFY(device("wlan0")) depends on that null; the other callers
// dereference the result directly.
NetworkManager::Device::Ptr device(const QString& iface)
{
    for (const auto& d : NetworkManager::networkInterfaces()) {
        if (d->interfaceName() == iface)
            return d;
    }
    return {};
}

// The last call of a method to an object (its arguments), or an empty array.
QJsonArray lastCall(const QString& method, const QString& path = QString())
{
    // Each recorded call is an array whose element 0 is the object path, followed by the
    // arguments. The loop runs from the end so the newest call wins, and an empty path matches any
    // object.
    const QJsonArray calls = g_mock->calls(method);
    for (int i = calls.size() - 1; i >= 0; --i) {
        const QJsonArray c = calls.at(i).toArray();
        if (path.isEmpty() || c.at(0).toString() == path)
            return c;
    }
    return {};
}

QByteArray rawBytes(const QJsonValue& v)
{
    QByteArray bytes;
    // Each JSON number is one byte of an "ay" value such as an SSID; char() keeps its low eight
    // bits.
    for (const QJsonValue& b : v.toArray())
        bytes.append(char(b.toInt()));
    return bytes;
}

QString bytesText(const QJsonValue& v)
{
    // Decodes as UTF-8. ssidBytes compares rawBytes instead where the bytes are not UTF-8.
    return QString::fromUtf8(rawBytes(v));
}

// An address of an "au" entry as dotted text.
QString dotted(const QJsonValue& v)
{
    // Reverses nmAddress: the recorded number goes back to host order through qFromBigEndian
    // before it is formatted.
    return QHostAddress(qFromBigEndian(quint32(v.toVariant().toLongLong()))).toString();
}

// The address fields as the properties page names them, in its order, and
// a good address for each.
const QStringList kAddressFields{"IP", "Netmask", "Gateway", "DNS 1", "DNS 2"};
// Entry i is the good address for kAddressFields[i]. typedAddresses and refusedThenAutomatic index
// one list by the other's position, so the two lists must stay aligned.
const QStringList kGoodAddresses{"10.1.2.7", "255.255.255.0", "10.1.2.1", "10.0.0.53", "10.0.0.54"};

// Gives every address field its good address, and field this text.
void typeAddresses(NetworkManagerConnectionSettings* s, const QString& field, const QString& text)
{
    using Setter = void (NetworkManagerConnectionSettings::*)(const QString&);
    // The setters follow the order of kAddressFields and are called through the member pointer
    // with ->*.
    const Setter setters[] = {&NetworkManagerConnectionSettings::setAddressIPv4,
                              &NetworkManagerConnectionSettings::setNetmaskIPv4,
                              &NetworkManagerConnectionSettings::setGatewayIPv4,
                              &NetworkManagerConnectionSettings::setDNS1IPv4,
                              &NetworkManagerConnectionSettings::setDNS2IPv4};
    // Only the field whose name matches gets the text. A name not in kAddressFields leaves every
    // field good.
    for (int i = 0; i < kAddressFields.size(); ++i)
        (s->*setters[i])(kAddressFields.at(i) == field ? text : kGoodAddresses.at(i));
}

// Runs a request that is answered later (save, connect, disconnect,
// forget) and waits for the answer: true when it was sent and NetworkManager
// took it.
template <typename T, typename Signal>
bool answered(T* object, Signal finished, const std::function<bool()>& request)
{
    // The spy is connected before the request runs, so an answer emitted while request() is still
    // running is caught. That is why the wait below is skipped when the spy already holds one.
    QSignalSpy spy(object, finished);
    // False from the request means nothing was sent, so there is nothing to wait for.
    if (!request())
        return false;
    // No answer within kWait counts as not taken.
    if (spy.isEmpty() && !spy.wait(kWait))
        return false;
    // The first argument of the first emission is the success flag.
    return spy.first().at(0).toBool();
}

bool listAnswered(NetworkManagerAccessPointListModel* model, const std::function<bool()>& request)
{
    return answered(model, &NetworkManagerAccessPointListModel::callFinished, request);
}

bool wiredAnswered(NetworkManagerWiredDevice* wired, const std::function<bool()>& request)
{
    return answered(wired, &NetworkManagerWiredDevice::callFinished, request);
}

bool saveAnswered(NetworkManagerConnectionSettings* s)
{
    return answered(s, &NetworkManagerConnectionSettings::saveFinished, [s] { return s->save(); });
}

// The Wi-Fi list once every row is read.
NetworkManagerAccessPointListModel* loaded(NetworkManagerAccessPointListModel* model)
{
    // On timeout it only warns and returns the model anyway; the caller's next comparison then
    // reports what is missing.
    if (!QTest::qWaitFor([model] { return !model->isLoading(); }, kWait))
        qWarning("the Wi-Fi list was not read in time");
    return model;
}

int rowOf(QAbstractItemModel* model, const QString& ssid)
{
    for (int i = 0; i < model->rowCount(); ++i) {
        // Returns the first row whose SSID matches, so of the two "Twin" rows the first is found,
        // and "" finds the first hidden row. Returns -1 when nothing matches.
        if (model->data(model->index(i, 0), NetworkManagerAccessPointListModel::SsidRole).toString() == ssid)
            return i;
    }
    return -1;
}
} // namespace

// ---------------------------------------------------------------------------
class WiredScenario : public QObject
{
    Q_OBJECT
    QString m_eth0, m_eth1, m_wlan0;
    // One controller serves every slot; the objects it hands out are checked to be its children.
    QMLNetworkSetupController m_controller;

private slots:
    void initTestCase()
    {
        // On top of the test log's handler.
        LogCapture::install();
        // NetworkManager numbers its devices; NetworkManagerQt lists them in
        // the order of their object paths.
        m_eth0 = g_mock->addEthernet("1", "eth0", 30);
        // br0 is neither Ethernet nor Wi-Fi, so interfaceList expects it left out. The ids "1" to
        // "4" put the object paths in the order eth0, br0, wlan0, eth1.
        QVERIFY(!g_mock->addOtherDevice("2", "br0").isEmpty());
        m_wlan0 = g_mock->addWifi("3", "wlan0", 30);
        m_eth1 = g_mock->addEthernet("4", "eth1", 20);
        QVERIFY(!m_eth0.isEmpty() && !m_wlan0.isEmpty() && !m_eth1.isEmpty());
        // Waits until NetworkManagerQt has all four devices, br0 included, before any slot reads
        // them.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkManager::networkInterfaces().size(), 4, kWait);
    }

    // Ethernet and Wi-Fi only, in NetworkManager's order.
    void interfaceList()
    {
        NetworkManagerInterfaceListModel* model = m_controller.networkInterfaces();
        QCOMPARE(model->parent(), &m_controller);
        QCOMPARE(model->rowCount(), 3);
        const QStringList types{"ethernet", "wifi", "ethernet"}, names{"eth0", "wlan0", "eth1"};
        const QStringList unis{m_eth0, m_wlan0, m_eth1};
        for (int i = 0; i < 3; ++i) {
            const QModelIndex idx = model->index(i, 0);
            // Roles start at 257 (Qt::UserRole + 1). The role names are checked below.
            QCOMPARE(model->data(idx, 257).toString(), types.at(i));
            QCOMPARE(model->data(idx, 258).toString(), names.at(i));
            QCOMPARE(model->data(idx, 259).toBool(), false);
            QCOMPARE(model->data(idx, 260).toString(), unis.at(i));
            QCOMPARE(model->data(idx, 261).toBool(), false);
            // Role 262 lies past the last role, so it gives no value.
            QVERIFY(!model->data(idx, 262).isValid());
        }
        // Row 3 is past the end, because br0 has no row.
        QVERIFY(!model->data(model->index(3, 0), 257).isValid());
        const auto roles = model->roleNames();
        QCOMPARE(roles.value(257), QByteArray("type"));
        QCOMPARE(roles.value(258), QByteArray("interfaceName"));
        QCOMPARE(roles.value(259), QByteArray("connected"));
        QCOMPARE(roles.value(260), QByteArray("uni"));
        QCOMPARE(roles.value(261), QByteArray("connecting"));
    }

    void emptyWrapper_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown name") << "nope0";
        QTest::newRow("wireless interface") << "wlan0";
        QTest::newRow("other type") << "br0";
    }

    void emptyWrapper()
    {
        QFETCH(QString, name);
        // wiredDevice returns an object even for an unknown, wireless or other-type name; it is a
        // wrapper with no Ethernet device behind it.
        NetworkManagerWiredDevice* wired = m_controller.wiredDevice(name);
        QVERIFY(wired);
        QVERIFY(!wired->isConnected());
        QVERIFY(!wired->isCablePluggedIn());
        QVERIFY(wired->addressIPv4().isEmpty());
        QVERIFY(wired->netmaskIPv4().isEmpty());
        QVERIFY(wired->gatewayIPv4().isEmpty());
        // Connect and disconnect are refused at once: the request returns false and wiredAnswered
        // does not wait.
        QVERIFY(!wiredAnswered(wired, [&] { return wired->connect(); }));
        QVERIFY(!wiredAnswered(wired, [&] { return wired->disconnect(); }));
        NetworkManagerConnectionSettings* settings = wired->connectionSettings();
        QCOMPARE(settings->parent(), wired);
        // The empty wrapper's settings report wireless, with no name and no method, and refuse to
        // save.
        QVERIFY(settings->isWireless());
        QVERIFY(settings->name().isEmpty());
        QVERIFY(settings->method().isEmpty());
        QVERIFY(!saveAnswered(settings));
    }

    void noStoredConnection()
    {
        // eth1 has no stored connection in this scenario.
        NetworkManagerWiredDevice* wired = m_controller.wiredDevice("eth1");
        LogCapture::clear();
        QVERIFY(!wiredAnswered(wired, [&] { return wired->connect(); }));
        // The refusal is silent, with no log line, and no activation reaches the mock.
        QVERIFY2(LogCapture::lines().isEmpty(), qPrintable(LogCapture::lines().join('\n')));
        QVERIFY(g_mock->calls("ActivateConnection").isEmpty());
        // No stored connection: nothing to edit either.
        QVERIFY(!saveAnswered(wired->connectionSettings()));
    }

    void stateTable_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("signal");  // "" for none
        // Device states as the row names give them. 30 and 110 both give connectionDisconnected;
        // 40 to 80 give connectionConnecting; 100 gives connectionActivated; 120 gives
        // connectionFailed. 0, 10, 20 and 90 give no signal.
        QTest::newRow("disconnected") << 30 << 0 << "connectionDisconnected";
        QTest::newRow("deactivating") << 110 << 0 << "connectionDisconnected";
        QTest::newRow("preparing") << 40 << 0 << "connectionConnecting";
        QTest::newRow("configuring hardware") << 50 << 0 << "connectionConnecting";
        QTest::newRow("need auth") << 60 << 0 << "connectionConnecting";
        QTest::newRow("configuring ip") << 70 << 0 << "connectionConnecting";
        QTest::newRow("checking ip") << 80 << 0 << "connectionConnecting";
        QTest::newRow("activated") << 100 << 0 << "connectionActivated";
        QTest::newRow("failed, reason 5") << 120 << 5 << "connectionFailed";
        QTest::newRow("unknown") << 0 << 0 << "";
        QTest::newRow("unmanaged") << 10 << 0 << "";
        QTest::newRow("unavailable") << 20 << 0 << "";
        QTest::newRow("secondaries") << 90 << 0 << "";
    }

    void stateTable()
    {
        QFETCH(int, state);
        QFETCH(int, reason);
        QFETCH(QString, signal);
        NetworkManagerWiredDevice* wired = m_controller.wiredDevice("eth0");
        QSignalSpy connecting(wired, &NetworkManagerWiredDevice::connectionConnecting);
        QSignalSpy activated(wired, &NetworkManagerWiredDevice::connectionActivated);
        QSignalSpy disconnected(wired, &NetworkManagerWiredDevice::connectionDisconnected);
        QSignalSpy failed(wired, &NetworkManagerWiredDevice::connectionFailed);
        // Moves eth0 from state 30 to the row's state with the row's reason.
        QVERIFY(g_mock->setDeviceState(m_eth0, state, 30, reason));
        // A failure with an odd reason after it marks the end of the first.
        QVERIFY(g_mock->setDeviceState(m_eth0, 120, state, 99));
        // Waiting for the marker failure means every signal of the first change has already
        // arrived, so the counts below are final.
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty()
                                     && failed.last().at(0).toString() == QLatin1String("Unknown reason (99)"),
                                 kWait);
        // Exactly one signal of the named kind is expected, and none of the others.
        QCOMPARE(connecting.size(), signal == QLatin1String("connectionConnecting") ? 1 : 0);
        QCOMPARE(activated.size(), signal == QLatin1String("connectionActivated") ? 1 : 0);
        QCOMPARE(disconnected.size(), signal == QLatin1String("connectionDisconnected") ? 1 : 0);
        if (signal == QLatin1String("connectionFailed")) {
            // Failure rows see two failures: the row's own (reason 5) and then the marker.
            QCOMPARE(failed.size(), 2);
            QCOMPARE(failed.first().at(0).toString(), QStringLiteral("Unknown reason (5)"));
        } else {
            QCOMPARE(failed.size(), 1);
        }
    }

    // Each carrier change gives exactly one signal of its kind. The count of 1 after unplugging
    // shows unplugging emits no plugged signal.
    void cable()
    {
        NetworkManagerWiredDevice* wired = m_controller.wiredDevice("eth0");
        QSignalSpy plugged(wired, &NetworkManagerWiredDevice::connectionCablePlugged);
        QSignalSpy unplugged(wired, &NetworkManagerWiredDevice::connectionCableUnplugged);
        QVERIFY(g_mock->setCarrier(m_eth0, true));
        QTRY_COMPARE_WITH_TIMEOUT(plugged.size(), 1, kWait);
        QVERIFY(wired->isCablePluggedIn());
        QVERIFY(g_mock->setCarrier(m_eth0, false));
        QTRY_COMPARE_WITH_TIMEOUT(unplugged.size(), 1, kWait);
        QVERIFY(!wired->isCablePluggedIn());
        QCOMPARE(plugged.size(), 1);
        QVERIFY(g_mock->setCarrier(m_eth0, true));
        QTRY_COMPARE_WITH_TIMEOUT(plugged.size(), 2, kWait);
    }

    // The first stored connection is activated on the device; the addresses
    // are those of the active connection.
    void connectAddressesDisconnect()
    {
        const QString conn = g_mock->addWiredConnection(m_eth0, "Wired 1", "auto");
        QVERIFY(!conn.isEmpty());
        // Waits until NetworkManagerQt lists the new connection. Without it, connect would find no
        // stored connection, as in noStoredConnection.
        QTRY_COMPARE_WITH_TIMEOUT(device("eth0")->availableConnections().size(), 1, kWait);
        NetworkManagerWiredDevice* wired = m_controller.wiredDevice("eth0");
        // Clears the call log so lastCall sees only this activation.
        g_mock->clearCalls();
        QVERIFY(wiredAnswered(wired, [&] { return wired->connect(); }));
        const QJsonArray call = lastCall("ActivateConnection");
        // The recorded arguments are object path, connection, device and specific object.
        QCOMPARE(call.size(), 4);
        QCOMPARE(call.at(1).toString(), conn);
        QCOMPARE(call.at(2).toString(), m_eth0);

        QVERIFY(!g_mock->activate(m_eth0, conn, QString(), "192.168.7.20", 24, "192.168.7.1").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(wired->addressIPv4(), QStringLiteral("192.168.7.20"), kWait);
        QVERIFY(wired->isConnected());
        // Prefix 24 is shown as the netmask 255.255.255.0.
        QCOMPARE(wired->netmaskIPv4(), QStringLiteral("255.255.255.0"));
        QCOMPARE(wired->gatewayIPv4(), QStringLiteral("192.168.7.1"));
        NetworkManagerInterfaceListModel* model = m_controller.networkInterfaces();
        // Row 0 is eth0, and its connected role (259) follows the activation.
        QVERIFY(model->data(model->index(0, 0), 259).toBool());

        QVERIFY(wiredAnswered(wired, [&] { return wired->disconnect(); }));
        // Disconnect is recorded on the device's own object path.
        QCOMPARE(lastCall("Disconnect").at(0).toString(), m_eth0);
        // The addresses clear once the active connection has gone.
        QTRY_VERIFY_WITH_TIMEOUT(wired->addressIPv4().isEmpty(), kWait);
        QVERIFY(wired->gatewayIPv4().isEmpty());
    }
};

// ---------------------------------------------------------------------------
class SettingsScenario : public QObject
{
    Q_OBJECT
    QString m_eth0, m_eth1, m_wlan0, m_wiredConn, m_linkLocalConn, m_homeConn;
    QMLNetworkSetupController m_controller;

    // Asks the controller for a fresh Wi-Fi list of wlan0 and waits until it is read. Returns the
    // row's settings object, or null when no row has the SSID.
    NetworkManagerConnectionSettings* wifiRowSettings(const QString& ssid)
    {
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        const int row = rowOf(model, ssid);
        if (row < 0)
            return nullptr;
        return model->data(model->index(row, 0), NetworkManagerAccessPointListModel::ConnectionSettingsRole)
            .value<NetworkManagerConnectionSettings*>();
    }

private slots:
    void initTestCase()
    {
        // On top of the test log's handler.
        LogCapture::install();
        // eth0 starts in state 100 (activated); eth1 and wlan0 start in 30.
        m_eth0 = g_mock->addEthernet("eth0", "eth0", 100);
        m_eth1 = g_mock->addEthernet("eth1", "eth1", 30);
        m_wlan0 = g_mock->addWifi("wlan0", "wlan0", 30);
        m_wiredConn = g_mock->addWiredConnection(m_eth0, "Wired static", "manual", "10.0.0.5", 24, "10.0.0.1",
                                                 {"10.0.0.53"});
        // The link-local method has no name on the page, which linkLocalAndDns2 relies on.
        m_linkLocalConn = g_mock->addWiredConnection(m_eth1, "Wired local", "link-local");
        QVERIFY(!g_mock->addAccessPoint(m_wlan0, "ap_home", "Home", "AA:BB:CC:00:00:01", 70, NmMock::Wpa2Psk).isEmpty());
        QVERIFY(!g_mock->addAccessPoint(m_wlan0, "ap_cafe", "Cafe", "AA:BB:CC:00:00:02", 50, NmMock::Wpa2Psk).isEmpty());
        // Only "Home" gets a stored connection, so "Cafe" tests adding one in newConnectionAdded.
        m_homeConn = g_mock->addWifiConnection(m_wlan0, "Home", "AA:BB:CC:00:00:01", kFixtureKey);
        QVERIFY(!m_wiredConn.isEmpty() && !m_linkLocalConn.isEmpty() && !m_homeConn.isEmpty());
        // Later slots read devices, connections and access points without waiting, so all of them
        // must be known here.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkManager::networkInterfaces().size(), 3, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(device("eth0")->availableConnections().size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(device("eth1")->availableConnections().size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(device("wlan0")->availableConnections().size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(device("wlan0").objectCast<NetworkManager::WirelessDevice>()->accessPoints().size(),
                                  2, kWait);
    }

    void readsStored()
    {
        NetworkManagerConnectionSettings* s = m_controller.wiredDevice("eth0")->connectionSettings();
        QCOMPARE(s->method(), QStringLiteral("manual"));
        QCOMPARE(s->addressIPv4(), QStringLiteral("10.0.0.5"));
        // The stored prefix 24 is shown as a dotted netmask.
        QCOMPARE(s->netmaskIPv4(), QStringLiteral("255.255.255.0"));
        QCOMPARE(s->gatewayIPv4(), QStringLiteral("10.0.0.1"));
        QCOMPARE(s->dns1IPv4(), QStringLiteral("10.0.0.53"));
        // Only one DNS server is stored, so DNS 2 is empty.
        QCOMPARE(s->dns2IPv4(), QString());
        QVERIFY(!s->isWireless());
        // A wired connection is named by its interface, not by its stored id "Wired static".
        QCOMPARE(s->name(), QStringLiteral("eth0"));
    }

    void unknownMethodRejected()
    {
        NetworkManagerConnectionSettings* s = m_controller.wiredDevice("eth0")->connectionSettings();
        LogCapture::clear();
        // Method names are case-sensitive: "Manual" is refused with a log line. The slots share
        // eth0's settings, so each later slot sets the method it needs.
        s->setMethod("Manual");
        QVERIFY(LogCapture::contains("Tried to set an unknown connection method"));
        s->setMethod("automatic");
        QCOMPARE(s->method(), QStringLiteral("automatic"));
        s->setMethod("Automatic");
        QCOMPARE(s->method(), QStringLiteral("automatic"));
        s->setMethod("manual");
        QCOMPARE(s->method(), QStringLiteral("manual"));
    }

    // Link-local: no method the page knows; DNS 2 on an empty list.
    void linkLocalAndDns2()
    {
        NetworkManagerConnectionSettings* s = m_controller.wiredDevice("eth1")->connectionSettings();
        // link-local shows as no method at all.
        QCOMPARE(s->method(), QString());
        QCOMPARE(s->dns1IPv4(), QString());
        s->setDNS2IPv4("192.0.2.53");
        QCOMPARE(s->dns2IPv4(), QStringLiteral("192.0.2.53"));
        QCOMPARE(s->dns1IPv4(), QString());  // a null address in memory
        // Only the given server is sent.
        g_mock->clearCalls();
        QVERIFY(saveAnswered(s));
        // Update's arguments are the connection path and the settings map; only its ipv4 section
        // is read.
        const QJsonObject ipv4 = lastCall("Update", m_linkLocalConn).at(1).toObject().value("ipv4").toObject();
        // Only the server given is sent; the empty DNS 1 adds no null address.
        QCOMPARE(ipv4.value("dns").toArray(), QJsonArray({nmAddress("192.0.2.53")}));
        // The method is kept as stored even though the page has no name for it.
        QCOMPARE(ipv4.value("method").toString(), QStringLiteral("link-local"));
    }

    // DHCP with empty fields sends no null address; the update is bound to
    // the interface.
    void automaticSendsNoNullAddresses()
    {
        NetworkManagerConnectionSettings* s = m_controller.wiredDevice("eth0")->connectionSettings();
        s->setMethod("automatic");
        // Empty text reads back as empty, not as 0.0.0.0.
        s->setDNS1IPv4("");
        s->setDNS2IPv4("");
        QCOMPARE(s->dns1IPv4(), QString());
        g_mock->clearCalls();
        QVERIFY(saveAnswered(s));
        // The stored connection is updated in place; no new connection is added.
        QVERIFY(g_mock->calls("AddConnection").isEmpty());
        const QJsonArray call = lastCall("Update", m_wiredConn);
        QVERIFY(!call.isEmpty());
        const QJsonObject map = call.at(1).toObject();
        QCOMPARE(map.value("connection").toObject().value("interface-name").toString(), QStringLiteral("eth0"));
        const QJsonObject ipv4 = map.value("ipv4").toObject();
        QCOMPARE(ipv4.value("method").toString(), QStringLiteral("auto"));
        // Neither a 0 entry nor any other entry goes into the dns list.
        QVERIFY(!ipv4.value("dns").toArray().contains(0));
        QVERIFY(ipv4.value("dns").toArray().isEmpty());
    }

    void staticSave()
    {
        NetworkManagerConnectionSettings* s = m_controller.wiredDevice("eth0")->connectionSettings();
        s->setMethod("manual");
        s->setAddressIPv4("10.1.2.7");
        s->setNetmaskIPv4("255.255.255.0");
        // An empty gateway sends no gateway key at all, as checked below.
        s->setGatewayIPv4("");
        s->setDNS1IPv4("");
        s->setDNS2IPv4("1.1.1.1");
        g_mock->clearCalls();
        QVERIFY(saveAnswered(s));
        const QJsonObject ipv4 = lastCall("Update", m_wiredConn).at(1).toObject().value("ipv4").toObject();
        QCOMPARE(ipv4.value("method").toString(), QStringLiteral("manual"));
        QCOMPARE(ipv4.value("dns").toArray(), QJsonArray({nmAddress("1.1.1.1")}));
        const QJsonArray addresses = ipv4.value("addresses").toArray();
        QCOMPARE(addresses.size(), 1);
        QCOMPARE(addresses.at(0).toArray().at(0).toVariant().toLongLong(), nmAddress("10.1.2.7"));
        QCOMPARE(addresses.at(0).toArray().at(1).toInt(), 24);
        QVERIFY(!ipv4.contains("gateway"));

        // An address that does not parse refuses the save: nothing is sent.
        s->setAddressIPv4("10.1.2.300");
        // Text that does not parse reads back as empty, and the save then refuses without sending
        // an Update.
        QCOMPARE(s->addressIPv4(), QString());
        g_mock->clearCalls();
        QVERIFY(!saveAnswered(s));
        QVERIFY(g_mock->calls("Update").isEmpty());
    }

    // Typed text to what save() sends: four decimal parts of 0 to 255,
    // leading zeros decimal; anything else refuses the save, naming the
    // field, and nothing is sent.
    void typedAddresses_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");  // empty: refused
        // Leading zeros are read as decimal, so "010" is ten, not eight as an octal reading would
        // give.
        QTest::newRow("IP, leading zeros") << "IP" << "192.168.001.010" << "192.168.1.10";
        QTest::newRow("IP, every part with zeros") << "IP" << "010.000.000.050" << "10.0.0.50";
        QTest::newRow("netmask, leading zeros") << "Netmask" << "255.255.255.000" << "255.255.255.0";
        QTest::newRow("gateway, leading zeros") << "Gateway" << "192.168.001.008" << "192.168.1.8";
        QTest::newRow("DNS 1, leading zeros") << "DNS 1" << "008.008.008.008" << "8.8.8.8";
        QTest::newRow("DNS 2, plain") << "DNS 2" << "1.0.0.1" << "1.0.0.1";
        QTest::newRow("IP, three parts") << "IP" << "192.168.1" << "";
        QTest::newRow("IP, one part") << "IP" << "10" << "";
        // A hexadecimal part is refused even though its value, 0xff, is 255.
        QTest::newRow("netmask, hexadecimal") << "Netmask" << "0xff.255.255.0" << "";
        QTest::newRow("gateway, empty part") << "Gateway" << "10..0.1" << "";
        QTest::newRow("DNS 1, part above 255") << "DNS 1" << "300.1.1.1" << "";
        QTest::newRow("DNS 2, five parts") << "DNS 2" << "1.2.3.4.5" << "";
    }

    void typedAddresses()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, sent);
        // All rows share eth0's settings. typeAddresses sets every field, so no value from an
        // earlier row carries over.
        NetworkManagerConnectionSettings* s = m_controller.wiredDevice("eth0")->connectionSettings();
        s->setMethod("manual");
        typeAddresses(s, field, text);
        g_mock->clearCalls();
        if (sent.isEmpty()) {
            QVERIFY(!saveAnswered(s));
            // invalidField names the one field given bad text.
            QCOMPARE(s->invalidField(), field);
            QVERIFY(g_mock->calls("Update").isEmpty());
            return;
        }
        QVERIFY(saveAnswered(s));
        QCOMPARE(s->invalidField(), QString());
        const QJsonObject ipv4 = lastCall("Update", m_wiredConn).at(1).toObject().value("ipv4").toObject();
        // The first address entry holds address, prefix and gateway.
        const QJsonArray entry = ipv4.value("addresses").toArray().at(0).toArray();
        const QJsonArray dns = ipv4.value("dns").toArray();
        const int prefix = entry.at(1).toInt();
        // Rebuilds the five texts in field order; the prefix is turned back into a mask. For
        // prefix 24, ~0 << 8 is 0xFFFFFF00, which is 255.255.255.0. Prefix 0 is special-cased
        // because shifting a 32-bit value by 32 is undefined.
        const QStringList got{dotted(entry.at(0)),
                              QHostAddress(prefix ? ~quint32(0) << (32 - prefix) : 0).toString(),
                              dotted(entry.at(2)), dotted(dns.at(0)), dotted(dns.at(1))};
        QStringList expected = kGoodAddresses;
        // The expected list is the good list with only the tested field replaced.
        expected[kAddressFields.indexOf(field)] = sent;
        QCOMPARE(got, expected);
    }

    // A save refused for one field, then Back: the page opened anew shows
    // what NetworkManager holds, not what was refused.
    void refusedLeavesTheStoredSettings_data()
    {
        QTest::addColumn<QString>("field");
        // One row per address field, named after it.
        for (const QString& field : kAddressFields)
            QTest::newRow(qPrintable(field)) << field;
    }

    void refusedLeavesTheStoredSettings()
    {
        QFETCH(QString, field);
        NetworkManagerWiredDevice* device = m_controller.wiredDevice("eth0");
        // The six values the properties page shows.
        auto shown = [](NetworkManagerConnectionSettings* s) {
            return QStringList{s->method(),      s->addressIPv4(), s->netmaskIPv4(),
                               s->gatewayIPv4(), s->dns1IPv4(),    s->dns2IPv4()};
        };
        // Read before the bad edit, so this holds what NetworkManager stores.
        const QStringList stored = shown(device->connectionSettings());
        NetworkManagerConnectionSettings* s = device->connectionSettings();
        s->setMethod("manual");
        typeAddresses(s, field, "300.1.1.1");
        QVERIFY(!saveAnswered(s));
        // The settings are asked for again after the refusal and must match the stored values, not
        // the refused ones.
        QCOMPARE(shown(device->connectionSettings()), stored);
    }

    // A static address refused, then automatic addressing chosen (the
    // address fields hidden): the addressing fields no longer count and
    // the save goes; a DNS server still does.
    void refusedThenAutomatic_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("saved");
        // A bad IP, netmask or gateway stops counting once the method is automatic; a bad DNS 2
        // still refuses.
        QTest::newRow("IP") << "IP" << true;
        QTest::newRow("netmask") << "Netmask" << true;
        QTest::newRow("gateway") << "Gateway" << true;
        QTest::newRow("DNS 2") << "DNS 2" << false;
    }

    void refusedThenAutomatic()
    {
        QFETCH(QString, field);
        QFETCH(bool, saved);
        NetworkManagerConnectionSettings* s = m_controller.wiredDevice("eth0")->connectionSettings();
        s->setMethod("manual");
        typeAddresses(s, field, "300.1.1.1");
        g_mock->clearCalls();
        QVERIFY(!saveAnswered(s));
        // Switching to automatic hides the addressing fields, but DNS is still checked.
        s->setMethod("automatic");
        s->setDNS1IPv4(kGoodAddresses.at(3));
        // The DNS 2 row keeps the bad text in DNS 2, so its save stays refused.
        s->setDNS2IPv4(field == "DNS 2" ? "300.1.1.1" : kGoodAddresses.at(4));
        QCOMPARE(saveAnswered(s), saved);
        // A successful save clears invalidField; a refused one names DNS 2.
        QCOMPARE(s->invalidField(), saved ? QString() : field);
        QCOMPARE(g_mock->calls("Update").size(), saved ? 1 : 0);
    }

    void refusedSave()
    {
        // Runs a Python statement in the mock that replaces Update on the link-local connection
        // with one raising an InvalidProperty D-Bus error. Slots run in declaration order, so
        // linkLocalAndDns2 has already saved this connection, and the change stays for the rest of
        // the scenario.
        g_mock->exec(QStringLiteral("objects[%1].AddMethod(CONN, 'Update', 'a{sa{sv}}', '', "
                                    "\"raise dbus.exceptions.DBusException('refused', name='org.freedesktop."
                                    "NetworkManager.Settings.Connection.InvalidProperty')\")\n")
                         .arg(QLatin1Char('\'') + m_linkLocalConn + QLatin1Char('\'')));
        NetworkManagerConnectionSettings* s = m_controller.wiredDevice("eth1")->connectionSettings();
        // An error answer from NetworkManager makes saveFinished report failure.
        QVERIFY(!saveAnswered(s));
    }

    // The stored key is read on request but sent only when a new one is set.
    void wifiKey()
    {
        NetworkManagerConnectionSettings* s = wifiRowSettings("Home");
        QVERIFY(s);
        QVERIFY(s->isWireless());
        QCOMPARE(s->name(), QStringLiteral("Home"));
        // The stored key comes back when asked for.
        QCOMPARE(s->wifiPassword(), QString::fromLatin1(kFixtureKey));
        s->setMethod("automatic");
        g_mock->clearCalls();
        QVERIFY(saveAnswered(s));
        QJsonObject map = lastCall("Update", m_homeConn).at(1).toObject();
        QVERIFY(!map.isEmpty());
        // Without a new key, no psk is sent, but key-mgmt still is.
        QVERIFY(!map.value("802-11-wireless-security").toObject().contains("psk"));
        QCOMPARE(map.value("802-11-wireless-security").toObject().value("key-mgmt").toString(),
                 QStringLiteral("wpa-psk"));

        // Once a new key is set, the next save sends it.
        s->setWifiPassword("a-new-key-123");
        QVERIFY(saveAnswered(s));
        map = lastCall("Update", m_homeConn).at(1).toObject();
        QCOMPARE(map.value("802-11-wireless-security").toObject().value("psk").toString(),
                 QStringLiteral("a-new-key-123"));
    }

    // An access point without stored connection: saving adds one, named
    // after the SSID, without a key nobody gave.
    void newConnectionAdded()
    {
        NetworkManagerConnectionSettings* s = wifiRowSettings("Cafe");
        QVERIFY(s);
        QCOMPARE(s->name(), QStringLiteral("Cafe"));
        // No key is known for a network without a stored connection.
        QCOMPARE(s->wifiPassword(), QString());
        g_mock->clearCalls();
        QVERIFY(saveAnswered(s));
        // AddConnection's arguments are the settings object's path and the new map.
        const QJsonObject map = lastCall("AddConnection").at(1).toObject();
        QCOMPARE(map.value("connection").toObject().value("id").toString(), QStringLiteral("Cafe"));
        // The SSID goes as bytes; here they read back as the shown name.
        QCOMPARE(bytesText(map.value("802-11-wireless").toObject().value("ssid")), QStringLiteral("Cafe"));
        QVERIFY(!map.value("802-11-wireless-security").toObject().contains("psk"));
        QVERIFY(map.contains("ipv4"));
    }

    void noPasswordSetterWithoutSecurity()
    {
        NetworkManagerConnectionSettings* s = m_controller.wiredDevice("eth0")->connectionSettings();
        // Clears the log so only this setter's output remains.
        LogCapture::clear();
        s->setWifiPassword("whatever");  // wired: no security setting, nothing happens
        QCOMPARE(s->wifiPassword(), QString());
    }

    void cleanupTestCase()
    {
        // Checks every line captured during the scenario, so no slot may log either key.
        for (const QString& line : LogCapture::lines())
            QVERIFY2(!line.contains(QLatin1String(kFixtureKey)) && !line.contains("a-new-key-123"), qPrintable(line));
    }
};

// ---------------------------------------------------------------------------
class WifiScenario : public QObject
{
    Q_OBJECT
    QString m_wlan0, m_activeConn, m_savedConn;
    // Access point name to the object path the mock gave it, for later slots.
    QHash<QString, QString> m_ap;  // name -> path
    QMLNetworkSetupController m_controller;

    // Adds an access point and remembers its path under the name.
    QString ap(const QString& name, const QString& ssid, const QString& bssid, int strength, uint security)
    {
        const QString path = g_mock->addAccessPoint(m_wlan0, name, ssid, bssid, strength, security);
        m_ap.insert(name, path);
        return path;
    }

private slots:
    void initTestCase()
    {
        // On top of the test log's handler.
        LogCapture::install();
        m_wlan0 = g_mock->addWifi("wlan0", "wlan0", 30);
        // "active" is the weakest network yet must come first. "saved" has a stored connection
        // with its BSSID.
        ap("active", "Active", "AA:00:00:00:00:10", 20, NmMock::Wpa2Psk);
        ap("saved", "Saved", "AA:00:00:00:00:11", 40, NmMock::Wpa2Psk);
        ap("strong", "Strong", "AA:00:00:00:00:12", 90, NmMock::Wpa2Psk);
        // twin2 is added before twin1, so the BSSID order in rowsInOrder comes from sorting, not
        // from adding order.
        ap("twin2", "Twin", "AA:00:00:00:00:02", 60, NmMock::Wpa2Psk);
        ap("twin1", "Twin", "AA:00:00:00:00:01", 60, NmMock::Wpa2Psk);
        ap("alpha", "Alpha", "AA:00:00:00:00:13", 60, NmMock::Wpa2Psk);
        ap("hidden", "", "AA:00:00:00:00:14", 50, NmMock::Wpa2Psk);
        // Stored below as "HiddenNet"; rowsInOrder finds no row for this BSSID.
        ap("hiddensaved", "", "AA:00:00:00:00:15", 45, NmMock::Wpa2Psk);
        ap("corp", "Corp", "AA:00:00:00:00:16", 70, NmMock::Wpa2Eap);
        ap("open", "Open", "AA:00:00:00:00:17", 30, NmMock::Open);
        ap("wep", "Wep", "AA:00:00:00:00:18", 35, NmMock::StaticWep);
        // An empty path means the mock did not add that access point.
        for (const QString& path : m_ap)
            QVERIFY(!path.isEmpty());
        m_activeConn = g_mock->addWifiConnection(m_wlan0, "Active", "AA:00:00:00:00:10", kFixtureKey);
        m_savedConn = g_mock->addWifiConnection(m_wlan0, "Saved", "AA:00:00:00:00:11", kFixtureKey);
        QVERIFY(!g_mock->addWifiConnection(m_wlan0, "HiddenNet", "AA:00:00:00:00:15", kFixtureKey).isEmpty());
        // Stored by another tool, without BSSID: never the saved one.
        QVERIFY(!g_mock->addWifiConnection(m_wlan0, "Strong", "", kFixtureKey).isEmpty());
        QVERIFY(!g_mock->activate(m_wlan0, m_activeConn, m_ap.value("active"), "192.168.50.23", 24, "192.168.50.1")
                     .isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(device("wlan0"), kWait);
        const auto wifi = device("wlan0").objectCast<NetworkManager::WirelessDevice>();
        // Waits until NetworkManagerQt has all 11 access points, 4 connections and the active pair
        // before any slot builds a list.
        QTRY_COMPARE_WITH_TIMEOUT(wifi->accessPoints().size(), 11, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(wifi->availableConnections().size(), 4, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(wifi->activeAccessPoint() && wifi->activeConnection(), kWait);
    }

    void rowsInOrder()
    {
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        QCOMPARE(model->parent(), &m_controller);
        // There are 10 rows for the 11 access points; BSSID AA:00:00:00:00:15 has none.
        QCOMPARE(model->size(), 10u);
        QStringList ssids, bssids;
        for (int i = 0; i < model->rowCount(); ++i) {
            ssids << model->data(model->index(i, 0), 257).toString();
            bssids << model->data(model->index(i, 0), 258).toString();
        }
        // Active comes first though weakest, then Saved. The unsaved follow by signal: Strong 90,
        // Corp 70, then the three at 60 by SSID (Alpha, then Twin by BSSID), hidden 50, Wep 35 and
        // Open 30. Strong's stored connection has no BSSID, so it does not count as saved.
        QCOMPARE(ssids, QStringList({"Active", "Saved", "Strong", "Corp", "Alpha", "Twin", "Twin", "", "Wep", "Open"}));
        QCOMPARE(bssids.at(5), QStringLiteral("AA:00:00:00:00:01"));
        QCOMPARE(bssids.at(6), QStringLiteral("AA:00:00:00:00:02"));
        QCOMPARE(bssids.at(7), QStringLiteral("AA:00:00:00:00:14"));  // the hidden one not stored
        QVERIFY(!model->data(model->index(10, 0), 257).isValid());
        // Role 266 lies past the list's roles.
        QVERIFY(!model->data(model->index(0, 0), 266).isValid());
    }

    void roles_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("passwordRequired");
        QTest::addColumn<bool>("encryptionSupported");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("saved");
        QTest::newRow("active") << "Active" << 20 << true << true << true << true;
        QTest::newRow("saved") << "Saved" << 40 << true << true << false << true;
        // A connection stored without BSSID does not make the row saved.
        QTest::newRow("stored without BSSID") << "Strong" << 90 << true << true << false << false;
        QTest::newRow("enterprise") << "Corp" << 70 << false << false << false << false;
        QTest::newRow("open") << "Open" << 30 << false << true << false << false;
        QTest::newRow("static WEP") << "Wep" << 35 << true << true << false << false;
        // "" finds the first hidden row, AA:00:00:00:00:14.
        QTest::newRow("hidden") << "" << 50 << true << true << false << false;
    }

    void roles()
    {
        QFETCH(QString, ssid);
        QFETCH(int, signal);
        QFETCH(bool, passwordRequired);
        QFETCH(bool, encryptionSupported);
        QFETCH(bool, connected);
        QFETCH(bool, saved);
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        const int row = rowOf(model, ssid);
        QVERIFY(row >= 0);
        const QModelIndex idx = model->index(row, 0);
        // Roles 259 to 265 are signal, passwordRequired, encryptionSupported, connected, saved,
        // the settings object and the access point path.
        QCOMPARE(model->data(idx, 259).toInt(), signal);
        QCOMPARE(model->data(idx, 260).toBool(), passwordRequired);
        QCOMPARE(model->data(idx, 261).toBool(), encryptionSupported);
        QCOMPARE(model->data(idx, 262).toBool(), connected);
        QCOMPARE(model->data(idx, 263).toBool(), saved);
        QVERIFY(model->data(idx, 265).toString().startsWith("/org/freedesktop/NetworkManager/AccessPoint/"));
        auto* settings = model->data(idx, 264).value<NetworkManagerConnectionSettings*>();
        QVERIFY(settings);
        // Each row's settings object is a child of the list.
        QCOMPARE(settings->parent(), model);
        QCOMPARE(settings->isWireless(), true);
    }

    void activeInfo()
    {
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        QCOMPARE(model->activeAccessPointSSID(), QStringLiteral("Active"));
        // The address is that of the active connection.
        QCOMPARE(model->activeAccessPointAddressIPv4(), QStringLiteral("192.168.50.23"));
    }

    void stateSignals_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong key") << 120 << 7 << "failed:Invalid password";
        QTest::newRow("ssid not found") << 120 << 53 << "failed:SSID of access point not found";
        QTest::newRow("other reason") << 120 << 5 << "failed:Unknown reason (5)";
        QTest::newRow("activated") << 100 << 0 << "activated";
        QTest::newRow("disconnected") << 30 << 0 << "disconnected";
        // The Wi-Fi list has a deactivating signal of its own; the wired device reports state 110
        // as disconnected.
        QTest::newRow("deactivating") << 110 << 0 << "deactivating";
        QTest::newRow("need auth") << 60 << 0 << "connecting";
        QTest::newRow("checking ip") << 80 << 0 << "connecting";
        // Unavailable gives no signal.
        QTest::newRow("unavailable") << 20 << 0 << "";
    }

    void stateSignals()
    {
        QFETCH(int, state);
        QFETCH(int, reason);
        QFETCH(QString, expected);
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        QStringList seen;
        connect(model, &NetworkManagerAccessPointListModel::connectionConnecting, this, [&] { seen << "connecting"; });
        connect(model, &NetworkManagerAccessPointListModel::connectionActivated, this, [&] { seen << "activated"; });
        connect(model, &NetworkManagerAccessPointListModel::connectionDeactivating, this, [&] { seen << "deactivating"; });
        connect(model, &NetworkManagerAccessPointListModel::connectionDisconnected, this, [&] { seen << "disconnected"; });
        connect(model, &NetworkManagerAccessPointListModel::connectionFailed, this,
                [&](const QString& text) { seen << "failed:" + text; });
        // Moves wlan0 from 100 to the row's state, then to a failure with reason 98 as the end
        // marker.
        QVERIFY(g_mock->setDeviceState(m_wlan0, state, 100, reason));
        QVERIFY(g_mock->setDeviceState(m_wlan0, 120, state, 98));
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains("failed:Unknown reason (98)"), kWait);
        // Removes the marker, so only the row's own signal remains; the "other reason" row keeps
        // its reason-5 text.
        seen.removeAll("failed:Unknown reason (98)");
        QCOMPARE(seen, expected.isEmpty() ? QStringList() : QStringList{expected});
        // The lambdas capture the local seen list. Disconnecting them here keeps a later change on
        // this list from writing to a finished stack frame.
        QObject::disconnect(model, nullptr, this, nullptr);
    }

    void connectSavedIgnoresPassword()
    {
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        g_mock->clearCalls();
        // The saved connection is activated as stored: the other key is ignored and no connection
        // is added.
        QVERIFY(listAnswered(model, [&] { return model->connect(m_ap.value("saved"), "Saved", "some-other-key"); }));
        QVERIFY(g_mock->calls("AddConnection").isEmpty());
        const QJsonArray call = lastCall("ActivateConnection");
        QCOMPARE(call.at(1).toString(), m_savedConn);
        QCOMPARE(call.at(2).toString(), m_wlan0);
        // The specific object is the chosen access point.
        QCOMPARE(call.at(3).toString(), m_ap.value("saved"));
    }

    void connectOpen()
    {
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        g_mock->clearCalls();
        // An open network is joined by path alone, with no SSID or key.
        QVERIFY(listAnswered(model, [&] { return model->connect(m_ap.value("open")); }));
        const QJsonObject map = lastCall("AddConnection").at(1).toObject();
        QCOMPARE(map.value("connection").toObject().value("id").toString(), QStringLiteral("Open"));
        // No security section goes, and no security reference in the wireless section either.
        QVERIFY(!map.contains("802-11-wireless-security"));
        QVERIFY(!map.value("802-11-wireless").toObject().contains("security"));
        QCOMPARE(bytesText(map.value("802-11-wireless").toObject().value("ssid")), QStringLiteral("Open"));
        const QJsonArray call = lastCall("ActivateConnection");
        // The activated connection is the one just added under Settings/.
        QVERIFY(call.at(1).toString().startsWith("/org/freedesktop/NetworkManager/Settings/"));
        QCOMPARE(call.at(3).toString(), m_ap.value("open"));
    }

    // A hidden network is stored under the name typed for it.
    void connectHidden()
    {
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        g_mock->clearCalls();
        LogCapture::clear();
        // For a hidden access point the typed name becomes both the connection id and the SSID.
        QVERIFY(listAnswered(model,
                             [&] { return model->connect(m_ap.value("hidden"), "Typed Name", "hidden-pass-1"); }));
        const QJsonObject map = lastCall("AddConnection").at(1).toObject();
        QCOMPARE(map.value("connection").toObject().value("id").toString(), QStringLiteral("Typed Name"));
        QCOMPARE(bytesText(map.value("802-11-wireless").toObject().value("ssid")), QStringLiteral("Typed Name"));
        const QJsonObject security = map.value("802-11-wireless-security").toObject();
        QCOMPARE(security.value("key-mgmt").toString(), QStringLiteral("wpa-psk"));
        QCOMPARE(security.value("psk").toString(), QStringLiteral("hidden-pass-1"));
        // The key sent must not show up in the log.
        QVERIFY(!LogCapture::contains("hidden-pass-1"));
    }

    // A network is joined by the bytes it was heard as, whether joined at
    // once or stored from its properties; a typed hidden name goes as UTF-8.
    void ssidBytes_data()
    {
        QTest::addColumn<QString>("ap");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("join");  // else saved from the row's settings
        QTest::addColumn<QByteArray>("ssid");
        // Raw bytes that are not valid UTF-8. The SSID sent must be exactly these bytes, not a
        // re-encoding of the shown name.
        const QByteArray latin1("Caf\xe9-G\xe4ste");
        QTest::newRow("Latin-1 name, joined") << "latin1" << "" << true << latin1;
        QTest::newRow("Latin-1 name, stored from its properties") << "latin1" << "" << false << latin1;
        // A typed name is sent as its UTF-8 bytes.
        QTest::newRow("hidden, typed name") << "hidden" << QString::fromUtf8("G\xc3\xa4ste-Caf\xc3\xa9") << true
                                            << QByteArray("G\xc3\xa4ste-Caf\xc3\xa9");
    }

    void ssidBytes()
    {
        QFETCH(QString, ap);
        QFETCH(QString, typed);
        QFETCH(bool, join);
        QFETCH(QByteArray, ssid);
        const auto wifi = device("wlan0").objectCast<NetworkManager::WirelessDevice>();
        // The first row to run adds this access point; later rows reuse it through m_ap.
        if (!m_ap.contains("latin1")) {
            const QString path = this->ap("latin1", "Cafe-Gaste", "AA:00:00:00:00:19", 10, NmMock::Open);
            QVERIFY(g_mock->setSsidBytes(path, QByteArray("Caf\xe9-G\xe4ste")));
            // Waits until NetworkManagerQt reports the new raw bytes, so the list is not built
            // from the first name.
            QTRY_VERIFY_WITH_TIMEOUT(wifi->findAccessPoint(path)
                                         && wifi->findAccessPoint(path)->rawSsid() == QByteArray("Caf\xe9-G\xe4ste"),
                                     kWait);
        }
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        g_mock->clearCalls();
        if (join) {
            QVERIFY(listAnswered(model, [&] { return model->connect(m_ap.value(ap), typed, "hidden-pass-1"); }));
        } else {
            // The row is found by object path, since the name text may not match; the last match
            // is kept.
            int row = -1;
            for (int i = 0; i < model->rowCount(); ++i) {
                if (model->data(model->index(i, 0), NetworkManagerAccessPointListModel::UniRole) == m_ap.value(ap))
                    row = i;
            }
            QVERIFY(row >= 0);
            auto* settings = model->data(model->index(row, 0), NetworkManagerAccessPointListModel::ConnectionSettingsRole)
                                 .value<NetworkManagerConnectionSettings*>();
            QVERIFY(settings && saveAnswered(settings));
        }
        const QJsonObject map = lastCall("AddConnection").at(1).toObject();
        // Compared as hex so a mismatch prints the bytes readably.
        QCOMPARE(rawBytes(map.value("802-11-wireless").toObject().value("ssid")).toHex(' '), ssid.toHex(' '));
    }

    void unknownRows()
    {
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        LogCapture::clear();
        const QString none = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/none");
        // An unknown path is refused with a log line and no answer is waited for.
        QVERIFY(!listAnswered(model, [&] { return model->connect(none); }));
        QVERIFY(LogCapture::contains("Tried to connect to unknown wireless network."));
        QVERIFY(!listAnswered(model, [&] { return model->forget(none); }));
        QVERIFY(LogCapture::contains("Tried to forget unknown wireless network."));
        // "open" has no stored connection, so there is nothing to forget.
        QVERIFY(!listAnswered(model, [&] { return model->forget(m_ap.value("open")); }));
        QVERIFY(LogCapture::contains("Tried to forget non-existent saved connection for wireless network."));
    }

    // A refused scan only logs.
    void scans()
    {
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        QSignalSpy complete(model, &NetworkManagerAccessPointListModel::scanComplete);
        model->requestScan();
        // The first scan succeeds and completes once.
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, kWait);
        // From here the mock refuses scans on wlan0.
        QVERIFY(g_mock->refuseScans(m_wlan0));
        LogCapture::clear();
        model->requestScan();
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains("Could not scan wireless network:"), kWait);
        // The refused scan logs and emits no second scanComplete.
        QCOMPARE(complete.size(), 1);
        // Scans are allowed again for later slots.
        QVERIFY(g_mock->refuseScans(m_wlan0, false));
    }

    // A new list of the interface replaces the one made before, which goes
    // after handing over its scan under way and the settings it gave out.
    void supersededListGoes()
    {
        // QPointer turns null once the older list is deleted.
        QPointer<NetworkManagerAccessPointListModel> older = loaded(m_controller.wifiNetworks("wlan0"));
        QPointer<NetworkManagerConnectionSettings> settings =
            older->data(older->index(0, 0), 264).value<NetworkManagerConnectionSettings*>();
        // A scan is started on the older list; the new list must report it.
        older->requestScan();
        NetworkManagerAccessPointListModel* list = m_controller.wifiNetworks("wlan0");
        // The spy is on the new list, which is expected to get the older list's scan.
        QSignalSpy complete(list, &NetworkManagerAccessPointListModel::scanComplete);
        loaded(list);
        QTRY_VERIFY_WITH_TIMEOUT(older.isNull(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, kWait);
        QVERIFY(settings);
        // The settings the older list gave out survive and now belong to the new list.
        QCOMPARE(settings->parent(), list);
        // Only one list remains under the controller.
        QCOMPARE(m_controller.findChildren<NetworkManagerAccessPointListModel*>().size(), 1);
    }

    void forgetAndDisconnect()
    {
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("wlan0"));
        g_mock->clearCalls();
        // Forgets the saved connection; the mock removes it.
        QVERIFY(listAnswered(model, [&] { return model->forget(m_ap.value("saved")); }));
        // The mock drops a deleted connection with its call log.
        QVERIFY(!g_mock->connections().contains(m_savedConn));
        // The rows stay as they were built.
        QVERIFY(model->data(model->index(rowOf(model, "Saved"), 0), 263).toBool());

        QVERIFY(listAnswered(model, [&] { return model->disconnect(); }));
        // Disconnect is recorded on the wlan0 device path.
        QCOMPARE(lastCall("Disconnect").at(0).toString(), m_wlan0);
        QTRY_VERIFY_WITH_TIMEOUT(model->activeAccessPointSSID().isEmpty(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!device("wlan0")->activeConnection(), kWait);
        // Nothing is active any more, so a second disconnect is refused.
        QVERIFY(!listAnswered(model, [&] { return model->disconnect(); }));
    }

    void withoutDevice()
    {
        // There is no eth7, so the list is empty and every operation is refused without waiting.
        NetworkManagerAccessPointListModel* model = loaded(m_controller.wifiNetworks("eth7"));
        QCOMPARE(model->size(), 0u);
        QVERIFY(model->activeAccessPointSSID().isEmpty());
        QVERIFY(model->activeAccessPointAddressIPv4().isEmpty());
        LogCapture::clear();
        QVERIFY(!listAnswered(model, [&] { return model->connect(m_ap.value("open")); }));
        QVERIFY(!listAnswered(model, [&] { return model->disconnect(); }));
        QVERIFY(!listAnswered(model, [&] { return model->forget(m_ap.value("open")); }));
        model->requestScan();
        // The refusals here log no "Tried to connect" line.
        QVERIFY(!LogCapture::contains("Tried to connect"));
    }

    // A list asked for anew shows at once what is known of the interface
    // (then reads it anew): the rows of the list before it, once answered,
    // or else the access points NetworkManagerQt has made; and a caller that
    // asks anew each time it looks learns of a connection made meanwhile.
    void listAskedAnewKnowsAtOnce()
    {
        // Each row's name and whether it is stored.
        const auto rows = [](QAbstractItemModel* model) {
            QStringList list;
            for (int i = 0; i < model->rowCount(); ++i) {
                const QModelIndex row = model->index(i, 0);
                list << model->data(row, NetworkManagerAccessPointListModel::SsidRole).toString()
                            + (model->data(row, NetworkManagerAccessPointListModel::SavedRole).toBool() ? " (saved)"
                                                                                                       : "");
            }
            return list;
        };
        // A list that has been read serves as the reference for a list asked for anew.
        NetworkManagerAccessPointListModel* answered = loaded(m_controller.wifiNetworks("wlan0"));
        const QStringList known = rows(answered);
        QVERIFY(known.contains("Active (saved)"));
        // Not waited for: its rows already match the list before it.
        NetworkManagerAccessPointListModel* again = m_controller.wifiNetworks("wlan0");
        QCOMPARE(rows(again), known);
        QCOMPARE(again->activeAccessPointSSID(), answered->activeAccessPointSSID());
        // Reading it anew leaves the rows as they were.
        QCOMPARE(rows(loaded(again)), known);

        // A controller's first list: NetworkManagerQt's access points.
        {
            // A fresh controller has no earlier list, so its first rows come from
            // NetworkManagerQt's access points. Only these names are checked before the list is
            // read.
            QMLNetworkSetupController other;
            NetworkManagerAccessPointListModel* first = other.wifiNetworks("wlan0");
            QStringList heard;
            for (int i = 0; i < first->rowCount(); ++i)
                heard << first->data(first->index(i, 0), NetworkManagerAccessPointListModel::SsidRole).toString();
            for (const QString& ssid : {"Active", "Alpha", "Corp", "Open"})
                QVERIFY2(heard.contains(ssid), qPrintable(ssid));
            // Once read, it matches the other controller's list.
            QCOMPARE(rows(loaded(first)), known);
        }

        // Stores and activates a connection on twin1 while the earlier lists exist.
        const QString twin = g_mock->addWifiConnection(m_wlan0, "Twin", "AA:00:00:00:00:01", kFixtureKey);
        QVERIFY(!g_mock->activate(m_wlan0, twin, m_ap.value("twin1"), "192.168.50.24", 24, "192.168.50.1").isEmpty());
        // Each retry calls wifiNetworks anew, so the loop sees the new active SSID and address.
        QTRY_COMPARE_WITH_TIMEOUT(m_controller.wifiNetworks("wlan0")->activeAccessPointSSID(), QStringLiteral("Twin"),
                                  kWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_controller.wifiNetworks("wlan0")->activeAccessPointAddressIPv4(),
                                  QStringLiteral("192.168.50.24"), kWait);
    }

    void cleanupTestCase()
    {
        // Checks every line captured during the scenario for the fixture key.
        for (const QString& line : LogCapture::lines())
            QVERIFY2(!line.contains(QLatin1String(kFixtureKey)), qPrintable(line));
    }
};

// ---------------------------------------------------------------------------
// Without arguments: each scenario in a child process of its own.
class Scenarios : public QObject
{
    Q_OBJECT
private slots:
    void scenario_data()
    {
        QTest::addColumn<QString>("name");
        // The names must match those main turns into a scenario.
        for (const char* name : {"wired", "settings", "wifi"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void scenario()
    {
        QFETCH(QString, name);
        QProcess child;
        // stdout and stderr are merged so the child's whole output is read at once and printed
        // again.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this executable again with -scenario and the name, so each scenario gets a process
        // of its own.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-scenario"), name});
        QVERIFY(child.waitForStarted(10000));
        // The whole scenario gets at most 240 seconds.
        const bool finished = child.waitForFinished(240000);
        const QByteArray out = child.readAll();
        // Output is read first, so what the child printed before a timeout is still shown.
        if (!finished)
            child.kill();
        fprintf(stdout, "%s", out.constData());
        QVERIFY2(finished, "the scenario did not end in time");
        // A crash shows as an abnormal exit. A non-zero code means failed tests (from qExec), 1
        // means the mock did not start, and 2 means an unknown name.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    QStringList args;
    QString scenario;
    // -scenario and its value are kept out of the arguments handed to QTest, so QTest does not see
    // an option it does not know.
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], "-scenario") == 0 && i + 1 < argc)
            scenario = QString::fromLocal8Bit(argv[++i]);
        else
            args << QString::fromLocal8Bit(argv[i]);
    }
    QCoreApplication app(argc, argv);
    if (scenario.isEmpty()) {
        Scenarios scenarios;
        return QTest::qExec(&scenarios, args);
    }
    // Installed before the mock starts, so nothing logged by the scenario is missed.
    LogCapture::install();
    NmMock mock;
    // Without the mock there is no bus to test against, so the scenario ends with 1.
    if (!mock.start()) {
        fprintf(stderr, "the NetworkManager stand-in did not start: %s\n", qPrintable(mock.error()));
        return 1;
    }
    g_mock = &mock;
    std::unique_ptr<QObject> test;
    if (scenario == QLatin1String("wired"))
        test = std::make_unique<WiredScenario>();
    else if (scenario == QLatin1String("settings"))
        test = std::make_unique<SettingsScenario>();
    else if (scenario == QLatin1String("wifi"))
        test = std::make_unique<WifiScenario>();
    else
        return 2;
    const int rc = QTest::qExec(test.get(), args);
    // The test object, its controller and lists go first, while the bus is still there, and only
    // then does the mock stop.
    test.reset();
    mock.stop();
    return rc;
}

#include "tst_networksetup.moc"
