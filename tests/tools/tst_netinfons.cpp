// The interface table and the host-name look-up in a private network and
// mount namespace made by the test process before anything else runs: the
// interfaces are the test's own (a veth pair with set MAC addresses, an
// alias label, an IPv6-only end), the hosts file and the resolver
// configuration are bind-mounted test files (resolver 127.0.0.1, nothing
// listening). Needs root; skipped otherwise.
#include "qmlnetinfocontroller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
QString g_setupError = QStringLiteral("not root");
QString g_tempDir;

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A fresh network and mount namespace with the test's hosts file and
// resolver configuration; empty text on success.
QString enterPrivateNamespaces()
{
    if (geteuid() != 0)
        return QStringLiteral("not root");
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return QStringLiteral("unshare failed");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("cannot make the mounts private");
    char dirTemplate[] = "/tmp/tst_netinfons.XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return QStringLiteral("mkdtemp failed");
    g_tempDir = QString::fromLatin1(dir);
    const QString hosts = QString::fromLatin1(dir) + QStringLiteral("/hosts");
    const QString resolv = QString::fromLatin1(dir) + QStringLiteral("/resolv.conf");
    if (!writeFile(hosts, "127.0.0.1 localhost\n198.51.100.50 feed.tidewell.test\n") ||
        !writeFile(resolv, "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"))
        return QStringLiteral("cannot write the test files");
    if (mount(QFile::encodeName(hosts).constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0 ||
        mount(QFile::encodeName(resolv).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("cannot bind-mount hosts and resolv.conf");
    return QString();
}

bool ip(const QString& args)
{
    return QProcess::execute(QStringLiteral("ip"), args.split(QLatin1Char(' '))) == 0;
}
} // namespace

class TestNetInfoNs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!g_setupError.isEmpty())
            QSKIP(qPrintable(QStringLiteral("private namespaces unavailable: ") + g_setupError));
    }

    void tableOfOwnInterfaces()
    {
        QMLNetInfoController c;
        // Only the down loopback interface: no IPv4 address yet.
        QCOMPARE(c.getNetInfo(), QStringLiteral("Intfc    MAC Address          IP Address\n"
                                                "lo       00:00:00:00:00:00    \n"));
        QVERIFY(ip("link add eth7 type veth peer name v6only"));
        QVERIFY(ip("link set eth7 address 02:0A:00:00:0B:01"));
        QVERIFY(ip("link set v6only address 0a:00:00:00:00:07"));
        QVERIFY(ip("addr add 198.51.100.1/24 dev eth7"));
        QVERIFY(ip("addr add 198.51.100.9/24 dev eth7 label eth7:1"));
        QVERIFY(ip("-6 addr add 2001:db8::7/64 dev v6only nodad"));
        QVERIFY(ip("link set lo up"));
        QVERIFY(ip("link set eth7 up"));
        QVERIFY(ip("link set v6only up"));
        QCOMPARE(c.getNetInfo(), QStringLiteral("Intfc     MAC Address          IP Address\n"
                                                "eth7      02:0a:00:00:0b:01    198.51.100.1\n"
                                                "eth7:1                         198.51.100.9\n"
                                                "lo        00:00:00:00:00:00    127.0.0.1\n"
                                                "v6only    0a:00:00:00:00:07    \n"));
    }

    void hostNameLookUp()
    {
        QMLNetInfoController c;
        QVERIFY(ip("link set lo up"));
        QElapsedTimer t;
        t.start();
        QVERIFY(c.testDNS(QStringLiteral("feed.tidewell.test")));
        QVERIFY(!c.testDNS(QStringLiteral("nothing.tidewell.invalid")));
        QVERIFY(!c.testDNS(QString()));
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    }
};

int main(int argc, char** argv)
{
    // Before any thread starts: a mount namespace cannot be entered later.
    g_setupError = enterPrivateNamespaces();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestNetInfoNs test;
    const int rc = QTest::qExec(&test, argc, argv);
    umount2("/etc/hosts", MNT_DETACH);
    umount2("/etc/resolv.conf", MNT_DETACH);
    if (!g_tempDir.isEmpty())
        QDir(g_tempDir).removeRecursively();
    return rc;
}

#include "tst_netinfons.moc"
