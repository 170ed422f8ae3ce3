/*
 * Holds an editable copy of one connection's NetworkManager settings and turns the properties
 * page's text into IPv4 addresses, DNS servers and a Wi-Fi key on it. Each address setter goes
 * through readField(), which parses with readAddress() and records failing fields in m_invalid.
 * save() refuses while invalidField() finds one. Otherwise it sends the mapToSave() map, stripped
 * of null addresses and of the key unless a new one was set, as AddConnection or Update. m_saving
 * keeps a second save out until the answer emits saveFinished.
 */
#include "networkmanagerconnectionsettings.h"

#include "networkmanagercall.h"

#include <NetworkManagerQt/Ipv4Setting>
#include <NetworkManagerQt/Settings>
#include <NetworkManagerQt/WirelessSecuritySetting>

#include <QDBusMetaType>
#include <QDebug>
#include <QHostAddress>

using namespace NetworkManager;

namespace {
// The group asked for by GetSecrets, and whose key fields mapToSave() may strip.
const char kSecurityGroup[] = "802-11-wireless-security";
// The address fields as the page names them, in its order.
const char* const kAddressFields[] = {"IP", "Netmask", "Gateway", "DNS 1", "DNS 2"};

Ipv4Setting::Ptr ipv4Of(const ConnectionSettings::Ptr& settings)
{
    // Null settings give a null pointer, and every caller returns early on it.
    if (!settings)
        return {};
    return settings->setting(Setting::Ipv4).staticCast<Ipv4Setting>();
}

WirelessSecuritySetting::Ptr securityOf(const ConnectionSettings::Ptr& settings)
{
    if (!settings)
        return {};
    return settings->setting(Setting::WirelessSecurity).staticCast<WirelessSecuritySetting>();
}
} // namespace

NetworkManagerConnectionSettings::NetworkManagerConnectionSettings(const QString& connectionPath,
                                                                   const ConnectionSettings::Ptr& settings,
                                                                   QObject* parent)
    // A copy is edited: the settings NetworkManagerQt keeps for a stored
    // connection are shared by every reader, and a refused save must leave
    // them as NetworkManager holds them.
    : QObject(parent), m_connectionPath(connectionPath),
      m_settings(settings ? ConnectionSettings::Ptr(new ConnectionSettings(settings->toMap())) : settings)
{
}

QString NetworkManagerConnectionSettings::addressPart(AddressPart part) const
{
    const Ipv4Setting::Ptr ipv4 = ipv4Of(m_settings);
    // Only the first address entry is shown; with none, each part reads as empty text.
    if (!ipv4 || ipv4->addresses().isEmpty())
        return QString();
    const IpAddress first = ipv4->addresses().first();
    switch (part) {
    case AddressPart::Ip: return first.ip().toString();
    case AddressPart::Netmask: return first.netmask().toString();
    case AddressPart::Gateway: return first.gateway().toString();
    }
    return QString();
}

bool NetworkManagerConnectionSettings::readAddress(const QString& text, QHostAddress* address)
{
    *address = QHostAddress();
    if (text.isEmpty())
        return true;
    // Any count of dots but three fails: "1.2.3" gives three parts.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 value = 0;
    for (const QString& part : parts) {
        // Three digits at most keep number below 1000, so the 255 check sees every value without
        // overflow.
        if (part.isEmpty() || part.size() > 3)
            return false;
        uint number = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            number = number * 10 + uint(c.unicode() - '0');
        }
        if (number > 255)
            return false;
        value = (value << 8) | number;
    }
    address->setAddress(value);
    return true;
}

QHostAddress NetworkManagerConnectionSettings::readField(const QString& field, const QString& text)
{
    QHostAddress address;
    // A field's mark follows only its last text, so a later valid text clears it.
    if (readAddress(text, &address))
        m_invalid.remove(field);
    else
        m_invalid.insert(field);
    return address;
}

QString NetworkManagerConnectionSettings::invalidField()
{
    // IP, netmask and gateway count only while the addressing is manual:
    // chosen automatic, the page hides them and sets them no more.
    const int first = method() == QLatin1String("manual") ? 0 : 3;
    // With the automatic method, first is 3, so only "DNS 1" and "DNS 2" are checked and a
    // leftover invalid "IP" is ignored.
    for (int i = first; i < int(sizeof kAddressFields / sizeof *kAddressFields); ++i) {
        if (m_invalid.contains(QLatin1String(kAddressFields[i])))
            return QLatin1String(kAddressFields[i]);
    }
    return QString();
}

void NetworkManagerConnectionSettings::setAddressPart(AddressPart part, const QString& text)
{
    const Ipv4Setting::Ptr ipv4 = ipv4Of(m_settings);
    if (!ipv4)
        return;
    QList<IpAddress> addresses = ipv4->addresses();
    // With no address yet, one empty entry is made so that one part can be set before the others.
    if (addresses.isEmpty())
        addresses.append(IpAddress());
    // Text that is no address gives a null address, and keeps save() from
    // sending anything.
    const QHostAddress address = readField(QLatin1String(kAddressFields[int(part)]), text);
    // The enum order Ip, Netmask, Gateway matches the first three names in kAddressFields, which
    // the cast above relies on.
    switch (part) {
    case AddressPart::Ip: addresses[0].setIp(address); break;
    case AddressPart::Netmask: addresses[0].setNetmask(address); break;
    case AddressPart::Gateway: addresses[0].setGateway(address); break;
    }
    ipv4->setAddresses(addresses);
}

QString NetworkManagerConnectionSettings::addressIPv4() { return addressPart(AddressPart::Ip); }
void NetworkManagerConnectionSettings::setAddressIPv4(const QString& address) { setAddressPart(AddressPart::Ip, address); }
QString NetworkManagerConnectionSettings::gatewayIPv4() { return addressPart(AddressPart::Gateway); }
void NetworkManagerConnectionSettings::setGatewayIPv4(const QString& gateway) { setAddressPart(AddressPart::Gateway, gateway); }
QString NetworkManagerConnectionSettings::netmaskIPv4() { return addressPart(AddressPart::Netmask); }
void NetworkManagerConnectionSettings::setNetmaskIPv4(const QString& netmask) { setAddressPart(AddressPart::Netmask, netmask); }

QString NetworkManagerConnectionSettings::method()
{
    const Ipv4Setting::Ptr ipv4 = ipv4Of(m_settings);
    if (!ipv4)
        return QString();
    // Any other method, such as link-local or disabled, reads as empty text.
    switch (ipv4->method()) {
    case Ipv4Setting::Automatic: return QStringLiteral("automatic");
    case Ipv4Setting::Manual: return QStringLiteral("manual");
    default: return QString();
    }
}

void NetworkManagerConnectionSettings::setMethod(const QString& method)
{
    const Ipv4Setting::Ptr ipv4 = ipv4Of(m_settings);
    if (!ipv4)
        return;
    if (method == QLatin1String("automatic")) {
        ipv4->setMethod(Ipv4Setting::Automatic);
        // The lease brings the address: a static one left here would stay
        // beside it.
        ipv4->setAddresses({});
        // Both the older addresses list and address-data are cleared, so neither form carries the
        // static address.
        ipv4->setAddressData({});
        ipv4->setGateway(QString());
    }
    else if (method == QLatin1String("manual"))
        ipv4->setMethod(Ipv4Setting::Manual);
    else
        qDebug() << "Tried to set an unknown connection method";
}

QString NetworkManagerConnectionSettings::name()
{
    if (!m_settings)
        return QString();
    // Wireless connections are named by their id, others by the interface name they are bound to.
    if (m_settings->connectionType() == ConnectionSettings::Wireless)
        return m_settings->id();
    return m_settings->interfaceName();
}

QString NetworkManagerConnectionSettings::dnsEntry(int index) const
{
    const Ipv4Setting::Ptr ipv4 = ipv4Of(m_settings);
    if (!ipv4)
        return QString();
    const QList<QHostAddress> dns = ipv4->dns();
    return index < dns.size() ? dns.at(index).toString() : QString();
}

void NetworkManagerConnectionSettings::setDnsEntry(int index, const QString& text)
{
    const Ipv4Setting::Ptr ipv4 = ipv4Of(m_settings);
    if (!ipv4)
        return;
    QList<QHostAddress> dns = ipv4->dns();
    // Setting DNS 2 on an empty list pads a null DNS 1 first; dropNullAddresses() leaves that
    // padding out on save.
    while (dns.size() <= index)
        dns.append(QHostAddress());
    // Index 0 names "DNS 1" and index 1 names "DNS 2".
    dns[index] = readField(QLatin1String(kAddressFields[3 + index]), text);
    ipv4->setDns(dns);
}

QString NetworkManagerConnectionSettings::dns1IPv4() { return dnsEntry(0); }
void NetworkManagerConnectionSettings::setDNS1IPv4(const QString& dns1) { setDnsEntry(0, dns1); }
QString NetworkManagerConnectionSettings::dns2IPv4() { return dnsEntry(1); }
void NetworkManagerConnectionSettings::setDNS2IPv4(const QString& dns2) { setDnsEntry(1, dns2); }

bool NetworkManagerConnectionSettings::isWireless()
{
    if (!m_settings)
        return true;
    return m_settings->connectionType() == ConnectionSettings::Wireless;
}

QString NetworkManagerConnectionSettings::wifiPassword()
{
    const WirelessSecuritySetting::Ptr security = securityOf(m_settings);
    // A connection not yet stored, or one without wireless security, has no key to ask for.
    if (m_connectionPath.isEmpty() || !security)
        return QString();
    // Read on request only, never by the pages: the key is not shown.
    QDBusPendingReply<NMVariantMapMap> reply =
        NetworkManagerCall::call(m_connectionPath, QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"),
                                 QStringLiteral("GetSecrets"), {QLatin1String(kSecurityGroup)});
    // Unlike the other calls here, this one waits for NetworkManager's answer and holds the
    // caller.
    reply.waitForFinished();
    if (reply.isError())
        return QString();
    // The secrets are merged into the copy. mapToSave() strips them again unless setWifiPassword
    // gives a new key.
    security->secretsFromMap(reply.value().value(QLatin1String(kSecurityGroup)));
    // Only a WPA-PSK key or WEP key 0 is returned; any other key management gives empty text.
    switch (security->keyMgmt()) {
    case WirelessSecuritySetting::WpaPsk: return security->psk();
    case WirelessSecuritySetting::Wep: return security->wepKey0();
    default: return QString();
    }
}

void NetworkManagerConnectionSettings::setWifiPassword(const QString& wifiPassword)
{
    const WirelessSecuritySetting::Ptr security = securityOf(m_settings);
    if (!security)
        return;
    switch (security->keyMgmt()) {
    case WirelessSecuritySetting::WpaPsk:
        security->setPsk(wifiPassword);
        // Marks the key as given so that mapToSave() keeps it.
        m_passwordSet = true;
        break;
    case WirelessSecuritySetting::Wep:
        security->setWepKey0(wifiPassword);
        m_passwordSet = true;
        break;
    default:
        qDebug() << "Tried to set WiFi password for unsupported (or no security) encryption type"
                 << int(security->keyMgmt());
        break;
    }
}

void NetworkManagerConnectionSettings::dropNullAddresses(NMVariantMapMap& map)
{
    auto group = map.find(QStringLiteral("ipv4"));
    if (group == map.end())
        return;
    QVariantMap& ipv4 = group.value();

    const auto dnsIt = ipv4.find(QStringLiteral("dns"));
    // A cleared field leaves zero entries, and they are dropped: [134744072, 0] becomes
    // [134744072].
    if (dnsIt != ipv4.end() && dnsIt.value().canConvert<UIntList>()) {
        UIntList dns;
        for (uint entry : dnsIt.value().value<UIntList>()) {
            if (entry != 0)
                dns.append(entry);
        }
        dnsIt.value() = QVariant::fromValue(dns);
    }

    // Old form: [address, prefix, gateway] per entry; a zero gateway there
    // means "none" to NetworkManager.
    const auto addrIt = ipv4.find(QStringLiteral("addresses"));
    if (addrIt != ipv4.end() && addrIt.value().canConvert<UIntListList>()) {
        UIntListList addresses;
        for (const UIntList& entry : addrIt.value().value<UIntListList>()) {
            // Entries are kept or dropped by their address, the first element; an empty entry is
            // dropped too.
            if (!entry.isEmpty() && entry.first() != 0)
                addresses.append(entry);
        }
        addrIt.value() = QVariant::fromValue(addresses);
    }

    const auto dataIt = ipv4.find(QStringLiteral("address-data"));
    if (dataIt != ipv4.end() && dataIt.value().canConvert<NMVariantMapList>()) {
        NMVariantMapList data;
        for (const QVariantMap& entry : dataIt.value().value<NMVariantMapList>()) {
            const QHostAddress address(entry.value(QStringLiteral("address")).toString());
            if (!address.isNull() && address != QHostAddress(QHostAddress::AnyIPv4))
                data.append(entry);
        }
        dataIt.value() = QVariant::fromValue(data);
    }

    const auto gwIt = ipv4.find(QStringLiteral("gateway"));
    if (gwIt != ipv4.end()) {
        const QHostAddress gateway(gwIt.value().toString());
        if (gateway.isNull() || gateway == QHostAddress(QHostAddress::AnyIPv4))
            ipv4.erase(gwIt);
    }
}

NMVariantMapMap NetworkManagerConnectionSettings::mapToSave() const
{
    if (!m_settings)
        return {};
    // Built afresh from the edited copy on each call.
    NMVariantMapMap map = m_settings->toMap();
    dropNullAddresses(map);
    if (!m_passwordSet) {
        // A key read back for display, or none at all: NetworkManager keeps
        // the stored one.
        auto security = map.find(QLatin1String(kSecurityGroup));
        if (security != map.end()) {
            // Both keys go, whichever key management is in use.
            security.value().remove(QStringLiteral("psk"));
            security.value().remove(QStringLiteral("wep-key0"));
        }
    }
    return map;
}

bool NetworkManagerConnectionSettings::save()
{
    // A save still waiting for its answer turns a second one away.
    if (!m_settings || m_saving)
        return false;
    const QString invalid = invalidField();
    if (!invalid.isEmpty()) {
        qDebug().noquote() << "Not saved:" << invalid << "is not an address";
        return false;
    }
    // An empty path means NetworkManager holds no connection for these settings yet.
    const bool adding = m_connectionPath.isEmpty();
    if (adding) {
        // Marked initialized, the IPv4 setting is counted as given, so its group is part of the
        // map sent for a new connection.
        if (const Ipv4Setting::Ptr ipv4 = ipv4Of(m_settings))
            ipv4->setInitialized(true);
    }
    const QDBusPendingCall call =
        adding ? NetworkManagerCall::addConnection(mapToSave())
               : NetworkManagerCall::call(m_connectionPath,
                                          QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"),
                                          QStringLiteral("Update"), {QVariant::fromValue(mapToSave())});
    // Set once the call is out, and cleared in the callback whatever the outcome.
    m_saving = true;
    // With this as the context, the callback never runs after this object is destroyed, so
    // capturing this holds.
    NetworkManagerCall::whenFinished(call, this, [this, adding](const QDBusPendingCall& finished) {
        m_saving = false;
        if (finished.isError())
            qDebug() << (adding ? "Could not create new wireless connection:" : "Could not save connection:")
                     << finished.error().message();
        emit saveFinished(!finished.isError());
    });
    return true;
}
