/*
 * Sets up and drives a mock NetworkManager for tests: a private dbus-daemon is started in a
 * temporary folder, python3-dbusmock's networkmanager template is started on it, and an Exec
 * method is installed in the mock so that later calls can run Python snippets there. start must
 * succeed before any other call, since every request goes through call() on the daemon's address
 * that start records. Each scenario helper builds a snippet by filling placeholders with Python
 * literals and reads back the snippet's `ret` as text. stopFor freezes the mock process for a
 * while from a helper thread, and stop joins that thread before ending both processes.
 */
#include "nmmock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {
// Well-known name the template takes on the private bus; waitForName polls for it and every method
// call is addressed to it.
const char kBusName[] = "org.freedesktop.NetworkManager";
const char kMain[] = "/org/freedesktop";
const char kMockIface[] = "org.freedesktop.DBus.Mock";
// Interface that only this fixture defines; start adds its Exec method on the main object.
const char kFixtureIface[] = "org.tidewell.NetFixture";
// Name of the one shared QDBusConnection to the private bus; connectToBus is called again with it
// on each use, and stop drops it by this name.
const char kConnection[] = "nmmock-fixture";

// Runs a snippet with the template's names at hand; `ret` is returned as
// text.
const char kExecCode[] = R"PY(import json
_g = dict(globals())
_g.update({'self': self, 'objects': objects, 'dbus': dbus, 'json': json, 'MAIN': objects['/org/freedesktop'],
           'MANAGER': '/org/freedesktop/NetworkManager',
           'SETTINGS': '/org/freedesktop/NetworkManager/Settings',
           'DEV': 'org.freedesktop.NetworkManager.Device',
           'WIFI': 'org.freedesktop.NetworkManager.Device.Wireless',
           'AP': 'org.freedesktop.NetworkManager.AccessPoint',
           'CONN': 'org.freedesktop.NetworkManager.Settings.Connection',
           'ACTIVE': 'org.freedesktop.NetworkManager.Connection.Active'})
exec(args[0], _g)
ret = str(_g.get('ret', ''))
)PY";

// Disconnect of a device: no active connection, state Disconnected
// (reason 39, user requested).
const char kDisconnectCode[] = R"PY(old = self.Get('org.freedesktop.NetworkManager.Device', 'State')
self.Set('org.freedesktop.NetworkManager.Device', 'ActiveConnection', dbus.ObjectPath('/'))
if 'org.freedesktop.NetworkManager.Device.Wireless' in self.props:
    self.Set('org.freedesktop.NetworkManager.Device.Wireless', 'ActiveAccessPoint', dbus.ObjectPath('/'))
self.Set('org.freedesktop.NetworkManager.Device', 'State', dbus.UInt32(30))
self.EmitSignal('org.freedesktop.NetworkManager.Device', 'StateChanged', 'uuu', [dbus.UInt32(30), old, dbus.UInt32(39)])
)PY";

// A Python literal of a text (JSON strings are Python strings).
QString py(const QString& text)
{
    // Serialises a one-element JSON array and strips the brackets, which leaves a quoted, escaped
    // string literal. For example, a"b becomes ["a\"b"] and then "a\"b". Every text pasted into a
    // snippet goes through here, so quotes and newlines cannot break the snippet.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QString pyList(const QStringList& texts)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}
} // namespace

// QTemporaryDir replaces the XXXXXX with a unique suffix; it holds the socket and the two stderr
// logs.
NmMock::NmMock(QObject* parent) : QObject(parent), m_dir(QStringLiteral("/tmp/tw-nmmock-XXXXXX")) {}

NmMock::~NmMock()
{
    // Stops both child processes when the object goes, so none of them outlives a test.
    stop();
}

bool NmMock::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The daemon of the private system bus, on its own socket.
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // The daemon prints its address on stdout (fd 1), and start reads exactly one line of it
    // further down. The socket lies inside the temporary folder, so concurrent runs do not share a
    // bus.
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                           QStringLiteral("--address=unix:path=%1/system_bus_socket").arg(m_dir.path())});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.setStandardErrorFile(m_dir.filePath(QStringLiteral("daemon.err")));
    m_daemon.start();
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    // Waits up to 15 s, in 200 ms steps, for a full address line; a partial or missing line ends
    // as an empty address below.
    QDeadlineTimer deadline(15000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(200);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    // Set in this process too, so whatever here later opens the system bus reaches the private
    // daemon; it has to happen before that first use.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());

    // The template, with Debian's own Python (python3-dbusmock).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the same address through its environment, so the template registers on the
    // private bus and not the real one.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    m_mock.setProcessEnvironment(env);
    m_mock.setProgram(QStringLiteral("/usr/bin/python3"));
    m_mock.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                         QStringLiteral("--template"), QStringLiteral("networkmanager")});
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.setStandardErrorFile(m_dir.filePath(QStringLiteral("mock.err")));
    m_mock.start();
    if (!m_mock.waitForStarted(10000)) {
        m_error = QStringLiteral("the mock did not start: ") + m_mock.errorString();
        return false;
    }
    // The mock's stderr file is put into the error text, because a failing template only explains
    // itself there.
    if (!waitForName(30000)) {
        QFile err(m_dir.filePath(QStringLiteral("mock.err")));
        err.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("the mock took no bus name: ") + QString::fromUtf8(err.readAll());
        return false;
    }
    // Installs Exec(s) -> s on the main object through dbusmock's own AddMethod; every helper
    // below depends on it.
    call(QLatin1String(kMain), QLatin1String(kMockIface), QStringLiteral("AddMethod"),
         {QLatin1String(kFixtureIface), QStringLiteral("Exec"), QStringLiteral("s"), QStringLiteral("s"),
          QLatin1String(kExecCode)});
    // A trivial round-trip proves that Exec runs and that `ret` comes back, before start reports
    // success.
    if (exec(QStringLiteral("ret = 'ok'")) != QLatin1String("ok")) {
        m_error = QStringLiteral("the fixture helper does not run in the mock");
        return false;
    }
    return true;
}

bool NmMock::waitForName(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Gives up at once if the mock process has already exited, without waiting out the
        // timeout.
        if (m_mock.state() != QProcess::Running)
            return false;
        // Retried every 50 ms until the name is registered or the deadline passes.
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QLatin1String(kConnection));
        if (bus.isConnected() && bus.interface()->isServiceRegistered(QLatin1String(kBusName)))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool NmMock::stopFor(int ms)
{
    // Only the pid is captured by the resumer thread, so that thread never touches the QProcess.
    const qint64 pid = m_mock.processId();
    if (pid <= 0 || m_stopped)
        return false;
    // Joins any previous resumer before the member is reassigned; assigning to a still joinable
    // std::thread would call std::terminate.
    joinResumer();
    if (::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    m_stopped = true;
    // The thread sleeps on its own, so the caller may block or spin the event loop meanwhile. It
    // clears the atomic flag after SIGCONT, so isStopped turns false only once the mock runs
    // again.
    m_resumer = std::thread([this, pid, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(pid_t(pid), SIGCONT);
        m_stopped = false;
    });
    return true;
}

void NmMock::joinResumer()
{
    if (m_resumer.joinable())
        m_resumer.join();
}

void NmMock::stop()
{
    // Waits for a pending resumer first, so the mock is running again before it is terminated and
    // the thread never outlives this object; this can block for what remains of a stopFor.
    joinResumer();
    // The mock goes before the daemon it is connected to; each gets 5 s after SIGTERM, then
    // SIGKILL and another 5 s.
    for (QProcess* p : {&m_mock, &m_daemon}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    // Releases the named connection that waitForName and call set up.
    QDBusConnection::disconnectFromBus(QLatin1String(kConnection));
}

QString NmMock::call(const QString& path, const QString& iface, const QString& method, const QVariantList& args)
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QLatin1String(kConnection));
    QDBusMessage msg = QDBusMessage::createMethodCall(QLatin1String(kBusName), path, iface, method);
    msg.setArguments(args);
    // Blocks up to 30 s. A mock stopped by stopFor makes fixture calls wait here as well.
    const QDBusMessage reply = bus.call(msg, QDBus::Block, 30000);
    // Errors, including timeouts, are printed to stderr and give a null QString, which callers
    // compare against "ok" or parse as empty JSON.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        fprintf(stderr, "NmMock: %s failed: %s\n", qPrintable(method), qPrintable(reply.errorMessage()));
        return QString();
    }
    // A reply with no arguments gives an empty but non-null string, so success stays distinct from
    // the null string of a failure.
    return reply.arguments().isEmpty() ? QStringLiteral("") : reply.arguments().first().toString();
}

QString NmMock::exec(const QString& snippet)
{
    // The snippet travels as the single string argument; inside the mock, kExecCode reads it as
    // args[0] and runs it in a copy of the globals made at each call.
    return call(QLatin1String(kMain), QLatin1String(kFixtureIface), QStringLiteral("Exec"), {snippet});
}

QString NmMock::addEthernet(const QString& name, const QString& iface, int state)
{
    // The first arg call fills %1 and %2 and the later ones the lowest remaining numbers, so the
    // order of the arg calls fixes the meaning. Disconnect's body is passed as a Python string
    // literal made by py.
    return exec(QStringLiteral("ret = MAIN.AddEthernetDevice(%1, %2, %3)\n"
                               "objects[ret].AddMethod(DEV, 'Disconnect', '', '', %4)\n")
                    .arg(py(name), py(iface))
                    .arg(state)
                    .arg(py(QLatin1String(kDisconnectCode))));
}

QString NmMock::addWifi(const QString& name, const QString& iface, int state)
{
    // The template's Wi-Fi device gets an ActiveAccessPoint property, starting at "/", so that
    // kDisconnectCode and addActive can set it.
    return exec(QStringLiteral("ret = MAIN.AddWiFiDevice(%1, %2, %3)\n"
                               "objects[ret].AddProperty(WIFI, 'ActiveAccessPoint', dbus.ObjectPath('/'))\n"
                               "objects[ret].AddMethod(DEV, 'Disconnect', '', '', %4)\n")
                    .arg(py(name), py(iface))
                    .arg(state)
                    .arg(py(QLatin1String(kDisconnectCode))));
}

// The object is built by hand at MANAGER/Devices/<name>, announced through the object manager,
// added to the manager's Devices list and signalled by DeviceAdded.
QString NmMock::addOtherDevice(const QString& name, const QString& iface)
{
    // A bridge (type 13), listed by NetworkManager like any device.
    return exec(QStringLiteral(
                    "ret = MANAGER + '/Devices/' + %1\n"
                    "MAIN.AddObject(ret, DEV, {'DeviceType': dbus.UInt32(13), 'State': dbus.UInt32(100), "
                    "'StateReason': (dbus.UInt32(100), dbus.UInt32(0)), 'Interface': %2, "
                    "'ActiveConnection': dbus.ObjectPath('/'), 'AvailableConnections': dbus.Array([], signature='o'), "
                    "'AutoConnect': False, 'Managed': True, 'Driver': 'dbusmock', 'IpInterface': %2}, [])\n"
                    "MAIN.object_manager_emit_added(ret)\n"
                    "nm = objects[MANAGER]\n"
                    "devices = nm.Get('org.freedesktop.NetworkManager', 'Devices')\n"
                    "devices.append(dbus.ObjectPath(ret))\n"
                    "nm.Set('org.freedesktop.NetworkManager', 'Devices', devices)\n"
                    "nm.EmitSignal('org.freedesktop.NetworkManager', 'DeviceAdded', 'o', [ret])\n")
                    .arg(py(name), py(iface)));
}

QString NmMock::addAccessPoint(const QString& device, const QString& name, const QString& ssid,
                               const QString& bssid, int strength, uint security, int mode)
{
    // arg fills the lowest remaining placeholder: after the four texts, mode goes to %5, strength
    // to %6 (a byte) and security to %7. Swapping these calls would swap the values.
    return exec(QStringLiteral("ret = MAIN.AddAccessPoint(%1, %2, %3, %4, dbus.UInt32(%5), dbus.UInt32(2437), "
                               "dbus.UInt32(54000), dbus.Byte(%6), dbus.UInt32(%7))\n")
                    .arg(py(device), py(name), py(ssid), py(bssid))
                    .arg(mode)
                    .arg(strength)
                    .arg(security));
}

QString NmMock::addWifiConnection(const QString& device, const QString& id, const QString& bssid,
                                  const QString& key)
{
    // The SSID is the connection id in UTF-8, and a BSSID such as aa:bb:cc:dd:ee:ff becomes six
    // raw bytes. A non-empty key adds WPA-PSK security. GetSecrets is installed on the new
    // connection with the key embedded through json.dumps, and the connection path is added to the
    // device's AvailableConnections.
    return exec(QStringLiteral(
                    "dev, cid, bssid, key = %1, %2, %3, %4\n"
                    "s = {'connection': {'id': cid, 'type': '802-11-wireless'},\n"
                    "     '802-11-wireless': {'ssid': dbus.ByteArray(cid.encode('utf-8')), 'mode': 'infrastructure'},\n"
                    "     'ipv4': {'method': 'auto'}}\n"
                    "if bssid:\n"
                    "    s['802-11-wireless']['bssid'] = dbus.ByteArray(bytes.fromhex(bssid.replace(':', '')))\n"
                    "if key:\n"
                    "    s['802-11-wireless']['security'] = '802-11-wireless-security'\n"
                    "    s['802-11-wireless-security'] = {'key-mgmt': 'wpa-psk'}\n"
                    "ret = str(objects[SETTINGS].SettingsAddConnection(s))\n"
                    "objects[ret].AddMethod(CONN, 'GetSecrets', 's', 'a{sa{sv}}', "
                    "'ret = {args[0]: {\"psk\": ' + json.dumps(key) + '}}')\n"
                    "d = objects[dev]\n"
                    "avail = d.Get(DEV, 'AvailableConnections')\n"
                    "avail.append(dbus.ObjectPath(ret))\n"
                    "d.Set(DEV, 'AvailableConnections', dbus.Array(avail, signature='o'))\n")
                    .arg(py(device), py(id), py(bssid), py(key)));
}

QString NmMock::addWiredConnection(const QString& device, const QString& id, const QString& method,
                                   const QString& address, int prefix, const QString& gateway,
                                   const QStringList& dns)
{
    return exec(QStringLiteral(
                    "import socket, struct\n"
                    "def ip(t):\n"
                    "    return dbus.UInt32(struct.unpack('<I', socket.inet_aton(t))[0])\n"
                    "dev, cid, method, address, prefix, gateway, dns = %1, %2, %3, %4, %5, %6, %7\n"
                    "ipv4 = {'method': method, 'dns': dbus.Array([ip(x) for x in dns], signature='u')}\n"
                    "if address:\n"
                    "    ipv4['addresses'] = dbus.Array([dbus.Array([ip(address), dbus.UInt32(prefix), "
                    "ip(gateway or '0.0.0.0')], signature='u')], signature='au')\n"
                    "s = {'connection': {'id': cid, 'type': '802-3-ethernet'}, '802-3-ethernet': {}, 'ipv4': ipv4}\n"
                    "ret = str(objects[SETTINGS].SettingsAddConnection(s))\n"
                    "d = objects[dev]\n"
                    "avail = d.Get(DEV, 'AvailableConnections')\n"
                    "avail.append(dbus.ObjectPath(ret))\n"
                    "d.Set(DEV, 'AvailableConnections', dbus.Array(avail, signature='o'))\n")
                    .arg(py(device), py(id), py(method), py(address))
                    .arg(prefix)
                    .arg(py(gateway), pyList(dns)));
}

// An active connection of the connection on the device (state
// activeState, IPv4 configuration ipConfig or "/"), the device's active
// connection and access point set; then deviceStateCode runs (with d the
// device and ret the active connection's path).
QString NmMock::addActive(const QString& device, const QString& connection, const QString& accessPoint,
                          const QString& ipConfig, int activeState, const QString& deviceStateCode)
{
    // Each active connection takes the next number, giving paths ActiveConnection/fx0, fx1 and so
    // on; activate relies on reading this counter before it is incremented.
    const int n = m_nextActive++;
    // deviceStateCode is appended after the arg calls, so any % in it is never taken for a
    // placeholder. The stored connection's type, uuid and id are copied from its settings.
    return exec(QStringLiteral(
                    "dev, conn, ap, ipcfg, n = %1, %2, %3, %4, %5\n"
                    "st = objects[conn].settings['connection']\n"
                    "ret = MANAGER + '/ActiveConnection/fx%6'\n"
                    "MAIN.AddObject(ret, ACTIVE, {'Devices': dbus.Array([dbus.ObjectPath(dev)], signature='o'),\n"
                    "    'Default6': False, 'Default': True, 'Type': st['type'], 'Vpn': False,\n"
                    "    'Connection': dbus.ObjectPath(conn), 'Master': dbus.ObjectPath('/'),\n"
                    "    'SpecificObject': dbus.ObjectPath(ap or '/'), 'Uuid': st['uuid'], 'State': dbus.UInt32(%7),\n"
                    "    'Id': st['id'], 'Ip4Config': dbus.ObjectPath(ipcfg), 'Ip6Config': dbus.ObjectPath('/'),\n"
                    "    'Dhcp4Config': dbus.ObjectPath('/'), 'Dhcp6Config': dbus.ObjectPath('/')}, [])\n"
                    "MAIN.object_manager_emit_added(ret)\n"
                    "nm = objects[MANAGER]\n"
                    "acs = nm.Get('org.freedesktop.NetworkManager', 'ActiveConnections')\n"
                    "acs.append(dbus.ObjectPath(ret))\n"
                    "nm.Set('org.freedesktop.NetworkManager', 'ActiveConnections', dbus.Array(acs, signature='o'))\n"
                    "d = objects[dev]\n"
                    "d.Set(DEV, 'ActiveConnection', dbus.ObjectPath(ret))\n"
                    "if ap:\n"
                    "    d.Set(WIFI, 'ActiveAccessPoint', dbus.ObjectPath(ap))\n")
                    .arg(py(device), py(connection), py(accessPoint), py(ipConfig))
                    .arg(n)
                    .arg(n)
                    .arg(activeState)
                + deviceStateCode);
}

QString NmMock::activate(const QString& device, const QString& connection, const QString& accessPoint,
                         const QString& address, int prefix, const QString& gateway)
{
    // Uses the number that addActive will take next, so the first activate pairs IP4Config/fx0
    // with ActiveConnection/fx0.
    const QString ipConfig = QStringLiteral("/org/freedesktop/NetworkManager/IP4Config/fx%1").arg(m_nextActive);
    const QString made = exec(
        QStringLiteral(
            "import socket, struct\n"
            "def ip(t):\n"
            "    return dbus.UInt32(struct.unpack('<I', socket.inet_aton(t))[0])\n"
            "address, prefix, gateway = %1, %2, %3\n"
            "MAIN.AddObject(%4, 'org.freedesktop.NetworkManager.IP4Config', {\n"
            "    'AddressData': dbus.Array([{'address': dbus.String(address), 'prefix': dbus.UInt32(prefix)}], signature='a{sv}'),\n"
            "    'Addresses': dbus.Array([dbus.Array([ip(address), dbus.UInt32(prefix), ip(gateway or '0.0.0.0')], signature='u')], signature='au'),\n"
            "    'Gateway': dbus.String(gateway),\n"
            "    'NameserverData': dbus.Array([], signature='a{sv}'),\n"
            "    'Domains': dbus.Array([], signature='s'), 'Searches': dbus.Array([], signature='s'),\n"
            "    'RouteData': dbus.Array([], signature='a{sv}')}, [])\n"
            "MAIN.object_manager_emit_added(%4)\n"
            "ret = 'ok'\n")
            .arg(py(address))
            .arg(prefix)
            .arg(py(gateway), py(ipConfig)));
    // Without the IPv4 object no active connection is made, and the null string reports the
    // failure.
    if (made != QLatin1String("ok"))
        return QString();
    // Active state 2, then the device goes to state 100 with reason 0 and StateChanged carries the
    // previous state read just before.
    return addActive(device, connection, accessPoint, ipConfig, 2,
                     QStringLiteral("old = d.Get(DEV, 'State')\n"
                                    "d.Set(DEV, 'State', dbus.UInt32(100))\n"
                                    "d.EmitSignal(DEV, 'StateChanged', 'uuu', [dbus.UInt32(100), old, dbus.UInt32(0)])\n"));
}

QString NmMock::comingUp(const QString& device, const QString& connection, const QString& accessPoint, int state)
{
    // Active state 1 with no IPv4 configuration ("/"). The device state is set quietly, without a
    // signal.
    return addActive(device, connection, accessPoint, QStringLiteral("/"), 1,
                     QStringLiteral("d.Set(DEV, 'State', dbus.UInt32(%1))\n").arg(state));
}

bool NmMock::setSsidBytes(const QString& accessPoint, const QByteArray& ssid)
{
    // The bytes travel as hex text and are rebuilt with bytes.fromhex, so an SSID that is not
    // valid UTF-8 passes the string-only Exec channel intact.
    return exec(QStringLiteral("objects[%1].Set(AP, 'Ssid', dbus.ByteArray(bytes.fromhex(%2)))\nret = 'ok'\n")
                    .arg(py(accessPoint), py(QString::fromLatin1(ssid.toHex()))))
           == QLatin1String("ok");
}

bool NmMock::setDeviceState(const QString& device, int newState, int oldState, int reason)
{
    return exec(QStringLiteral("d = objects[%1]\n"
                               "d.Set(DEV, 'State', dbus.UInt32(%2))\n"
                               "d.EmitSignal(DEV, 'StateChanged', 'uuu', [dbus.UInt32(%2), dbus.UInt32(%3), "
                               "dbus.UInt32(%4)])\n"
                               "ret = 'ok'\n")
                    .arg(py(device))
                    .arg(newState)
                    .arg(oldState)
                    .arg(reason))
           == QLatin1String("ok");
}

bool NmMock::setCarrier(const QString& device, bool plugged)
{
    // The C++ bool is written as a Python True or False literal.
    return exec(QStringLiteral("objects[%1].Set('org.freedesktop.NetworkManager.Device.Wired', 'Carrier', "
                               "dbus.Boolean(%2))\nret = 'ok'\n")
                    .arg(py(device), plugged ? QStringLiteral("True") : QStringLiteral("False")))
           == QLatin1String("ok");
}

bool NmMock::refuseScans(const QString& device, bool refuse)
{
    // Refusing replaces RequestScan with a body that raises a D-Bus error named NotAllowed.
    // Accepting installs it again with an empty body, which returns nothing.
    const QString code = refuse ? QStringLiteral("raise dbus.exceptions.DBusException('Scanning not allowed "
                                                 "immediately following previous scan', "
                                                 "name='org.freedesktop.NetworkManager.Device.NotAllowed')")
                                : QString();
    return exec(QStringLiteral("objects[%1].AddMethod(WIFI, 'RequestScan', 'a{sv}', '', %2)\nret = 'ok'\n")
                    .arg(py(device), py(code)))
           == QLatin1String("ok");
}

QJsonArray NmMock::calls(const QString& method)
{
    // Walks each object's dbusmock call_log of (time, method, args) entries and keeps those with a
    // matching method name. default=str turns D-Bus values that JSON cannot take into text.
    const QString text = exec(QStringLiteral("out = []\n"
                                             "for p, o in list(objects.items()):\n"
                                             "    for (t, m, a) in o.call_log:\n"
                                             "        if m == %1:\n"
                                             "            out.append([p] + list(a))\n"
                                             "ret = json.dumps(out, default=str)\n")
                                  .arg(py(method)));
    // A failed exec yields a null string, which parses to an empty array.
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

QStringList NmMock::connections()
{
    const QString text = exec(QStringLiteral(
        "ret = json.dumps([str(c) for c in objects[SETTINGS].Get('org.freedesktop.NetworkManager.Settings', "
        "'Connections')])\n"));
    QStringList result;
    // Connection paths come back as a JSON list of strings; on failure the list is empty.
    for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array())
        result.append(v.toString());
    return result;
}

void NmMock::clearCalls()
{
    // Empties the call log of every object, so a later calls() sees only what happens after this
    // point.
    exec(QStringLiteral("for o in list(objects.values()):\n    o.call_log = []\n"));
}
