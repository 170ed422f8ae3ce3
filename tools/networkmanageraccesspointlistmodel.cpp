/*
 * Lists the access points one wireless device has heard, filled from NetworkManager over D-Bus,
 * and sends the page's connect, disconnect, forget and scan requests. read() issues property reads
 * for the device, its access points, its available connections' settings, the active connection
 * and its IPv4 configuration. The answers gather in a shared Snapshot, and a Join counts the
 * outstanding calls so that apply() runs once the last one is in. apply() runs on the newest model
 * of a shared Lineage and drops answers older than those already shown. It matches access points
 * to stored connections by BSSID and resets the rows in comesBefore order. takeOver() moves rows,
 * scans and settings objects from an older model of the same interface to a newer one.
 */
#include "networkmanageraccesspointlistmodel.h"

#include "networkmanagercall.h"
#include "networkmanagerconnectionsettings.h"
#include "networkmanagerdevicestate.h"

#include <NetworkManagerQt/ActiveConnection>
#include <NetworkManagerQt/IpConfig>
#include <NetworkManagerQt/Manager>
#include <NetworkManagerQt/Settings>
#include <NetworkManagerQt/WirelessSecuritySetting>
#include <NetworkManagerQt/WirelessSetting>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QQmlEngine>

#include <algorithm>

using namespace NetworkManager;

namespace {
// D-Bus interface names used with the property reads and method calls below.
const char kDevice[] = "org.freedesktop.NetworkManager.Device";
const char kWireless[] = "org.freedesktop.NetworkManager.Device.Wireless";
const char kAccessPoint[] = "org.freedesktop.NetworkManager.AccessPoint";
const char kActive[] = "org.freedesktop.NetworkManager.Connection.Active";
const char kIp4Config[] = "org.freedesktop.NetworkManager.IP4Config";
const char kSettingsConnection[] = "org.freedesktop.NetworkManager.Settings.Connection";
// Scans under way: handed over to a newer list of the interface.
const char kScanWatcher[] = "scan";

// An object path property; empty for none ("/").
QString pathOf(const QVariant& value)
{
    // NetworkManager reports "no object" as the path "/"; it becomes an empty string, so the
    // isEmpty() checks below mean "none".
    const QString path = value.value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

} // namespace

// What one read of the device gathered.
struct NetworkManagerAccessPointListModel::Snapshot
{
    // Filled only by a read with rows; a read of the active connection alone leaves it empty.
    QStringList accessPoints;
    // Keyed by access-point path; an access point whose property read failed is absent, and
    // apply() then skips its row.
    QHash<QString, AccessPointData> described;
    QStringList connections;
    // Keyed by connection path; only connections whose GetSettings succeeded appear, so the rest
    // can never be matched to a row.
    QHash<QString, NMVariantMapMap> settings;
    QString activeAccessPoint;
    QString activeConnection;
    // State of the active connection, left at 0 when the device has none.
    uint activeState = 0;
    QString activeAddress;
};

// Calls answered as one: `then` runs once every call expected so far is in.
struct NetworkManagerAccessPointListModel::Join
{
    // Raised by expect() before each call and lowered after that call's handler has run.
    int pending = 0;
    std::function<void()> then;
};

// The rows shown from now on, in the order of their keys (stable: rows of
// equal keys keep the order NetworkManager gave).
void NetworkManagerAccessPointListModel::showRows(const QList<Row>& rows, const QList<OrderKey>& keys)
{
    // Sorts row indexes rather than rows, so each row stays paired with its key; stable_sort keeps
    // NetworkManager's order for rows whose keys are equal.
    QVector<int> order(rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return comesBefore(keys[a], keys[b]); });
    // The whole row set is replaced, so views get a reset rather than row-by-row changes.
    beginResetModel();
    m_rows.clear();
    for (int i : order)
        m_rows.append(rows.at(i));
    endResetModel();
}

// Example: an active access point at strength 20 comes before a saved one at 80. Two unsaved,
// inactive ones at 60 named "Cafe" and "Bar" put "Bar" first.
bool NetworkManagerAccessPointListModel::comesBefore(const OrderKey& a, const OrderKey& b)
{
    if (a.active != b.active)
        return a.active;
    if (a.saved != b.saved)
        return a.saved;
    if (a.signalStrength != b.signalStrength)
        return a.signalStrength > b.signalStrength;
    if (a.ssid == b.ssid)
        return a.bssid < b.bssid;
    return a.ssid < b.ssid;
}

// Only static WEP and WPA/WPA2 personal count; every other type, including open networks, needs no
// password here.
bool NetworkManagerAccessPointListModel::passwordRequired(WirelessSecurityType type)
{
    return type == StaticWep || type == WpaPsk || type == Wpa2Psk;
}

bool NetworkManagerAccessPointListModel::encryptionSupported(WirelessSecurityType type)
{
    // Open networks plus the types a single password can join; these are the types
    // newConnectionSettings() writes a key for.
    return type == NoneSecurity || passwordRequired(type);
}

QString NetworkManagerAccessPointListModel::failureText(int reason)
{
    // Only two reasons have their own text; any other shows its number, e.g. reason 7 gives
    // "Unknown reason (7)".
    switch (reason) {
    case Device::NoSecretsReason: return QStringLiteral("Invalid password");
    case Device::SsidNotFound: return QStringLiteral("SSID of access point not found");
    default: return QStringLiteral("Unknown reason (%1)").arg(reason);
    }
}

// Delegates first, so the Lineage exists before setDevice() starts reading.
NetworkManagerAccessPointListModel::NetworkManagerAccessPointListModel(const WirelessDevice::Ptr& device,
                                                                       QObject* parent)
    : NetworkManagerAccessPointListModel(parent)
{
    setDevice(device);
}

// Each model starts its own Lineage naming itself newest; takeOver() replaces it with the older
// model's.
NetworkManagerAccessPointListModel::NetworkManagerAccessPointListModel(QObject* parent)
    : QAbstractListModel(parent), m_lineage(std::make_shared<Lineage>())
{
    m_lineage->newest = this;
}

void NetworkManagerAccessPointListModel::setDevice(const WirelessDevice::Ptr& device)
{
    m_device = device;
    // Set even for a null device, so updateLoading() stops reporting loading: with no device
    // nothing is read.
    m_deviceKnown = true;
    if (!m_device) {
        updateLoading();
        return;
    }
    // Each state change re-reads the active connection through wirelessDeviceStateChanged().
    QObject::connect(m_device.data(), &Device::stateChanged, this,
                     &NetworkManagerAccessPointListModel::wirelessDeviceStateChanged);
    // Rows already answered, for instance brought over by takeOver(), are not replaced by
    // NetworkManagerQt's cached view.
    if (!m_rowsKnown)
        seedFromQt();
    read(true);
    // A scan asked for before the device was known is sent now.
    if (m_scanDue) {
        m_scanDue = false;
        requestScan();
    }
}

void NetworkManagerAccessPointListModel::seedFromQt()
{
    // Made by NetworkManagerQt when it heard of them: read without a call.
    const AccessPoint::Ptr active = m_device->activeAccessPoint();
    // Seeded rows carry no saved connection, since stored connections are not read here, and
    // m_rowsKnown stays false until apply() runs.
    QList<Row> rowsKnown;
    QList<OrderKey> keys;
    for (const QString& path : m_device->accessPoints()) {
        const AccessPoint::Ptr ap = m_device->findAccessPoint(path);
        if (!ap)
            continue;
        AccessPointData data;
        data.path = path;
        data.ssid = ap->rawSsid();
        data.hardwareAddress = ap->hardwareAddress();
        data.signalStrength = ap->signalStrength();
        data.flags = uint(ap->capabilities());
        data.wpaFlags = uint(ap->wpaFlags());
        data.rsnFlags = uint(ap->rsnFlags());
        data.mode = uint(ap->mode());
        rowsKnown.append({data, QString(), {}});
        keys.append({active && active->uni() == path, false, data.signalStrength, QString::fromUtf8(data.ssid),
                      data.hardwareAddress});
    }
    // An empty cache leaves the current rows as they are.
    if (rowsKnown.isEmpty())
        return;
    showRows(rowsKnown, keys);
}

void NetworkManagerAccessPointListModel::updateLoading()
{
    // Loading while the device is unknown, or while a row read of any model in the lineage is
    // outstanding; a null device is never loading.
    const bool loading = !m_deviceKnown || (m_device && m_lineage->rowsReading > 0);
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void NetworkManagerAccessPointListModel::expect(const std::shared_ptr<Join>& join, const QDBusPendingCall& call,
                                                const std::function<void(const QDBusPendingCall&)>& done)
{
    ++join->pending;
    NetworkManagerCall::whenFinished(call, this, [join, done](const QDBusPendingCall& finished) {
        // The handler runs before the count drops, so calls it expects are counted first. With 2
        // pending, a wireless answer that expects 3 access points raises the count to 5 and then
        // lowers it to 4, so `then` cannot fire early.
        done(finished);
        // A count that reaches zero before `then` is assigned runs nothing.
        if (--join->pending == 0 && join->then)
            join->then();
    });
}

void NetworkManagerAccessPointListModel::read(bool rows)
{
    // Generations come from the lineage's counter, so reads of different models of one interface
    // compare in one order.
    const quint64 generation = ++m_lineage->reads;
    // Keeps a retired model alive until its own reads have answered (see the end of `then`).
    ++m_readsPending;
    if (rows) {
        // Counted on the lineage, so a model that takes over still shows loading for reads begun
        // by its predecessor.
        ++m_lineage->rowsReading;
        updateLoading();
    }
    const QString uni = m_device->uni();
    auto join = std::make_shared<Join>();
    auto snapshot = std::make_shared<Snapshot>();
    // A failed read leaves the path out of `described`.
    auto describe = [this, join, snapshot](const QString& path) {
        expect(join, NetworkManagerCall::getAll(path, QLatin1String(kAccessPoint)),
               [snapshot, path](const QDBusPendingCall& finished) {
                   if (finished.isError())
                       return;
                   const QVariantMap p = NetworkManagerCall::propertyMap(finished);
                   AccessPointData ap;
                   ap.path = path;
                   ap.ssid = p.value(QStringLiteral("Ssid")).toByteArray();
                   ap.hardwareAddress = p.value(QStringLiteral("HwAddress")).toString();
                   ap.signalStrength = p.value(QStringLiteral("Strength")).toInt();
                   ap.flags = p.value(QStringLiteral("Flags")).toUInt();
                   ap.wpaFlags = p.value(QStringLiteral("WpaFlags")).toUInt();
                   ap.rsnFlags = p.value(QStringLiteral("RsnFlags")).toUInt();
                   ap.mode = p.value(QStringLiteral("Mode")).toUInt();
                   snapshot->described.insert(path, ap);
               });
    };
    // Without rows, `accessPoints` stays empty, so only the active access point is described; that
    // is enough for apply() to set the active SSID.
    expect(join, NetworkManagerCall::getAll(uni, QLatin1String(kWireless)),
           [snapshot, rows, describe](const QDBusPendingCall& finished) {
               const QVariantMap p = NetworkManagerCall::propertyMap(finished);
               snapshot->activeAccessPoint = pathOf(p.value(QStringLiteral("ActiveAccessPoint")));
               if (rows)
                   snapshot->accessPoints = NetworkManagerCall::objectPaths(p.value(QStringLiteral("AccessPoints")));
               for (const QString& path : snapshot->accessPoints)
                   describe(path);
               const QString active = snapshot->activeAccessPoint;
               if (!active.isEmpty() && !snapshot->accessPoints.contains(active))
                   describe(active);
           });
    // The available connections, and their settings, are read only with rows; the active
    // connection is read every time.
    expect(join, NetworkManagerCall::getAll(uni, QLatin1String(kDevice)),
           [this, join, snapshot, rows](const QDBusPendingCall& finished) {
               const QVariantMap p = NetworkManagerCall::propertyMap(finished);
               if (rows)
                   snapshot->connections =
                       NetworkManagerCall::objectPaths(p.value(QStringLiteral("AvailableConnections")));
               for (const QString& path : snapshot->connections) {
                   // GetSettings returns the stored connection's settings as a map of maps, cast
                   // below into NMVariantMapMap.
                   const QDBusPendingCall call = NetworkManagerCall::call(
                       path, QLatin1String(kSettingsConnection), QStringLiteral("GetSettings"));
                   expect(join, call, [snapshot, path](const QDBusPendingCall& answer) {
                       if (!answer.isError())
                           snapshot->settings.insert(
                               path, qdbus_cast<NMVariantMapMap>(NetworkManagerCall::firstArgument(answer)));
                   });
               }
               snapshot->activeConnection = pathOf(p.value(QStringLiteral("ActiveConnection")));
               // No active connection: no further calls, so the state stays 0 and the address
               // empty.
               if (snapshot->activeConnection.isEmpty())
                   return;
               // The active connection's state, and its IPv4 configuration path when it has one.
               expect(join, NetworkManagerCall::getAll(snapshot->activeConnection, QLatin1String(kActive)),
                      [this, join, snapshot](const QDBusPendingCall& answer) {
                          const QVariantMap active = NetworkManagerCall::propertyMap(answer);
                          snapshot->activeState = active.value(QStringLiteral("State")).toUInt();
                          const QString config = pathOf(active.value(QStringLiteral("Ip4Config")));
                          if (config.isEmpty())
                              return;
                          expect(join, NetworkManagerCall::getAll(config, QLatin1String(kIp4Config)),
                                 [snapshot](const QDBusPendingCall& ip) {
                                     // Only the first entry of AddressData is kept, as the page's
                                     // one IPv4 address.
                                     const QVariant data = NetworkManagerCall::propertyMap(ip).value(
                                         QStringLiteral("AddressData"));
                                     const NMVariantMapList addresses = qdbus_cast<NMVariantMapList>(data);
                                     if (!addresses.isEmpty())
                                         snapshot->activeAddress =
                                             addresses.first().value(QStringLiteral("address")).toString();
                                 });
                      });
           });
    // Runs after every call of this read, nested ones included, has answered.
    join->then = [this, snapshot, rows, generation] {
        const std::shared_ptr<Lineage> lineage = m_lineage;
        // Lowered before apply(), so the updateLoading() inside apply() already sees this read as
        // finished.
        if (rows)
            --lineage->rowsReading;
        // The newest list of the interface takes the answer.
        NetworkManagerAccessPointListModel* newest = lineage->newest ? lineage->newest.data() : this;
        newest->apply(*snapshot, rows, generation);
        // A model retired by takeOver() deletes itself once its last read has answered.
        if (--m_readsPending == 0 && m_retired)
            deleteLater();
    };
}

void NetworkManagerAccessPointListModel::apply(const Snapshot& snapshot, bool rows, quint64 generation)
{
    // An answer older than one already shown changes nothing.
    const bool activeNewer = generation > m_lineage->activeApplied;
    // Rows and active connection are judged separately. Example: read(true) gets generation 5 and
    // read(false) gets 6. If 6 answers first, activeApplied becomes 6. When 5 then answers, its
    // active data is ignored, but its rows still apply if rowsApplied is below 5.
    const bool rowsNewer = rows && generation > m_lineage->rowsApplied;
    if (activeNewer) {
        m_lineage->activeApplied = generation;
        m_activeAccessPoint = snapshot.activeAccessPoint;
        // Empty when the active access point was not described.
        m_activeSsid = snapshot.described.value(snapshot.activeAccessPoint).ssid;
        m_activeConnection = snapshot.activeConnection;
        m_activeState = snapshot.activeState;
        m_activeAddress = snapshot.activeAddress;
    }
    if (!rowsNewer) {
        if (activeNewer) {
            // The active access point may have moved to any row, so every row's ConnectedRole is
            // refreshed.
            if (!m_rows.isEmpty())
                emit dataChanged(index(0), index(m_rows.size() - 1), {ConnectedRole});
            emit activeChanged();
        }
        updateLoading();
        return;
    }
    m_lineage->rowsApplied = generation;

    // The stored connections' names and access-point addresses.
    struct Stored
    {
        QString path;
        ConnectionSettings::Ptr settings;
        QString id;
        QByteArray bssid;
    };
    QList<Stored> stored;
    // Only connections whose settings arrived can be matched.
    for (const QString& path : snapshot.connections) {
        if (!snapshot.settings.contains(path))
            continue;
        const ConnectionSettings::Ptr settings(new ConnectionSettings(snapshot.settings.value(path)));
        const WirelessSetting::Ptr wireless = settings->setting(Setting::Wireless).staticCast<WirelessSetting>();
        // A connection without a BSSID in its wireless setting never matches a row (see the check
        // below).
        stored.append({path, settings, settings->id(), wireless ? wireless->bssid() : QByteArray()});
    }

    QList<Row> rowsRead;
    QList<OrderKey> keys;
    for (const QString& path : snapshot.accessPoints) {
        if (!snapshot.described.contains(path))
            continue;
        const AccessPointData& ap = snapshot.described.value(path);
        const QString ssid = QString::fromUtf8(ap.ssid);
        const QByteArray hardware = NetworkManager::macAddressFromString(ap.hardwareAddress);
        Row row{ap, QString(), {}};
        for (const Stored& s : stored) {
            // Matches when the connection's id equals the SSID text, or the access point hides its
            // SSID, and the stored BSSID equals the access point's hardware address as bytes. The
            // first match in AvailableConnections order wins.
            if ((ssid.isEmpty() || s.id == ssid) && !s.bssid.isEmpty() && s.bssid == hardware) {
                row.savedPath = s.path;
                row.savedSettings = s.settings;
                break;
            }
        }
        // A hidden network that is stored joins by itself; it is not offered.
        if (ssid.isEmpty() && !row.savedPath.isEmpty())
            continue;
        rowsRead.append(row);
        // The same key fields as in seedFromQt(), with `saved` now known.
        keys.append({path == snapshot.activeAccessPoint, !row.savedPath.isEmpty(), ap.signalStrength, ssid,
                     ap.hardwareAddress});
    }

    showRows(rowsRead, keys);
    // Marks the rows as answered, so a later setDevice() does not seed over them.
    m_rowsKnown = true;
    updateLoading();
    emit activeChanged();
}

WirelessSecurityType NetworkManagerAccessPointListModel::bestSecurity(const AccessPointData& ap) const
{
    // Combines the device's capabilities with the access point's advertised flags, for an access
    // point rather than an ad-hoc network; the RSN flags use the WPA flag type.
    return NetworkManager::findBestWirelessSecurity(m_device->wirelessCapabilities(), true, false,
                                                    AccessPoint::Capabilities(int(ap.flags)),
                                                    AccessPoint::WpaFlags(int(ap.wpaFlags)),
                                                    AccessPoint::WpaFlags(int(ap.rsnFlags)));
}

int NetworkManagerAccessPointListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant NetworkManagerAccessPointListModel::data(const QModelIndex& index, int role) const
{
    // Guards against indexes left from before a model reset.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case SsidRole: return QString::fromUtf8(row.ap.ssid);
    case BssidRole: return row.ap.hardwareAddress;
    case SignalStrengthRole: return row.ap.signalStrength;
    // Worked out from the flags on each request; nothing is cached.
    case PasswordRequiredRole: return passwordRequired(bestSecurity(row.ap));
    case EncryptionSupportedRole: return encryptionSupported(bestSecurity(row.ap));
    case ConnectedRole:
        // Connected only while an active connection exists, points at this row's access point, and
        // is activating or activated.
        return !m_activeConnection.isEmpty() && m_activeAccessPoint == row.ap.path
               && (m_activeState == ActiveConnection::Activating || m_activeState == ActiveConnection::Activated);
    case SavedRole: return !row.savedPath.isEmpty();
    case ConnectionSettingsRole: {
        // Each request makes a new object parented to the model: the stored path and settings when
        // saved, else an empty path and fresh settings with no name or key.
        NetworkManagerConnectionSettings* settings =
            !row.savedPath.isEmpty()
                ? new NetworkManagerConnectionSettings(row.savedPath, row.savedSettings,
                                                       const_cast<NetworkManagerAccessPointListModel*>(this))
                : new NetworkManagerConnectionSettings(QString(), newConnectionSettings(row.ap, QString(), QString()),
                                                       const_cast<NetworkManagerAccessPointListModel*>(this));
        // Kept by the model until it goes, whatever the page does with it.
        QQmlEngine::setObjectOwnership(settings, QQmlEngine::CppOwnership);
        // The pointer stays valid while the model lives, or after takeOver() moves it to the newer
        // model.
        return QVariant::fromValue(settings);
    }
    case UniRole: return row.ap.path;
    default: return QVariant();
    }
}

QHash<int, QByteArray> NetworkManagerAccessPointListModel::roleNames() const
{
    // The names QML delegates use to reach the roles.
    return {{SsidRole, "ssid"},
            {BssidRole, "bssid"},
            {SignalStrengthRole, "signalStrength"},
            {PasswordRequiredRole, "passwordRequired"},
            {EncryptionSupportedRole, "encryptionSupported"},
            {ConnectedRole, "connected"},
            {SavedRole, "saved"},
            {ConnectionSettingsRole, "connectionSettings"},
            {UniRole, "uni"}};
}

ConnectionSettings::Ptr NetworkManagerAccessPointListModel::newConnectionSettings(const AccessPointData& ap,
                                                                                  const QString& name,
                                                                                  const QString& password) const
{
    // Builds a new connection each call; nothing is sent here.
    ConnectionSettings::Ptr settings(new ConnectionSettings(ConnectionSettings::Wireless));
    // Joined by the bytes it was heard as: a name that is not UTF-8, read
    // into text and back, would be another name. A typed name goes as UTF-8.
    const QByteArray heard = ap.ssid;
    const QString id = heard.isEmpty() ? name : QString::fromUtf8(heard);
    settings->setId(id);
    // A fresh UUID each call, so two calls for one access point give distinct connections.
    settings->setUuid(ConnectionSettings::createNewUuid());
    settings->setAutoconnect(true);

    const WirelessSetting::Ptr wireless = settings->setting(Setting::Wireless).staticCast<WirelessSetting>();
    wireless->setInitialized(true);
    wireless->setSsid(heard.isEmpty() ? name.toUtf8() : heard);
    // Pins the connection to this access point's hardware address; apply() matches stored
    // connections to rows by this same BSSID.
    wireless->setBssid(NetworkManager::macAddressFromString(ap.hardwareAddress));
    // Maps the access point's mode to the connection's mode, with infrastructure for every other
    // value.
    if (ap.mode == AccessPoint::Adhoc)
        wireless->setMode(WirelessSetting::Adhoc);
    else if (ap.mode == AccessPoint::ApMode)
        wireless->setMode(WirelessSetting::Ap);
    else
        wireless->setMode(WirelessSetting::Infrastructure);
    // Binds the connection to this interface's MAC address when a device is set.
    if (m_device)
        wireless->setMacAddress(NetworkManager::macAddressFromString(m_device->hardwareAddress()));

    const WirelessSecurityType type = m_device ? bestSecurity(ap) : UnknownSecurity;
    // Open networks get no security section. WEP stores the password as key 0, and WPA/WPA2 as the
    // pre-shared key.
    if (type != NoneSecurity) {
        const WirelessSecuritySetting::Ptr security =
            settings->setting(Setting::WirelessSecurity).staticCast<WirelessSecuritySetting>();
        security->setInitialized(true);
        wireless->setSecurity(QStringLiteral("802-11-wireless-security"));
        if (type == WpaPsk || type == Wpa2Psk) {
            security->setKeyMgmt(WirelessSecuritySetting::WpaPsk);
            security->setPsk(password);
        } else if (type == StaticWep) {
            security->setKeyMgmt(WirelessSecuritySetting::Wep);
            security->setWepKey0(password);
        }
    }
    if (type != StaticWep && type != WpaPsk && type != Wpa2Psk)
        qDebug() << "Tried to connect to network with unsupported security type." << int(type);
    return settings;
}

uint NetworkManagerAccessPointListModel::size() const
{
    // Row count, exposed as a slot for the page.
    return uint(m_rows.size());
}

bool NetworkManagerAccessPointListModel::isConnected() const
{
    // Judged from the device's live state, not from the last read of the active connection.
    return m_device && m_device->state() == Device::Activated;
}

bool NetworkManagerAccessPointListModel::isConnecting() const
{
    return m_device && deviceComingUp(m_device->state());
}

QString NetworkManagerAccessPointListModel::activeAccessPointSSID() const
{
    // The SSID text is shown only while an active connection is known.
    return m_activeConnection.isEmpty() ? QString() : QString::fromUtf8(m_activeSsid);
}

QString NetworkManagerAccessPointListModel::activeAccessPointAddressIPv4() const
{
    return m_activeConnection.isEmpty() ? QString() : m_activeAddress;
}

// Linear search by access-point path; -1 when absent.
int NetworkManagerAccessPointListModel::rowOf(const QString& uni) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).ap.path == uni)
            return i;
    }
    return -1;
}

void NetworkManagerAccessPointListModel::setWaiting(bool waiting)
{
    // Emits only on a real change.
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    emit waitingChanged();
}

void NetworkManagerAccessPointListModel::send(const QDBusPendingCall& call, const char* failure)
{
    // `failure` is kept until the answer arrives, so callers pass string literals.
    setWaiting(true);
    NetworkManagerCall::whenFinished(call, this, [this, failure](const QDBusPendingCall& finished) {
        if (finished.isError())
            qDebug() << failure << finished.error().message();
        setWaiting(false);
        emit callFinished(!finished.isError());
    });
}

bool NetworkManagerAccessPointListModel::connect(const QString& uni, const QString& ssid, const QString& password)
{
    // One request at a time: while `waiting`, new requests are refused.
    if (!m_device || m_waiting)
        return false;
    const int row = rowOf(uni);
    if (row < 0) {
        qDebug() << "Tried to connect to unknown wireless network.";
        return false;
    }
    const Row& r = m_rows.at(row);
    // A stored connection activates as it is, on this device and access point.
    if (!r.savedPath.isEmpty()) {
        // The stored secrets apply; a key given here is not used.
        send(NetworkManagerCall::activateConnection(r.savedPath, m_device->uni(), r.ap.path),
             "Could not connect to saved wireless network:");
        return true;
    }
    // A new network takes two steps: add the connection, then activate the path that AddConnection
    // returns.
    const ConnectionSettings::Ptr settings = newConnectionSettings(r.ap, ssid, password);
    const QDBusPendingCall added = NetworkManagerCall::addConnection(settings->toMap());
    setWaiting(true);
    // Copied into the handler because the rows may be reset by apply() before the answer arrives,
    // which would leave `r` dangling.
    const QString device = m_device->uni();
    const QString accessPoint = r.ap.path;
    NetworkManagerCall::whenFinished(added, this, [this, device, accessPoint](const QDBusPendingCall& finished) {
        if (finished.isError()) {
            qDebug() << "Could not add new wireless network:" << finished.error().message();
            // The failure is reported here, since send() never runs for this request.
            setWaiting(false);
            emit callFinished(false);
            return;
        }
        const QString path = NetworkManagerCall::firstArgument(finished).value<QDBusObjectPath>().path();
        // send() keeps `waiting` set, which is already true, so no signal is emitted, and it
        // reports the activation's outcome.
        send(NetworkManagerCall::activateConnection(path, device, accessPoint),
             "Could not activate new wireless network:");
    });
    return true;
}

bool NetworkManagerAccessPointListModel::disconnect()
{
    // Refused when no active connection is known.
    if (!m_device || m_activeConnection.isEmpty() || m_waiting)
        return false;
    send(m_device->disconnectInterface(), "Could not disconnect wireless network:");
    return true;
}

bool NetworkManagerAccessPointListModel::forget(const QString& uni)
{
    // Needs no device: only the stored connection's path is used.
    if (m_waiting)
        return false;
    const int row = rowOf(uni);
    if (row < 0) {
        qDebug() << "Tried to forget unknown wireless network.";
        return false;
    }
    const QString saved = m_rows.at(row).savedPath;
    if (saved.isEmpty()) {
        qDebug() << "Tried to forget non-existent saved connection for wireless network.";
        return false;
    }
    // Deletes the stored connection itself; the row keeps its saved state until a later read.
    send(NetworkManagerCall::call(saved, QLatin1String(kSettingsConnection), QStringLiteral("Delete")),
         "Could not forget wireless network:");
    return true;
}

void NetworkManagerAccessPointListModel::requestScan()
{
    // Before setDevice() the scan is remembered and sent there.
    if (!m_deviceKnown) {
        m_scanDue = true;
        return;
    }
    // With no device the request is dropped.
    if (!m_device)
        return;
    auto* watcher = new QDBusPendingCallWatcher(m_device->requestScan(QVariantMap()), this);
    // The name lets takeOver() find scans still under way.
    watcher->setObjectName(QLatin1String(kScanWatcher));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     &NetworkManagerAccessPointListModel::wirelessScanComplete);
}

void NetworkManagerAccessPointListModel::takeOver(NetworkManagerAccessPointListModel* older)
{
    // The older list speaks for the device no more.
    if (older->m_device)
        QObject::disconnect(older->m_device.data(), nullptr, older, nullptr);
    // Scan watchers and handed-out settings objects are direct children, as requestScan() and
    // data() create them.
    const auto direct = Qt::FindDirectChildrenOnly;
    for (auto* watcher : older->findChildren<QDBusPendingCallWatcher*>(QLatin1String(kScanWatcher), direct)) {
        QObject::disconnect(watcher, nullptr, older, nullptr);
        watcher->setParent(this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         &NetworkManagerAccessPointListModel::wirelessScanComplete);
    }
    for (auto* settings : older->findChildren<NetworkManagerConnectionSettings*>(QString(), direct))
        settings->setParent(this);

    // What it knew is known here at once.
    m_lineage = older->m_lineage;
    m_lineage->newest = this;
    m_scanDue = m_scanDue || older->m_scanDue;
    m_rowsKnown = older->m_rowsKnown;
    // Rows known by the older model show at once, without a new read.
    beginResetModel();
    m_rows = older->m_rows;
    endResetModel();
    m_activeAccessPoint = older->m_activeAccessPoint;
    m_activeSsid = older->m_activeSsid;
    m_activeConnection = older->m_activeConnection;
    m_activeState = older->m_activeState;
    m_activeAddress = older->m_activeAddress;
    older->m_retired = true;
    // Otherwise the older model deletes itself when its last read answers.
    if (older->m_readsPending == 0)
        older->deleteLater();
}

void NetworkManagerAccessPointListModel::wirelessScanComplete(QDBusPendingCallWatcher* watcher)
{
    // deleteLater() keeps the watcher usable for the rest of this call.
    watcher->deleteLater();
    if (watcher->isError()) {
        qDebug() << "Could not scan wireless network:" << watcher->error().message();
        return;
    }
    emit scanComplete();
}

void NetworkManagerAccessPointListModel::wirelessDeviceStateChanged(Device::State newState, Device::State oldState,
                                                                    Device::StateChangeReason reason)
{
    qDebug() << "WiFi connectivity changed state" << int(oldState) << "->" << int(newState) << " _ " << int(reason);
    // Maps device states to the page's signals; the preparing states through CheckingIp all count
    // as connecting.
    switch (newState) {
    case Device::Activated: emit connectionActivated(); break;
    case Device::Disconnected: emit connectionDisconnected(); break;
    case Device::Deactivating: emit connectionDeactivating(); break;
    case Device::Preparing:
    case Device::ConfiguringHardware:
    case Device::NeedAuth:
    case Device::ConfiguringIp:
    case Device::CheckingIp: emit connectionConnecting(); break;
    case Device::Failed: emit connectionFailed(failureText(int(reason))); break;
    default: break;
    }
    // The active connection as it is now.
    read(false);
}
