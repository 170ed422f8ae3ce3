// The bus endpoint when everything around it fails: its name is taken, the
// snapshot socket path is too long for a Unix socket, and none of the outside
// services runs. It logs, answers false or empty at once, and never crashes.
#include "event.h"
#include "privatebus.h"
#include "tidewellpaths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void recordLog(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    g_log << msg;
    if (g_previousHandler)
        g_previousHandler(type, ctx, msg);
}

bool logContains(const QString& text)
{
    for (const QString& line : qAsConst(g_log))
        if (line.contains(text))
            return true;
    return false;
}

} // namespace

class TstEventAlone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void failedStartIsLogged();
    void callsFailAtOnce();

private:
    QTemporaryDir m_dir{QStringLiteral("/tmp/tw-XXXXXX")};
    Event* m_event = nullptr;
};

void TstEventAlone::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A root deep enough that <root>/dev/shm/snapshot exceeds the 107 bytes
    // of a Unix socket address.
    const QString root = m_dir.path() + QLatin1Char('/') + QString(100, QLatin1Char('r'));
    QVERIFY(QDir().mkpath(root + "/dev/shm"));
    qputenv("TIDEWELL_ROOT", QFile::encodeName(root));
    QVERIFY(TidewellPaths::snapshotSocket().toUtf8().size() > 107);

    // Someone else holds the program's name.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "squatter");
    QVERIFY(other.registerService("org.tidewell.wrenchdeck"));

    g_previousHandler = qInstallMessageHandler(recordLog);
    m_event = Event::getInstance();
}

void TstEventAlone::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void TstEventAlone::failedStartIsLogged()
{
    QVERIFY(logContains("DBUS SERVICE NOT REGISTERED (org.tidewell.wrenchdeck): "));
    QVERIFY(logContains("Connected org.tidewell.valvekeep: false"));
    QVERIFY(logContains("Event: Snapshot server : Unable to start the server: "));
    QVERIFY(!logContains("Event: Snapshot server running"));
    QCOMPARE(m_event->udsReady(), false);
    m_event->sendSnapshot("{\"a\":1}");
}

void TstEventAlone::callsFailAtOnce()
{
    // No reply time-out: the bus answers at once that nobody owns the names.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_event->pour(10, 1, 0), false);
    QCOMPARE(m_event->mfvConfig(1, 2, 1), false);
    QSignalSpy version(m_event, &Event::mfvVersion);
    m_event->requestMFVVersion(1);
    m_event->checkMfvStatus();
    m_event->sendVideoPlaylist("http://127.0.0.1/x.m3u");
    QVERIFY(version.wait(5000));
    QCOMPARE(version.at(0), QVariantList({1, QString()}));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(logContains("pour : invalid reply"));
    QVERIFY(logContains("mfvConfig : invalid reply"));
    QVERIFY(logContains("version : invalid reply"));
    QTRY_VERIFY(logContains("The video player did not take the playlist:"));
}

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QCoreApplication app(argc, argv);
    TstEventAlone test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_eventalone.moc"
