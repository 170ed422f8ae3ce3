#pragma once

#include <NetworkManagerQt/Connection>
#include <NetworkManagerQt/ConnectionSettings>
#include <NetworkManagerQt/GenericTypes>

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>

// One connection's settings being edited for the properties page: IPv4
// addressing, DNS servers and the Wi-Fi key. Changes stay in memory until
// save(), which sends them to NetworkManager (a new stored connection when
// NetworkManager does not hold one yet) and returns at once: saveFinished
// says how it ended.
//
// Chosen automatic, the addressing carries no static address, netmask or
// gateway any more: NetworkManager would keep them beside the lease.
//
// What save() sends leaves out what the user did not give: null addresses
// (an empty DNS, gateway or address field) and, unless setWifiPassword set a
// new one, the Wi-Fi key, so that the stored key stays as it is.
//
// Every address setter reads its text with readAddress(); while the last
// text given to a field was no address, save() sends nothing and fails, and
// invalidField() names the field (IP, netmask and gateway only while the
// method is manual).
class NetworkManagerConnectionSettings : public QObject
{
    Q_OBJECT
public:
    // Edits a copy of settings: nothing reaches the stored connection at
    // connectionPath (empty: none yet) but by save().
    NetworkManagerConnectionSettings(const QString& connectionPath,
                                     const NetworkManager::ConnectionSettings::Ptr& settings,
                                     QObject* parent = nullptr);

    // The nested map that save() sends for these settings.
    NMVariantMapMap mapToSave() const;

    // A typed IPv4 address: four parts of one to three decimal digits, each
    // 0 to 255, joined by "." (leading zeros are decimal: "010" is 10).
    // Empty text is no address (null) and reads; any other text does not.
    static bool readAddress(const QString& text, QHostAddress* address);

    // Leaves null IPv4 addresses out of a settings map: zero DNS entries,
    // address entries whose address is zero and a zero gateway text.
    static void dropNullAddresses(NMVariantMapMap& map);

public slots:
    QString addressIPv4();
    void setAddressIPv4(const QString& address);
    QString gatewayIPv4();
    void setGatewayIPv4(const QString& gateway);
    QString method();
    void setMethod(const QString& method);
    QString name();
    QString netmaskIPv4();
    void setNetmaskIPv4(const QString& netmask);
    QString dns1IPv4();
    void setDNS1IPv4(const QString& dns1);
    QString dns2IPv4();
    void setDNS2IPv4(const QString& dns2);
    bool isWireless();
    QString wifiPassword();
    void setWifiPassword(const QString& wifiPassword);
    // False when nothing was sent (no settings, a field that is no
    // address, a save still under way); else saveFinished follows.
    bool save();
    bool isSaving() const { return m_saving; }
    // The first field, in the page's order ("IP", "Netmask", "Gateway",
    // "DNS 1", "DNS 2"), whose text was no address; empty when none. The
    // first three count only while the method is manual.
    QString invalidField();

signals:
    // NetworkManager stored the settings (ok) or refused them, or gave no
    // answer in time.
    void saveFinished(bool ok);

private:
    enum class AddressPart { Ip, Netmask, Gateway };
    QString addressPart(AddressPart part) const;
    void setAddressPart(AddressPart part, const QString& text);
    QString dnsEntry(int index) const;
    void setDnsEntry(int index, const QString& text);
    // Reads text for a field, noting whether it was an address.
    QHostAddress readField(const QString& field, const QString& text);

    QString m_connectionPath;
    NetworkManager::ConnectionSettings::Ptr m_settings;
    // A key given by setWifiPassword, to be sent by save().
    bool m_passwordSet = false;
    bool m_saving = false;
    // Fields whose last text was no address.
    QSet<QString> m_invalid;
};
