// The network set-up pages under Xvfb, on the program's real objects and a
// NetworkManager stand-in on a private system bus (one test file per
// process: NetworkManagerQt keeps what it learnt for the process's life).
// Any QML warning fails the run. Without -input the program runs each test
// file of qml/ in a process of its own.
#include "nmmock.h"
#include "privatebus.h"
#include "quickexit.h"
#include "shellenv.h"
#include "shellobjects.h"
#include "tabledictionary.h"
#include "testroot.h"

#include <NetworkManagerQt/Manager>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QImage>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQuickTest>
#include <cstdio>
#include <memory>

// Counts what a page fetches from 127.0.0.1: the request line's path of
// every connection.
class FetchProbe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(QStringList paths READ paths NOTIFY pathsChanged)
public:
    FetchProbe()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    const QByteArray line = s->readLine();
                    const QList<QByteArray> parts = line.split(' ');
                    m_paths.append(parts.size() > 1 ? QString::fromLatin1(parts.at(1)) : QString());
                    emit pathsChanged();
                    // A small picture, so that a page that asked gets one.
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    QImage(1, 1, QImage::Format_ARGB32).save(&buffer, "PNG");
                    s->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                             + QByteArray::number(png.size()) + "\r\n\r\n" + png);
                    s->disconnectFromHost();
                });
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    QStringList paths() const { return m_paths; }
signals:
    void pathsChanged();

private:
    QTcpServer m_server;
    QStringList m_paths;
};

// The objects still alive under a root, by class: what a page leaves behind.
class LiveObjects : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int count(QObject* root, const QString& className) const
    {
        int n = 0;
        for (const QObject* o : root->findChildren<QObject*>())
            n += QLatin1String(o->metaObject()->className()) == className;
        return n;
    }
};

// Whether the GUI thread stands still: a 20 ms timer of that thread, and
// the longest gap between two of its ticks since start().
class GuiWatchdog : public QObject
{
    Q_OBJECT
public:
    GuiWatchdog()
    {
        m_timer.setInterval(20);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = qMax(m_longest, m_sinceTick.restart());
        });
    }
    Q_INVOKABLE void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    // Up to now, counting the time since the last tick.
    Q_INVOKABLE int longestGap() const { return int(qMax(m_longest, m_sinceTick.elapsed())); }
    Q_INVOKABLE void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

// What NetworkManagerQt in this process has learnt of a device so far: a
// test that changes the stand-in quietly waits for it before a page looks.
class NmView : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int deviceState(const QString& iface) const
    {
        for (const NetworkManager::Device::Ptr& d : NetworkManager::networkInterfaces()) {
            if (d->interfaceName() == iface)
                return int(d->state());
        }
        return -1;
    }
};

// The scenario every page test starts from.
class Scenario : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString eth0 MEMBER eth0 CONSTANT)
    Q_PROPERTY(QString wlan0 MEMBER wlan0 CONSTANT)
    Q_PROPERTY(QString eth1 MEMBER eth1 CONSTANT)
    Q_PROPERTY(QString wiredConn MEMBER wiredConn CONSTANT)
    Q_PROPERTY(QString homeConn MEMBER homeConn CONSTANT)
    Q_PROPERTY(QString homeAp MEMBER homeAp CONSTANT)
    Q_PROPERTY(QString markupConn MEMBER markupConn CONSTANT)
    Q_PROPERTY(QString markupAp MEMBER markupAp CONSTANT)
    Q_PROPERTY(QString markupSsid MEMBER markupSsid CONSTANT)
    Q_PROPERTY(QString fixtureKey MEMBER fixtureKey CONSTANT)
public:
    QString eth0, wlan0, eth1, wiredConn, homeConn, homeAp, markupConn, markupAp, markupSsid;
    QString fixtureKey = QStringLiteral("fixture-secret-Key-7731");

    bool lay(NmMock& nm, int probePort)
    {
        eth0 = nm.addEthernet("1", "eth0", 30);
        wlan0 = nm.addWifi("2", "wlan0", 30);
        eth1 = nm.addEthernet("3", "eth1", 20);
        nm.addWiredConnection(eth1, "Wired local", "link-local");
        nm.setCarrier(eth0, true);
        wiredConn = nm.addWiredConnection(eth0, "Wired static", "manual", "10.0.0.5", 24, "10.0.0.1", {"10.0.0.53"});
        nm.activate(eth0, wiredConn, QString(), "10.0.0.5", 24, "10.0.0.1");
        homeAp = nm.addAccessPoint(wlan0, "home", "Home", "AA:00:00:00:00:01", 70, NmMock::Wpa2Psk);
        nm.addAccessPoint(wlan0, "cafe", "Cafe", "AA:00:00:00:00:02", 50, NmMock::Wpa2Psk);
        nm.addAccessPoint(wlan0, "hidden", "", "AA:00:00:00:00:03", 40, NmMock::Wpa2Psk);
        nm.addAccessPoint(wlan0, "corp", "Corp", "AA:00:00:00:00:04", 60, NmMock::Wpa2Eap);
        nm.addAccessPoint(wlan0, "open", "Open", "AA:00:00:00:00:05", 30, NmMock::Open);
        markupSsid = QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\">").arg(probePort);
        markupAp = nm.addAccessPoint(wlan0, "markup", markupSsid, "AA:00:00:00:00:06", 20, NmMock::Wpa2Psk);
        homeConn = nm.addWifiConnection(wlan0, "Home", "AA:00:00:00:00:01", fixtureKey);
        markupConn = nm.addWifiConnection(wlan0, markupSsid, "AA:00:00:00:00:06", fixtureKey);
        return !eth0.isEmpty() && !wlan0.isEmpty() && !wiredConn.isEmpty() && !homeConn.isEmpty() && !homeAp.isEmpty()
               && !markupConn.isEmpty() && !markupAp.isEmpty();
    }
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_root = std::make_unique<TestRoot>();
        if (!m_root->isValid())
            qFatal("the install tree could not be laid");
        // The stand-in first: nothing may touch the system bus before.
        if (!m_nm.start())
            qFatal("the NetworkManager stand-in did not start: %s", qPrintable(m_nm.error()));
        // Sockets need the application object.
        m_probe = std::make_unique<FetchProbe>();
        if (!m_scenario.lay(m_nm, m_probe->port()))
            qFatal("the scenario could not be laid");
        m_env = std::make_unique<ShellEnv>();
        if (!m_env->layFakes())
            qFatal("the fakes could not be laid");
        m_objects = std::make_unique<ShellObjects>([] {
            TableDictionary::setDictionaryValue(QStringLiteral("systemType"), QStringLiteral("zemlogateway"));
            TableDictionary::setDictionaryValue(QStringLiteral("ep"), QStringLiteral("4242"));
            TableDictionary::setDictionaryValue(QStringLiteral("setupCustomized"), QStringLiteral("true"));
        });
        // A test file that does not parse ends the process at once: the
        // program's objects (and their threads) stop first.
        QuickExit::arm([this] {
            m_env.reset();
            m_objects.reset();
        });
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        ShellEnv::installMessageHandler();
        QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& w : warnings)
                ShellEnv::countWarning(w.toString());
        });
        QQmlContext* c = engine->rootContext();
        m_objects->publish(c);
        c->setContextProperty(QStringLiteral("testEnv"), m_env.get());
        c->setContextProperty(QStringLiteral("nm"), &m_nm);
        c->setContextProperty(QStringLiteral("scenario"), &m_scenario);
        c->setContextProperty(QStringLiteral("probe"), m_probe.get());
        c->setContextProperty(QStringLiteral("liveObjects"), &m_live);
        c->setContextProperty(QStringLiteral("nmView"), &m_nmView);
        c->setContextProperty(QStringLiteral("watchdog"), &m_watchdog);
    }

    void cleanupTestCase() { m_nm.stop(); }

private:
    std::unique_ptr<TestRoot> m_root;
    NmMock m_nm;
    Scenario m_scenario;
    std::unique_ptr<FetchProbe> m_probe;
    std::unique_ptr<ShellObjects> m_objects;
    std::unique_ptr<ShellEnv> m_env;
    LiveObjects m_live;
    NmView m_nmView;
    GuiWatchdog m_watchdog;
};

int main(int argc, char** argv)
{
    bool single = false;
    for (int i = 1; i < argc; ++i)
        single = single || qstrcmp(argv[i], "-input") == 0;
    if (!single) {
        // Each test file in a process (and on a session bus) of its own.
        QCoreApplication app(argc, argv);
        const QDir dir(QStringLiteral(QUICK_TEST_SOURCE_DIR));
        int failed = 0;
        for (const QString& file : dir.entryList({QStringLiteral("tst_*.qml")}, QDir::Files, QDir::Name)) {
            QStringList args = app.arguments().mid(1);
            args << QStringLiteral("-input") << dir.filePath(file);
            const int rc = QProcess::execute(app.applicationFilePath(), args);
            fprintf(stdout, "%s: exit code %d\n", qPrintable(file), rc);
            if (rc != 0)
                ++failed;
        }
        return failed;
    }
    PrivateBus::ensure(argc, argv);
    // The application outlives the program's objects, as in the program's
    // own main: the controller worker stops (and the database connections
    // close) before it goes, never while it is being destroyed. Made by the
    // test runner, it would go first, at once when no test of the file runs.
    QGuiApplication app(argc, argv);
    Setup setup;
    QuickExit::Guard exitGuard;
    const int failed = quick_test_main_with_setup(argc, argv, "networkpages", QUICK_TEST_SOURCE_DIR, &setup);
    qInstallMessageHandler(nullptr);
    if (ShellEnv::warningCount() > 0) {
        fprintf(stderr, "%d QML warning(s) during the network page tests\n", ShellEnv::warningCount());
        return failed ? failed : 1;
    }
    return failed;
}

#include "tst_networkpages.moc"
