// The service program started for real under Xvfb on a private bus: its
// window, its start-up log line, and quitApp over the bus.
#include "privatebus.h"
#include "testroot.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString wrenchdeck()
{
    return TestRoot::buildDir() + QStringLiteral("/Wrenchdeck/Wrenchdeck");
}

// The program's top-level window as xwininfo shows it: "id geometry".
QString findWindow()
{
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
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    QStringList fields = text.mid(eq + 1).split(QLatin1Char(','));
    for (QString& f : fields)
        f = f.trimmed();
    return fields;
}

} // namespace

class TestWrenchdeckStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (scripts/test runs under Xvfb)");
    }

    void window_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("frameless");
        QTest::newRow("no argument") << QStringList() << true;
        QTest::newRow("any argument") << QStringList{QStringLiteral("window")} << false;
    }
    void window()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, frameless);
        TestRoot root;
        QVERIFY(root.isValid());

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(wrenchdeck(), args);
        QVERIFY(program.waitForStarted());

        QString window;
        QVERIFY(QTest::qWaitFor([&] { return !(window = findWindow()).isEmpty(); }, 20000));
        const QString id = window.section(QLatin1Char(' '), 0, 0);
        QVERIFY2(window.endsWith(QLatin1String("+0+0")), qPrintable(window));
        const QStringList hints = motifHints(id);
        QVERIFY2(hints.size() >= 3, qPrintable(hints.join(',')));
        QCOMPARE(hints.at(2) == QLatin1String("0x0"), frameless);

        // quitApp from the same user ends the program with exit code 0.
        QDBusInterface wd(QStringLiteral("org.tidewell.wrenchdeck"), QStringLiteral("/"),
                          QStringLiteral("org.tidewell.wrenchdeck"));
        QVERIFY(QTest::qWaitFor([&] { return wd.isValid(); }, 5000));
        wd.call(QStringLiteral("quitApp"));
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString log = QString::fromLocal8Bit(program.readAll());
        QVERIFY2(log.contains(QLatin1String("Wrenchdeck v1.03.00, type: ")), qPrintable(log.left(2000)));
    }
};

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QCoreApplication app(argc, argv);
    TestWrenchdeckStart t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_wrenchdeckstart.moc"
