// The network set-up's rules on their own: the Wi-Fi list order, the
// security and failure texts, and the pages' address filter, IP guess,
// signal bars and escaping (the page script run in a bare JavaScript
// engine).
#include "networkmanageraccesspointlistmodel.h"
#include "networkmanagerwireddevice.h"
#include "testroot.h"

#include <QFile>
#include <QJSEngine>
#include <QtTest>

using Key = NetworkManagerAccessPointListModel::OrderKey;
// Registers OrderKey as a meta-type so that QTest::addColumn<Key> and QFETCH can carry it as a
// data column.
Q_DECLARE_METATYPE(NetworkManagerAccessPointListModel::OrderKey)

class TestNetworkRules : public QObject
{
    Q_OBJECT

    QJSEngine m_js;

    // Looks the function up by name on the engine's global object and calls it with the given
    // arguments. The page script's top-level functions are only found there because initTestCase
    // evaluates the file as plain script.
    QJSValue callJs(const QString& name, const QJSValueList& args)
    {
        return m_js.globalObject().property(name).call(args);
    }

private slots:
    void initTestCase()
    {
        // The page script is read from the source tree, so the tests run the same functions the
        // pages load.
        QFile f(TestRoot::sourceDir() + QStringLiteral("/Wrenchdeck/qml/javascript/networksetup.js"));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        QString code = QString::fromUtf8(f.readAll());
        code.remove(QStringLiteral(".pragma library"));
        const QJSValue result = m_js.evaluate(code, f.fileName());
        // A script error comes back as an error value, not as a C++ exception. Failing here stops
        // the JavaScript tests from running against a script that did not load.
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
    }

    void order_data()
    {
        QTest::addColumn<Key>("a");
        QTest::addColumn<Key>("b");
        QTest::addColumn<bool>("aFirst");
        // active, saved, signal, ssid, bssid
        QTest::newRow("active first even when weakest") << Key{true, false, 5, "Z", "1"} << Key{false, true, 99, "A", "0"} << true;
        // Each row isolates one level of the order: the key expected first loses on every later
        // field. Here a is weaker (5 against 99) and its SSID is later ("Z" against "A"), yet
        // being active wins.
        QTest::newRow("saved before unsaved") << Key{false, true, 10, "Z", "1"} << Key{false, false, 99, "A", "0"} << true;
        QTest::newRow("stronger first") << Key{false, false, 80, "Z", "1"} << Key{false, false, 79, "A", "0"} << true;
        QTest::newRow("equal signal: lower SSID") << Key{false, false, 60, "Alpha", "9"} << Key{false, false, 60, "Beta", "0"} << true;
        // Case-sensitive comparison: an upper-case "Z" (0x5A) sorts below a lower-case "a" (0x61),
        // so "Zed" comes first.
        QTest::newRow("SSID is case-sensitive") << Key{false, false, 60, "Zed", "0"} << Key{false, false, 60, "alpha", "0"} << true;
        QTest::newRow("same SSID: lower address") << Key{false, false, 60, "Twin", "AA:00:00:00:00:01"}
                                                  << Key{false, false, 60, "Twin", "AA:00:00:00:00:02"} << true;
        // Equal keys give false: comesBefore is a strict comparison, and no key comes before
        // itself.
        QTest::newRow("identical: neither first") << Key{false, false, 60, "Twin", "AA"} << Key{false, false, 60, "Twin", "AA"} << false;
    }

    void order()
    {
        QFETCH(Key, a);
        QFETCH(Key, b);
        QFETCH(bool, aFirst);
        QCOMPARE(NetworkManagerAccessPointListModel::comesBefore(a, b), aFirst);
        // The reverse is checked only when a wins, so a row cannot pass by answering true both
        // ways.
        if (aFirst)
            QVERIFY(!NetworkManagerAccessPointListModel::comesBefore(b, a));
    }

    void security_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("passwordRequired");
        QTest::addColumn<bool>("encryptionSupported");
        // Across the table a password is required only for static WEP, WPA-PSK and WPA2-PSK.
        // Encryption counts as supported only for those three and for no security. Dynamic WEP,
        // LEAP, the EAP kinds, SAE and unknown are neither.
        QTest::newRow("none") << int(NetworkManager::NoneSecurity) << false << true;
        QTest::newRow("static WEP") << int(NetworkManager::StaticWep) << true << true;
        QTest::newRow("dynamic WEP") << int(NetworkManager::DynamicWep) << false << false;
        QTest::newRow("LEAP") << int(NetworkManager::Leap) << false << false;
        QTest::newRow("WPA-PSK") << int(NetworkManager::WpaPsk) << true << true;
        QTest::newRow("WPA-EAP") << int(NetworkManager::WpaEap) << false << false;
        QTest::newRow("WPA2-PSK") << int(NetworkManager::Wpa2Psk) << true << true;
        QTest::newRow("WPA2-EAP") << int(NetworkManager::Wpa2Eap) << false << false;
        QTest::newRow("SAE") << int(NetworkManager::SAE) << false << false;
        QTest::newRow("unknown") << int(NetworkManager::UnknownSecurity) << false << false;
    }

    void security()
    {
        QFETCH(int, type);
        QFETCH(bool, passwordRequired);
        QFETCH(bool, encryptionSupported);
        // The column holds the enum as int and is turned back into the security type here.
        const auto t = NetworkManager::WirelessSecurityType(type);
        QCOMPARE(NetworkManagerAccessPointListModel::passwordRequired(t), passwordRequired);
        QCOMPARE(NetworkManagerAccessPointListModel::encryptionSupported(t), encryptionSupported);
    }

    void failureTexts()
    {
        // Only reasons 7 and 53 have texts of their own; any other number falls back to "Unknown
        // reason (n)", as 5 does.
        QCOMPARE(NetworkManagerAccessPointListModel::failureText(7), QStringLiteral("Invalid password"));
        QCOMPARE(NetworkManagerAccessPointListModel::failureText(53), QStringLiteral("SSID of access point not found"));
        QCOMPARE(NetworkManagerAccessPointListModel::failureText(5), QStringLiteral("Unknown reason (5)"));
        // The wired page knows no reason by name.
        QCOMPARE(NetworkManagerWiredDevice::failureText(7), QStringLiteral("Unknown reason (7)"));
        QCOMPARE(NetworkManagerWiredDevice::failureText(5), QStringLiteral("Unknown reason (5)"));
    }

    void addressFilter_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("filtered");
        QTest::newRow("clean") << "192.168.1.10" << "192.168.1.10";
        // The filter keeps digits and points only: blanks, the letter and the comma go, so " 10
        // .1a.2,7 " becomes "10.1.27".
        QTest::newRow("blanks and letters") << " 10 .1a.2,7 " << "10.1.27";
        // Markup is dropped character by character, since "<", ">", "/" and "b" are neither digit
        // nor point.
        QTest::newRow("markup") << "<b>1.2</b>" << "1.2";
        QTest::newRow("empty") << "" << "";
    }

    void addressFilter()
    {
        QFETCH(QString, input);
        QFETCH(QString, filtered);
        QCOMPARE(callJs(QStringLiteral("filterAddress"), {input}).toString(), filtered);
    }

    void ipGuess_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("gateway");  // "" for no guess
        QTest::newRow("full address") << "10.1.2.7" << "10.1.2.1";
        // A trailing point leaves an empty last part, and that gives no guess, as the empty middle
        // part below does.
        QTest::newRow("ends in a point") << "192.168.1." << "";
        QTest::newRow("one part") << "10" << "10.0.0.1";
        QTest::newRow("two parts") << "172.16" << "172.16.0.1";
        QTest::newRow("extra parts cut off") << "1.2.3.4.5" << "1.2.3.1";
        QTest::newRow("empty middle part") << "10..2.7" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("filtered first") << "10.x1.2.7" << "10.1.2.1";
    }

    void ipGuess()
    {
        QFETCH(QString, ip);
        QFETCH(QString, gateway);
        const QJSValue guess = callJs(QStringLiteral("guessFromIp"), {ip});
        // A null value means no guess; it is the only answer checked for these rows.
        if (gateway.isEmpty()) {
            QVERIFY(guess.isNull());
            return;
        }
        // Every guess checked here carries the same /24 netmask, whatever the address.
        QCOMPARE(guess.property(QStringLiteral("netmask")).toString(), QStringLiteral("255.255.255.0"));
        QCOMPARE(guess.property(QStringLiteral("gateway")).toString(), gateway);
    }

    void signalBars_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<QStringList>("colours");
        const QString grey = "#A3A3A3", green = "#11AF11", amber = "#AF9211", red = "#AF1111";
        QTest::newRow("0") << 0 << QStringList{red, grey, grey, grey, grey};
        // The rows fit rounding strength / 20 half up: 9 gives 0.45, so 0; 10 gives 0.5, so 1; 49
        // gives 2.45, so 2; 50 gives 2.5, so 3.
        QTest::newRow("9 rounds to 0") << 9 << QStringList{red, grey, grey, grey, grey};
        // Bars 0 to score are lit and the rest are grey. The colour is red for score 0, amber for
        // 1 and 2, and green from 3.
        QTest::newRow("10 rounds to 1") << 10 << QStringList{amber, amber, grey, grey, grey};
        QTest::newRow("49 is 2") << 49 << QStringList{amber, amber, amber, grey, grey};
        QTest::newRow("50 rounds to 3") << 50 << QStringList{green, green, green, green, grey};
        QTest::newRow("100") << 100 << QStringList{green, green, green, green, green};
    }

    void signalBars()
    {
        QFETCH(int, strength);
        QFETCH(QStringList, colours);
        // The score is passed on as the JavaScript value signalScore returned, so barColor sees it
        // unchanged.
        const QJSValue score = callJs(QStringLiteral("signalScore"), {strength});
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(callJs(QStringLiteral("barColor"), {i, score}).toString(), colours.at(i));
            // Bar heights do not depend on strength: bar i is 35 × (i + 1) / 6, so bar 0 is about
            // 5.83 and bar 4 about 29.17.
            QCOMPARE(callJs(QStringLiteral("barHeight"), {i}).toNumber(), 35.0 * (i + 1) / 6);
        }
    }

    void escape()
    {
        // All five HTML-special characters are replaced: <, >, the double quote, & and the single
        // quote (&#39;).
        QCOMPARE(callJs(QStringLiteral("escapeHtml"), {QStringLiteral("<img src=\"http://x/\">&'")}).toString(),
                 QStringLiteral("&lt;img src=&quot;http://x/&quot;&gt;&amp;&#39;"));
        // Text without special characters comes back unchanged.
        QCOMPARE(callJs(QStringLiteral("escapeHtml"), {QStringLiteral("Cafe 5")}).toString(), QStringLiteral("Cafe 5"));
    }
};

// The rules need no window, so a QCoreApplication-based main is enough.
QTEST_GUILESS_MAIN(TestNetworkRules)
#include "tst_networkrules.moc"
