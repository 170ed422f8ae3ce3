// The service program started for real under Xvfb on a private bus: its
// window (frame, size from the settings), its start-up log line, quitApp
// over the bus, the stop signals of the system, and a start beside a hardware manager and video player that
// never answer.
#include "databasehelper.h"
#include "peerprocess.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "testroot.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSqlDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

namespace {

// Full path of the Wrenchdeck binary under the test root's build directory; each test starts this
// same binary.
QString wrenchdeck()
{
    return TestRoot::buildDir() + QStringLiteral("/Wrenchdeck/Wrenchdeck");
}

// The program's top-level window as xwininfo shows it: "id geometry".
QString findWindow()
{
    // Runs xwininfo over the whole window tree with a 5 s limit. It returns the first window whose
    // name and class are both Wrenchdeck as "id geometry", for example an id followed by
    // "1920x1080+0+0". It returns an empty string when no such window exists yet, which is what
    // the callers poll on.
    QByteArray out;
    TestRoot::run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, &out, 5000);
    const QRegularExpression re(QStringLiteral("(0x[0-9a-f]+) \"Wrenchdeck\": \\(\"Wrenchdeck\" \"Wrenchdeck\"\\)\\s+(\\S+)"));
    const auto m = re.match(QString::fromLocal8Bit(out));
    return m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : QString();
}

// The window manager hints: the decorations field is 0 for a frameless window.
QStringList motifHints(const QString& id)
{
    QByteArray out;
    TestRoot::run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")}, &out, 5000);
    const QString text = QString::fromLocal8Bit(out);
    // An empty list comes back when the output has no '=', for example when the window carries no
    // such property.
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    QStringList fields = text.mid(eq + 1).split(QLatin1Char(','));
    for (QString& f : fields)
        f = f.trimmed();
    return fields;
}

// Ends the program, by force when it does not go.
void endProgram(QProcess& program)
{
    // The program first gets a polite request and up to 5 s to exit. Only then is it killed, with
    // another 5 s wait so the process is reaped before the QProcess goes away.
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

} // namespace

// QtTest runs the slots in the order they are declared and runs each test once per data row.
// m_answeringStartMs carries the time measured in the answering row of startBesidePeers over to
// its later rows.
class TestWrenchdeckStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test needs xwininfo and xprop against a live display, so the whole class is
        // skipped without one.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test runs under Xvfb)");
    }

    void window_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("frameless");
        QTest::addColumn<QVariantMap>("settings"); // stored before the start; an invalid value stores NULL
        QTest::addColumn<QString>("geometry");
        // An argument only turns the frame on. Sizes that are missing, not numeric, zero or larger
        // than the screen all fall back to the full 1920x1080 at the origin.
        QTest::newRow("no argument") << QStringList() << true << QVariantMap() << "1920x1080+0+0";
        QTest::newRow("any argument") << QStringList{QStringLiteral("window")} << false << QVariantMap()
                                      << "1920x1080+0+0";
        QTest::newRow("stored size") << QStringList() << true
                                     << QVariantMap{{"screenWidth", "1280"}, {"screenHeight", "800"}}
                                     << "1280x800+0+0";
        QTest::newRow("stored size that is no number") << QStringList() << true
                                                       << QVariantMap{{"screenWidth", "abc"}, {"screenHeight", QVariant()}}
                                                       << "1920x1080+0+0";
        QTest::newRow("stored size of 0 and beyond any screen")
            << QStringList() << true << QVariantMap{{"screenWidth", "0"}, {"screenHeight", "100000"}}
            << "1920x1080+0+0";
    }
    void window()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, frameless);
        QFETCH(QVariantMap, settings);
        QFETCH(QString, geometry);
        // Each row gets a fresh TestRoot, so settings stored by one row never reach the next.
        TestRoot root;
        QVERIFY(root.isValid());
        if (!settings.isEmpty()) {
            DatabaseHelper helper;
            QVERIFY(DatabaseHelper::initializeDatabase());
            // The DELETE runs before the INSERT so each name keeps exactly one row. An invalid
            // QVariant, like screenHeight in the "no number" row, is written as SQL NULL instead
            // of being bound.
            for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
                QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM dictionary WHERE name = ?"),
                                                   QVariantList{it.key()}));
                QVERIFY(it.value().isValid()
                            ? DatabaseBase::genericQuery(
                                QStringLiteral("INSERT INTO dictionary (name, value) VALUES (?, ?)"),
                                QVariantList{it.key(), it.value()})
                            : DatabaseBase::genericQuery(
                                QStringLiteral("INSERT INTO dictionary (name, value) VALUES (?, NULL)"),
                                QVariantList{it.key()}));
            }
        }
        // This root's store is the program's now: the next row's root gets
        // a connection of its own.
        QSqlDatabase::removeDatabase(DatabaseBase::connectionName());

        QProcess program;
        // Stdout and stderr are merged, so the start-up line is found whichever channel it goes
        // to.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(wrenchdeck(), args);
        QVERIFY(program.waitForStarted());

        QString window;
        // The lambda assigns window on every poll, so after success it holds the matched "id
        // geometry". The program gets up to 60 s to show it.
        QVERIFY(QTest::qWaitFor([&] { return !(window = findWindow()).isEmpty(); }, 60000));
        const QString id = window.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(window.section(QLatin1Char(' '), 1), geometry);
        const QStringList hints = motifHints(id);
        // Index 2 is read below, so at least three fields are required. On failure the message
        // shows the fields that were found.
        QVERIFY2(hints.size() >= 3, qPrintable(hints.join(',')));
        // A decorations field of 0x0 means no frame, and it must match the row's expectation in
        // both directions.
        QCOMPARE(hints.at(2) == QLatin1String("0x0"), frameless);

        // quitApp from the same user ends the program with exit code 0.
        QDBusInterface wd(QStringLiteral("org.tidewell.wrenchdeck"), QStringLiteral("/"),
                          QStringLiteral("org.tidewell.wrenchdeck"));
        // The interface only becomes valid once the program has registered its service name on the
        // bus, so the call waits for that, up to 5 s.
        QVERIFY(QTest::qWaitFor([&] { return wd.isValid(); }, 5000));
        wd.call(QStringLiteral("quitApp"));
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The output is read only after the program has exited, so it holds everything the program
        // printed.
        const QString log = QString::fromLocal8Bit(program.readAll());
        QVERIFY2(log.contains(QLatin1String("Wrenchdeck v1.03.00, type: ")), qPrintable(log.left(2000)));
    }

    void stopSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    // A stop signal (a reboot, an update) ends the program as quitApp
    // does: the event loop is left and the teardown runs, the store work
    // still queued with it.
    void stopSignal()
    {
        QFETCH(int, signal);
        TestRoot root;
        QVERIFY(root.isValid());
        // The test drops its own store connection before the start, for the same reason as in
        // window.
        QSqlDatabase::removeDatabase(DatabaseBase::connectionName());
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(wrenchdeck(), {QStringLiteral("window")});
        QVERIFY(program.waitForStarted());
        QDBusInterface wd(QStringLiteral("org.tidewell.wrenchdeck"), QStringLiteral("/"),
                          QStringLiteral("org.tidewell.wrenchdeck"));
        // The signal is only sent once the window exists and the bus name is registered, so it
        // lands after start-up and not during it.
        QVERIFY(QTest::qWaitFor([&] { return !findWindow().isEmpty() && wd.isValid(); }, 60000));
        // A return of 0 means the signal was delivered to the program's pid.
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(15000));
        const QString log = QString::fromLocal8Bit(program.readAll());
        // The expected line names the signal sent; SIGINT, for instance, must log "SIGINT
        // received: quitting". Only the tail of the log is shown on failure.
        QVERIFY2(log.contains(QStringLiteral("%1 received: quitting").arg(QLatin1String(
                     signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP"))),
                 qPrintable(log.right(1500)));
        QVERIFY2(log.contains(QLatin1String("shutting down threads")), qPrintable(log.right(1500)));
        // A normal exit with code 0 shows the signal was handled and the program ended itself,
        // rather than being ended by the signal.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The same start beside peers that answer and beside peers that own
    // the names but never answer: the window and the first frame on the
    // snapshot socket come no later than 10 s after they came with the
    // answering peers (first row).
    void startBesidePeers_data()
    {
        QTest::addColumn<QStringList>("peerArgs");
        const QStringList both{QStringLiteral("--own"), QStringLiteral("valvekeep"), QStringLiteral("--own"),
                               QStringLiteral("reelcast")};
        QTest::newRow("answering") << both;
        // Both rows with --mute are measured against the answering row, so that row must come
        // first.
        QTest::newRow("never answering") << both + QStringList{QStringLiteral("--mute")};
        QTest::newRow("manager never answering")
            << QStringList{QStringLiteral("--own"), QStringLiteral("valvekeep"), QStringLiteral("--mute")};
    }
    void startBesidePeers()
    {
        QFETCH(QStringList, peerArgs);
        TestRoot root;
        QVERIFY(root.isValid());
        PeerProcess peer;
        QVERIFY(peer.start(peerArgs));

        const bool answering = !peerArgs.contains(QLatin1String("--mute"));
        // A muted row has nothing to compare against if the answering row did not pass first, for
        // example when the row runs alone.
        if (!answering && m_answeringStartMs < 0)
            QSKIP("needs the answering row first");
        // The answering row gets a fixed 60 s limit. A muted row gets the answering time plus 10
        // s; an answering time of 7000 ms, for example, gives a limit of 17000 ms.
        const qint64 boundMs = answering ? 60000 : m_answeringStartMs + 10000;

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        // The clock starts before the process does, so both times include the program's own
        // start-up.
        clock.start();
        program.start(wrenchdeck(), QStringList());
        QVERIFY(program.waitForStarted());

        QLocalSocket client;
        qint64 windowMs = -1, frameMs = -1;
        // The poll's result is ignored here. The QVERIFY2 checks after endProgram report which of
        // the two events never arrived.
        QTest::qWaitFor(
            [&] {
                if (windowMs < 0 && !findWindow().isEmpty())
                    windowMs = clock.elapsed();
                // The connection is retried on every poll while unconnected, since the socket may
                // not exist yet early in start-up.
                if (client.state() == QLocalSocket::UnconnectedState)
                    client.connectToServer(root.file(QStringLiteral("/dev/shm/snapshot")));
                // peek leaves the bytes in place. The first frame counts as seen once a NUL
                // appears in the first 64 bytes available.
                if (frameMs < 0 && client.bytesAvailable() > 0 && client.peek(64).contains('\0'))
                    frameMs = clock.elapsed();
                return windowMs >= 0 && frameMs >= 0;
            },
            int(boundMs));
        // The program is ended before any check, so a failing row leaves no process behind, and
        // the log is complete when it is read.
        endProgram(program);
        const QString log = QString::fromLocal8Bit(program.readAll()).right(1500);
        QVERIFY2(windowMs >= 0, qPrintable(QStringLiteral("no window within %1 ms; log ends:\n%2").arg(boundMs).arg(log)));
        QVERIFY2(frameMs >= 0,
                 qPrintable(QStringLiteral("no snapshot frame within %1 ms; log ends:\n%2").arg(boundMs).arg(log)));
        qInfo("window after %lld ms, first snapshot frame after %lld ms", windowMs, frameMs);
        // The later of the two times is stored as the answering start time that the muted rows
        // build their limit on.
        if (answering)
            m_answeringStartMs = qMax(windowMs, frameMs);
    }

private:
    // A value of -1 means no answering row has passed yet.
    qint64 m_answeringStartMs = -1;
};

int main(int argc, char** argv)
{
    // This is called with the raw arguments before the application object is created. The cipher
    // driver is registered before any store connection is opened.
    PrivateBus::ensure(argc, argv);
    QSqlCipher::registerDriver();
    QCoreApplication app(argc, argv);
    TestWrenchdeckStart t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_wrenchdeckstart.moc"
