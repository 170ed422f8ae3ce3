// The date-and-time controller on a fixture zone tree, with a recording fake
// "sudo" first on PATH: the real clock and zone are never touched.
#include "fakebin.h"
#include "runningprocess.h"
#include "qmldatetimecontroller.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Creates the parent folders, then an empty file. Only the open result is returned, and that open
// fails if the folders could not be made.
bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

class TestDateTimeController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root{QStringLiteral("/tmp/tw-zones-XXXXXX")};
    // Built in initTestCase. Its dir() holds both the sudo script and the sudo.mode file that the
    // script reads on every call.
    std::unique_ptr<FakeBin> m_bin;

    // The trailing slash matters: zoneDir() + zone forms the link target, and
    // setTimeRunsTheThreeCommands expects exactly that text after "ln -sf".
    QString zoneDir() const { return m_root.path() + QStringLiteral("/usr/share/zoneinfo/"); }
    QString link() const { return m_root.path() + QStringLiteral("/etc/localtime"); }

    // The fake sudo reads this file on every call. An empty mode (see init) truncates the file, so
    // no case matches and the script exits 0.
    void setMode(const QString& mode)
    {
        QFile f(m_bin->dir() + QStringLiteral("/sudo.mode"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(mode.toUtf8());
    }

    // The old link is removed first because QFile::link returns false when the link name already
    // exists.
    void pointLinkAt(const QString& zone)
    {
        QFile::remove(link());
        QVERIFY(QFile::link(zoneDir() + zone, link()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Set before any controller is built, so its zone list and link fall under the temporary
        // tree. setTimeWithoutRoot unsets it to see the board's own paths.
        qputenv("TIDEWELL_ROOT", QFile::encodeName(m_root.path()));
        // Europe and US with names in mixed case, a folder inside Europe,
        // zones outside both and a file at the top.
        for (const char* zone : {"Europe/Berlin", "Europe/london", "Europe/Paris", "Europe/Sub/Inner", "US/Pacific",
                                 "US/central", "US/Eastern", "Asia/Tokyo", "America/New_York", "UTC"})
            QVERIFY(touch(zoneDir() + QLatin1String(zone)));
        // /etc must exist before pointLinkAt can create etc/localtime in it.
        QVERIFY(QDir().mkpath(m_root.path() + QStringLiteral("/etc")));
        pointLinkAt(QStringLiteral("Europe/Berlin"));

        // "hang" execs sleep in place of the shell. "hangchild" leaves sleep 3611 as a child,
        // which setTimeFailures later looks for by that exact command line. Modes matching no
        // case, "nostart" included, exit 0.
        m_bin = std::make_unique<FakeBin>();
        // Like date(1): day 31 of February is an invalid date. sudo.mode
        // asks for a hang or a refusal without the word "invalid".
        m_bin->addScript(QStringLiteral("sudo"), QStringLiteral(
            "if [ \"$1\" = date ]; then case \"$2\" in 0231*) echo \"date: invalid date '$2'\" >&2; exit 1;; esac; fi\n"
            "case \"$(cat '%1/sudo.mode' 2>/dev/null)\" in\n"
            "hang) exec sleep 30;;\n"
            "hangchild) sleep 3611; exit 0;;\n"
            "refuse) echo 'sudo: a password is required' >&2; exit 1;;\n"
            "esac\n"
            "exit 0").arg(m_bin->dir()));
    }

    // Runs before each test: mode cleared, recorded calls dropped, and the execute bit restored
    // because the "cannot start" row removes it.
    void init()
    {
        setMode(QString());
        m_bin->clear(QStringLiteral("sudo"));
        QFile::setPermissions(m_bin->dir() + QStringLiteral("/sudo"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Only Europe and US zones are listed, without the nested Europe/Sub/Inner, sorted regardless
    // of case: london falls between Berlin and Paris.
    void zonesAndSystemZone()
    {
        QMLDateTimeController c;
        QCOMPARE(c.zones(), (QVariantList{"Europe/Berlin", "Europe/london", "Europe/Paris", "US/central",
                                          "US/Eastern", "US/Pacific"}));
        QCOMPARE(c.systemZone(), QStringLiteral("Europe/Berlin"));

        // A zone outside the list is still reported as the system's.
        pointLinkAt(QStringLiteral("Asia/Tokyo"));
        QMLDateTimeController outside;
        QCOMPARE(outside.systemZone(), QStringLiteral("Asia/Tokyo"));
        // Later tests expect the link on Europe/Berlin again.
        pointLinkAt(QStringLiteral("Europe/Berlin"));
    }

    // setTime returns at once; timeSet tells the outcome.
    static bool waitForOutcome(QMLDateTimeController& c, bool* succeeded)
    {
        // The spy exists before waiting so the signal is not missed. The wait fails on a timeout,
        // on more than one outcome, or if busy() is still true after the signal.
        QSignalSpy done(&c, &QMLDateTimeController::timeSet);
        if (!done.wait(20000) || done.count() != 1 || c.busy())
            return false;
        *succeeded = done.first().first().toBool();
        return true;
    }

    // Expected order: remove link, relink, then date. 5 March 2024 14:07 becomes MMDDhhmmYYYY.ss =
    // "030514072024.00".
    void setTimeRunsTheThreeCommands()
    {
        QMLDateTimeController c;
        QSignalSpy updated(&c, &QMLDateTimeController::datetimeUpdated);
        QVERIFY(c.setTime("2024", "03", "05", "14", "07", "Europe/Berlin"));
        QVERIFY(c.busy());
        // One setting at a time.
        QVERIFY(!c.setTime("2025", "03", "05", "14", "07", "Europe/Berlin"));
        bool ok = false;
        QVERIFY(waitForOutcome(c, &ok));
        QVERIFY(ok);
        QCOMPARE(m_bin->calls(QStringLiteral("sudo")),
                 (QStringList{"rm " + link(), "ln -sf " + zoneDir() + "Europe/Berlin " + link(),
                              "date 030514072024.00"}));
        // datetimeUpdated fires exactly once per finished setting.
        QCOMPARE(updated.count(), 1);
    }

    void setTimeWithoutRoot()
    {
        // Unset, the paths are the board's own; the fake only records.
        const QByteArray root = qgetenv("TIDEWELL_ROOT");
        // Unset only around construction and setTime. It is restored before any QVERIFY, because a
        // failing check returns at once and would otherwise leave it unset for later tests.
        qunsetenv("TIDEWELL_ROOT");
        QMLDateTimeController c;
        const bool started = c.setTime("2024", "03", "05", "14", "07", "Europe/Berlin");
        qputenv("TIDEWELL_ROOT", root);
        QVERIFY(started);
        bool ok = false;
        QVERIFY(waitForOutcome(c, &ok));
        QVERIFY(ok);
        QCOMPARE(m_bin->calls(QStringLiteral("sudo")),
                 (QStringList{"rm /etc/localtime", "ln -sf /usr/share/zoneinfo/Europe/Berlin /etc/localtime",
                              "date 030514072024.00"}));
    }

    // The "refuse" and "hang" rows make every sudo call fail or stall, yet three calls are
    // expected, so a failing rm or ln does not stop the date command. "cannot start" expects none.
    void setTimeFailures_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("day");
        QTest::addColumn<int>("expectedCalls");
        // 2024-02-31 14:07 gives "0231140720 24.00"-style text "023114072024.00", whose 0231
        // prefix the fake rejects as invalid.
        QTest::newRow("31 February") << "" << "31" << 3;
        QTest::newRow("refused without 'invalid'") << "refuse" << "05" << 3;
        QTest::newRow("hangs") << "hang" << "05" << 3;
        QTest::newRow("hangs in a program it started") << "hangchild" << "05" << 3;
        QTest::newRow("cannot start") << "nostart" << "05" << 0;
    }

    void setTimeFailures()
    {
        QFETCH(QString, mode);
        QFETCH(QString, day);
        QFETCH(int, expectedCalls);
        setMode(mode);
        if (mode == QLatin1String("nostart"))
            QFile::setPermissions(m_bin->dir() + QStringLiteral("/sudo"), QFile::ReadOwner | QFile::WriteOwner);
        QMLDateTimeController c;
        if (mode.startsWith(QLatin1String("hang")))
            c.setCommandLimitMs(300);
        QSignalSpy updated(&c, &QMLDateTimeController::datetimeUpdated);
        QVERIFY(c.setTime("2024", "02", day, "14", "07", "US/Eastern"));
        bool ok = true;
        QVERIFY(waitForOutcome(c, &ok));
        QVERIFY(!ok);
        QCOMPARE(m_bin->calls(QStringLiteral("sudo")).size(), expectedCalls);
        if (expectedCalls == 3)
            QCOMPARE(m_bin->calls(QStringLiteral("sudo")).last(), "date 02" + day + "14072024.00");
        // Even a failed setting emits datetimeUpdated once.
        QCOMPARE(updated.count(), 1);
        // Nothing a stopped command started runs on.
        QVERIFY(QTest::qWaitFor([] { return !processRunning(QByteArray("sleep\0" "3611\0", 11)); }, 5000));
    }
};

int main(int argc, char** argv)
{
    // An item type needs a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestDateTimeController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmldatetimecontroller.moc"
