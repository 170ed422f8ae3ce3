#include "networkmanageraccesspointlistmodel.h"

#include "networkmanagerconnectionsettings.h"
#include "networkmanagerdevicestate.h"

#include <NetworkManagerQt/ActiveConnection>
#include <NetworkManagerQt/IpConfig>
#include <NetworkManagerQt/Manager>
#include <NetworkManagerQt/Settings>
#include <NetworkManagerQt/WirelessSecuritySetting>
#include <NetworkManagerQt/WirelessSetting>

#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QQmlEngine>

#include <algorithm>

using namespace NetworkManager;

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

bool NetworkManagerAccessPointListModel::passwordRequired(WirelessSecurityType type)
{
    return type == StaticWep || type == WpaPsk || type == Wpa2Psk;
}

bool NetworkManagerAccessPointListModel::encryptionSupported(WirelessSecurityType type)
{
    return type == NoneSecurity || passwordRequired(type);
}

QString NetworkManagerAccessPointListModel::failureText(int reason)
{
    switch (reason) {
    case Device::NoSecretsReason: return QStringLiteral("Invalid password");
    case Device::SsidNotFound: return QStringLiteral("SSID of access point not found");
    default: return QStringLiteral("Unknown reason (%1)").arg(reason);
    }
}

NetworkManagerAccessPointListModel::NetworkManagerAccessPointListModel(const WirelessDevice::Ptr& device,
                                                                       const QStringList& paths, QObject* parent)
    : QAbstractListModel(parent), m_device(device)
{
    if (!m_device)
        return;
    QObject::connect(m_device.data(), &Device::stateChanged, this,
                     &NetworkManagerAccessPointListModel::wirelessDeviceStateChanged);

    // The stored connections' names and access-point addresses, read once.
    struct Stored
    {
        Connection::Ptr connection;
        QString id;
        QByteArray bssid;
    };
    QList<Stored> stored;
    for (const Connection::Ptr& connection : m_device->availableConnections()) {
        const ConnectionSettings::Ptr settings = connection->settings();
        const WirelessSetting::Ptr wireless = settings->setting(Setting::Wireless).staticCast<WirelessSetting>();
        stored.append({connection, settings->id(), wireless ? wireless->bssid() : QByteArray()});
    }

    QList<OrderKey> keys;
    const AccessPoint::Ptr active = m_device->activeAccessPoint();
    const QString activePath = active ? active->uni() : QString();
    for (const QString& path : paths) {
        AccessPoint::Ptr ap = m_device->findAccessPoint(path);
        if (!ap)
            ap = AccessPoint::Ptr(new AccessPoint(path), &QObject::deleteLater);
        const QString ssid = ap->ssid();
        const QByteArray hardware = NetworkManager::macAddressFromString(ap->hardwareAddress());
        Connection::Ptr saved;
        for (const Stored& s : stored) {
            if ((ssid.isEmpty() || s.id == ssid) && !s.bssid.isEmpty() && s.bssid == hardware) {
                saved = s.connection;
                break;
            }
        }
        // A hidden network that is stored joins by itself; it is not offered.
        if (ssid.isEmpty() && saved)
            continue;
        m_rows.append({ap, saved});
        keys.append({path == activePath, !saved.isNull(), ap->signalStrength(), ssid, ap->hardwareAddress()});
    }

    QVector<int> order(m_rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return comesBefore(keys[a], keys[b]); });
    QList<Row> sorted;
    sorted.reserve(m_rows.size());
    for (int i : order)
        sorted.append(m_rows.at(i));
    m_rows = sorted;
}

WirelessSecurityType NetworkManagerAccessPointListModel::bestSecurity(const AccessPoint::Ptr& ap) const
{
    return NetworkManager::findBestWirelessSecurity(m_device->wirelessCapabilities(), true, false,
                                                    ap->capabilities(), ap->wpaFlags(), ap->rsnFlags());
}

int NetworkManagerAccessPointListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant NetworkManagerAccessPointListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case SsidRole: return row.ap->ssid();
    case BssidRole: return row.ap->hardwareAddress();
    case SignalStrengthRole: return row.ap->signalStrength();
    case PasswordRequiredRole: return passwordRequired(bestSecurity(row.ap));
    case EncryptionSupportedRole: return encryptionSupported(bestSecurity(row.ap));
    case ConnectedRole: {
        const AccessPoint::Ptr active = m_device->activeAccessPoint();
        const ActiveConnection::Ptr connection = m_device->activeConnection();
        return active && active->uni() == row.ap->uni() && connection
               && (connection->state() == ActiveConnection::Activating
                   || connection->state() == ActiveConnection::Activated);
    }
    case SavedRole: return !row.saved.isNull();
    case ConnectionSettingsRole: {
        NetworkManagerConnectionSettings* settings =
            row.saved ? new NetworkManagerConnectionSettings(row.saved, row.saved->settings(),
                                                             const_cast<NetworkManagerAccessPointListModel*>(this))
                      : new NetworkManagerConnectionSettings({}, newConnectionSettings(row.ap, QString(), QString()),
                                                             const_cast<NetworkManagerAccessPointListModel*>(this));
        // Kept by the model until it goes, whatever the page does with it.
        QQmlEngine::setObjectOwnership(settings, QQmlEngine::CppOwnership);
        return QVariant::fromValue(settings);
    }
    case UniRole: return row.ap->uni();
    default: return QVariant();
    }
}

QHash<int, QByteArray> NetworkManagerAccessPointListModel::roleNames() const
{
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

ConnectionSettings::Ptr NetworkManagerAccessPointListModel::newConnectionSettings(const AccessPoint::Ptr& ap,
                                                                                  const QString& name,
                                                                                  const QString& password) const
{
    ConnectionSettings::Ptr settings(new ConnectionSettings(ConnectionSettings::Wireless));
    // Joined by the bytes it was heard as: a name that is not UTF-8, read
    // into text and back, would be another name. A typed name goes as UTF-8.
    const QByteArray heard = ap->rawSsid();
    const QString id = heard.isEmpty() ? name : ap->ssid();
    settings->setId(id);
    settings->setUuid(ConnectionSettings::createNewUuid());
    settings->setAutoconnect(true);

    const WirelessSetting::Ptr wireless = settings->setting(Setting::Wireless).staticCast<WirelessSetting>();
    wireless->setInitialized(true);
    wireless->setSsid(heard.isEmpty() ? name.toUtf8() : heard);
    wireless->setBssid(NetworkManager::macAddressFromString(ap->hardwareAddress()));
    if (ap->mode() == AccessPoint::Adhoc)
        wireless->setMode(WirelessSetting::Adhoc);
    else if (ap->mode() == AccessPoint::ApMode)
        wireless->setMode(WirelessSetting::Ap);
    else
        wireless->setMode(WirelessSetting::Infrastructure);
    if (m_device)
        wireless->setMacAddress(NetworkManager::macAddressFromString(m_device->hardwareAddress()));

    const WirelessSecurityType type = m_device ? bestSecurity(ap) : UnknownSecurity;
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
    return uint(m_rows.size());
}

bool NetworkManagerAccessPointListModel::isConnected() const
{
    return m_device && m_device->state() == Device::Activated;
}

bool NetworkManagerAccessPointListModel::isConnecting() const
{
    return m_device && deviceComingUp(m_device->state());
}

QString NetworkManagerAccessPointListModel::activeAccessPointSSID() const
{
    if (!m_device)
        return QString();
    const AccessPoint::Ptr active = m_device->activeAccessPoint();
    return active ? active->ssid() : QString();
}

QString NetworkManagerAccessPointListModel::activeAccessPointAddressIPv4() const
{
    if (!m_device)
        return QString();
    const ActiveConnection::Ptr connection = m_device->activeConnection();
    if (!connection)
        return QString();
    const QList<IpAddress> addresses = connection->ipV4Config().addresses();
    return addresses.isEmpty() ? QString() : addresses.first().ip().toString();
}

int NetworkManagerAccessPointListModel::rowOf(const QString& uni) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).ap->uni() == uni)
            return i;
    }
    return -1;
}

bool NetworkManagerAccessPointListModel::connect(const QString& uni, const QString& ssid, const QString& password)
{
    if (!m_device)
        return false;
    const int row = rowOf(uni);
    if (row < 0) {
        qDebug() << "Tried to connect to unknown wireless network.";
        return false;
    }
    const Row& r = m_rows.at(row);
    if (r.saved) {
        // The stored secrets apply; a key given here is not used.
        QDBusPendingReply<QDBusObjectPath> reply =
            NetworkManager::activateConnection(r.saved->path(), m_device->uni(), r.ap->uni());
        reply.waitForFinished();
        if (reply.isError()) {
            qDebug() << "Could not connect to saved wireless network:" << reply.error().message();
            return false;
        }
        return true;
    }
    const ConnectionSettings::Ptr settings = newConnectionSettings(r.ap, ssid, password);
    QDBusPendingReply<QDBusObjectPath> added = NetworkManager::addConnection(settings->toMap());
    added.waitForFinished();
    if (added.isError()) {
        qDebug() << "Could not add new wireless network:" << added.error().message();
        return false;
    }
    QDBusPendingReply<QDBusObjectPath> reply =
        NetworkManager::activateConnection(added.value().path(), m_device->uni(), r.ap->uni());
    reply.waitForFinished();
    if (reply.isError()) {
        qDebug() << "Could not activate new wireless network:" << reply.error().message();
        return false;
    }
    return true;
}

bool NetworkManagerAccessPointListModel::disconnect()
{
    if (!m_device || !m_device->activeConnection())
        return false;
    QDBusPendingReply<> reply = m_device->disconnectInterface();
    reply.waitForFinished();
    return !reply.isError();
}

bool NetworkManagerAccessPointListModel::forget(const QString& uni)
{
    const int row = rowOf(uni);
    if (row < 0) {
        qDebug() << "Tried to forget unknown wireless network.";
        return false;
    }
    const Connection::Ptr saved = m_rows.at(row).saved;
    if (!saved) {
        qDebug() << "Tried to forget non-existent saved connection for wireless network.";
        return false;
    }
    QDBusPendingReply<> reply = saved->remove();
    reply.waitForFinished();
    if (reply.isError()) {
        qDebug() << "Could not forget wireless network:" << reply.error().message();
        return false;
    }
    return true;
}

void NetworkManagerAccessPointListModel::requestScan()
{
    if (!m_device)
        return;
    auto* watcher = new QDBusPendingCallWatcher(m_device->requestScan(QVariantMap()), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     &NetworkManagerAccessPointListModel::wirelessScanComplete);
}

void NetworkManagerAccessPointListModel::takeOver(NetworkManagerAccessPointListModel* older)
{
    // The older list speaks for the device no more.
    if (older->m_device)
        QObject::disconnect(older->m_device.data(), nullptr, older, nullptr);
    const auto direct = Qt::FindDirectChildrenOnly;
    for (auto* watcher : older->findChildren<QDBusPendingCallWatcher*>(QString(), direct)) {
        QObject::disconnect(watcher, nullptr, older, nullptr);
        watcher->setParent(this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         &NetworkManagerAccessPointListModel::wirelessScanComplete);
    }
    for (auto* settings : older->findChildren<NetworkManagerConnectionSettings*>(QString(), direct))
        settings->setParent(this);
}

void NetworkManagerAccessPointListModel::wirelessScanComplete(QDBusPendingCallWatcher* watcher)
{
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
}
