// The process launcher against real scripts in a private scripts folder and
// programs found on PATH; failures to start leave rows in the real short
// message log of a private encrypted database.
#include "fakebin.h"
#include "runningprocess.h"
#include "scriptlauncher.h"
#include "systemmessage.h"
#include "tabledictionary.h"
#include "tablemessages.h"
#include "qsqlcipherdriver.h"
#include "testroot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

QStringList g_log;
QtMessageHandler g_previous = nullptr;
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    g_log << msg;
    g_previous(type, context, msg);
}

// The rows [type, msg] of the short message log, oldest first.
QVariantList messageRows()
{
    return DatabaseBase::genericGetMapList(QStringLiteral("SELECT type, msg FROM systemMessages ORDER BY id")).toList();
}

} // namespace

class TestScriptLauncher : public QObject
{
    Q_OBJECT

private:
    void writeScript(const QString& path, const QByteArray& body)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString scripts() const { return ScriptLauncher::scriptsFolder(); }

    TestRoot* m_root = nullptr;
    TableDictionary* m_dictionary = nullptr;
    FakeBin* m_bin = nullptr;

private slots:
    void initTestCase()
    {
        QSqlCipher::registerDriver();
        QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
        m_root = new TestRoot;
        QVERIFY(m_root->isValid());
        m_dictionary = new TableDictionary;
        QVERIFY(TableDictionary::initializeTable());
        QVERIFY(TableMessages::initializeTable());
        m_bin = new FakeBin;
        g_previous = qInstallMessageHandler(captureLog);

        // Prints each argument on a line of its own, then exits with $EXIT.
        writeScript(scripts() + "args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done\nexit ${EXIT:-0}\n");
        // Exits with the code given as its first argument.
        writeScript(m_bin->dir() + "/exit-with", "echo ran\nexit \"$1\"\n");
    }
    void init()
    {
        TableMessages::clearSystemMessages();
        SystemMessage::Status::_messages.clear();
        g_log.clear();
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        delete m_bin;
        delete m_dictionary;
        delete m_root;
    }

    // Outside text travels as separate arguments: no shell sees it.
    void argumentsArriveUnchanged()
    {
        const QStringList args = {"two words", "it's \"quoted\"", "a;touch /tmp/x", "$(id)", "`id`", "*"};
        ScriptLauncher launcher;
        QCOMPARE(launcher.launchScript("args.sh", args), args.join('\n'));
        QCOMPARE(launcher.launchProgram("args.sh", args), args.join('\n'));
        // runScript and systemCommand take the name as given (PATH or a path).
        QVERIFY(launcher.systemCommand(scripts() + "args.sh", args));
    }

    // launchScript and launchProgram take a relative name from the scripts
    // folder and run an absolute one unchanged.
    void namesResolve()
    {
        ScriptLauncher launcher;
        writeScript(scripts() + "where.sh", "echo scripts-folder\n");
        QTemporaryDir other;
        writeScript(other.path() + "/where.sh", "echo absolute\n");
        QCOMPARE(launcher.launchScript("where.sh"), QString("scripts-folder"));
        QCOMPARE(launcher.launchProgram("where.sh"), QString("scripts-folder"));
        QCOMPARE(launcher.launchScript(other.path() + "/where.sh"), QString("absolute"));
        QCOMPARE(launcher.launchProgram(other.path() + "/where.sh"), QString("absolute"));
    }

    void outputIsTrimmed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one word") << QByteArray("echo ready\n") << "ready";
        QTest::newRow("nothing") << QByteArray("true\n") << "";
        QTest::newRow("zero byte") << QByteArray("printf 'before\\n\\000after\\n'\n") << "before";
        QTest::newRow("utf-8") << QByteArray("echo 'Zurück'\n") << "Zurück";
        QTest::newRow("stderr dropped") << QByteArray("echo out; echo err >&2\n") << "out";
    }
    void outputIsTrimmed()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        writeScript(scripts() + "out.sh", body);
        ScriptLauncher launcher;
        QCOMPARE(launcher.launchScript("out.sh"), expected);
    }

    // Exit codes never turn a started program into a failure, except code 1
    // for runScript; no short-log row is written for a program that started.
    void exitCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
    }
    void exitCodes()
    {
        QFETCH(int, code);
        ScriptLauncher launcher;
        const QString n = QString::number(code);
        QCOMPARE(launcher.launchScript(m_bin->dir() + "/exit-with", {n}), QString("ran"));
        QCOMPARE(launcher.launchProgram(m_bin->dir() + "/exit-with", {n}), QString("ran"));
        QVERIFY(launcher.systemCommand("exit-with", {n}));
        QCOMPARE(launcher.executeSystemCommand("exit-with " + n) == 0, code == 0);
        QCOMPARE(messageRows().size(), 0);
    }

    // A missing script: the Part's texts and one short-log row per minute.
    void missingPrograms()
    {
        ScriptLauncher launcher;
        const QString missing = scripts() + "no-such-script.sh";
        QCOMPARE(launcher.launchScript("no-such-script.sh"), QString("there was an error starting script."));
        QCOMPARE(launcher.launchScript("no-such-script.sh"), QString("there was an error starting script."));
        QVERIFY(!launcher.systemCommand("no-such-program-tw", {}));

        // launchProgram of a program that cannot start ends with empty text.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(launcher.launchProgram("no-such-script.sh"), QString());
        QVERIFY(clock.elapsed() < 10000);

        const QVariantList rows = messageRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toList(), (QVariantList{"Error", "Script Failed [" + missing + "]"}));
        QCOMPARE(rows[1].toList(), (QVariantList{"Error", "System Command Failed [no-such-program-tw]"}));
    }

    // runCommand tells how the program ended; systemCommand stays true for
    // every program that started and ended within the limit.
    void commandOutcome_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("exit 0") << "exit-with" << QStringList{"0"} << "exited" << 0 << true;
        QTest::newRow("exit 1") << "exit-with" << QStringList{"1"} << "exited" << 1 << false;
        QTest::newRow("cp fails") << "/bin/cp" << QStringList{"/nonexistent/tw-a", "/nonexistent/tw-b"} << "exited" << 1 << false;
        QTest::newRow("killed") << "/bin/sh" << QStringList{"-c", "kill -TERM $$"} << "signalled" << 15 << false;
        QTest::newRow("missing") << "no-such-program-tw" << QStringList{} << "notStarted" << 0 << false;
        QTest::newRow("too long") << "sleep" << QStringList{"20"} << "timedOut" << 0 << false;
    }
    void commandOutcome()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QFETCH(QString, ending);
        QFETCH(int, code);
        QFETCH(bool, succeeded);
        ScriptLauncher launcher;
        launcher.setTimeLimitMs(1500);
        const QVariantMap outcome = launcher.commandOutcome(command, args);
        QCOMPARE(outcome.value("ending").toString(), ending);
        QCOMPARE(outcome.value("code").toInt(), code);
        QCOMPARE(outcome.value("succeeded").toBool(), succeeded);
        const CommandOutcome direct = launcher.runCommand(command, args);
        QCOMPARE(direct.succeeded(), succeeded);
        QCOMPARE(launcher.systemCommand(command, args), ending == "exited" || ending == "signalled");

        // Started without waiting: the number comes back at once, while
        // the program runs, and commandEnded brings the same outcome once.
        QSignalSpy ended(&launcher, &ScriptLauncher::commandEnded);
        const int id = launcher.startCommand(command, args);
        QVERIFY(id > 0);
        QCOMPARE(ended.count(), 0);
        QVERIFY(ended.wait(20000));
        QTest::qWait(50);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toInt(), id);
        QCOMPARE(ended.first().at(1).toMap(), outcome);
    }

    // A program that hangs in a program it started: at the bound both are
    // killed; executeSystemCommand's shell line has the same bound.
    void startCommandKillsTheGroup()
    {
        ScriptLauncher launcher;
        launcher.setTimeLimitMs(300);
        QSignalSpy ended(&launcher, &ScriptLauncher::commandEnded);
        launcher.startCommand("/bin/sh", {"-c", "sleep 3612; exit 0"});
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.first().at(1).toMap().value("ending").toString(), QStringLiteral("timedOut"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(launcher.executeSystemCommand("sleep 3612; exit 0") != 0);
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(QTest::qWaitFor([] { return !processRunning(QByteArray("sleep\0" "3612\0", 11)); }, 5000));
    }

    // programOutcome: launchProgram's output with the way the program ended.
    void programOutcome_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("output");
        QTest::newRow("exit 0") << "args.sh" << QStringList{"a b", "-x"} << "exited" << 0 << "a b\n-x";
        QTest::newRow("exit 3") << m_bin->dir() + "/exit-with" << QStringList{"3"} << "exited" << 3 << "ran";
        QTest::newRow("killed") << "/bin/sh" << QStringList{"-c", "echo half; kill -KILL $$"} << "signalled" << 9 << "half";
        QTest::newRow("missing") << "/nonexistent/tw-installer" << QStringList{} << "notStarted" << 0 << "";
    }
    void programOutcome()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QFETCH(QString, ending);
        QFETCH(int, code);
        QFETCH(QString, output);
        ScriptLauncher launcher;
        const QVariantMap outcome = launcher.programOutcome(command, args);
        QCOMPARE(outcome.value("ending").toString(), ending);
        QCOMPARE(outcome.value("code").toInt(), code);
        QCOMPARE(outcome.value("succeeded").toBool(), ending == "exited" && code == 0);
        QCOMPARE(outcome.value("output").toString(), output);
    }

    // A program that does not finish within the limit fails systemCommand
    // and is killed.
    void systemCommandLimit()
    {
        ScriptLauncher launcher;
        QCOMPARE(launcher.timeLimitMs(), 30000);
        launcher.setTimeLimitMs(300);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!launcher.systemCommand("sleep", {"20"}));
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(messageRows().size(), 0);
    }

    // Every line is reported in order, also when all arrive in one write.
    void runScriptProgress_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("final");
        QTest::addColumn<QString>("result");
        QTest::newRow("exit 0") << 0 << "Success..." << "0";
        QTest::newRow("exit 1") << 1 << "Error..." << "1";
        QTest::newRow("exit 2") << 2 << "Success..." << "0";
    }
    void runScriptProgress()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, final);
        QFETCH(QString, result);
        const int lines = exitCode == 0 ? 12 : 2;
        QByteArray body = "printf '";
        for (int i = 1; i <= lines; ++i)
            body += "line " + QByteArray::number(i) + "\\n";
        body += "'\nexit " + QByteArray::number(exitCode) + "\n";
        writeScript(scripts() + "progress.sh", body);

        ScriptLauncher launcher;
        QSignalSpy spy(&launcher, &ScriptLauncher::loadCompleted);
        QCOMPARE(launcher.runScript(scripts() + "progress.sh", {}), result);
        QCOMPARE(spy.size(), lines + 1);
        for (int i = 0; i < lines; ++i) {
            QCOMPARE(spy[i][0].toInt(), qMin(15 + 10 * i, 100));
            QCOMPARE(spy[i][1].toString(), QString("line %1\n").arg(i + 1));
        }
        QCOMPARE(spy[lines][0].toInt(), 100);
        QCOMPARE(spy[lines][1].toString(), final);
    }

    // A program a page waits for with a limit is stopped when it still runs
    // at the limit: programOutcome tells "timedOut", runScript counts it as
    // failed, launchScript and launchProgram give what it wrote until then.
    // Events flow while it runs. The program is gone afterwards, and so is
    // a program it started and waits for (an installer's own installer).
    void waitLimit_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("hang");
        for (const char* call : {"programOutcome", "runScript", "launchScript", "launchProgram"}) {
            QTest::addRow("%s, itself", call) << call << QByteArray("exec sleep");
            QTest::addRow("%s, its child", call) << call << QByteArray("sleep");
        }
    }
    void waitLimit()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, hang);
        // A wait of its own length, to be told from any other program.
        const QByteArray marker = "3607";
        writeScript(scripts() + "hung.sh", "echo started\n" + hang + " " + marker + "\necho done\n");
        const auto hungRuns = [&] {
            for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
                if (entry.toInt() > 0 && cmdline.open(QIODevice::ReadOnly)
                    && cmdline.readAll() == QByteArray("sleep\0", 6) + marker + QByteArray(1, '\0'))
                    return true;
            }
            return false;
        };
        QVERIFY(!hungRuns());
        ScriptLauncher launcher;
        int ticks = 0;
        QTimer beat;
        beat.setInterval(20);
        connect(&beat, &QTimer::timeout, [&] { ++ticks; });
        beat.start();
        if (call == "runScript") {
            QSignalSpy spy(&launcher, &ScriptLauncher::loadCompleted);
            QCOMPARE(launcher.runScript(scripts() + "hung.sh", {}, 300), QString("1"));
            QCOMPARE(spy.last()[1].toString(), QString("Error..."));
        } else if (call == "programOutcome") {
            const QVariantMap outcome = launcher.programOutcome("hung.sh", {}, 300);
            QCOMPARE(outcome.value("ending").toString(), QString("timedOut"));
            QVERIFY(!outcome.value("succeeded").toBool());
        } else if (call == "launchScript") {
            QCOMPARE(launcher.launchScript("hung.sh", {}, 300), QString("started"));
        } else {
            QCOMPARE(launcher.launchProgram("hung.sh", {}, 300), QString("started"));
        }
        QVERIFY2(ticks > 0, "events flowed while the program ran");
        // A child is gone once the kill has reached it.
        QVERIFY2(QTest::qWaitFor([&] { return !hungRuns(); }, 5000), "the program is stopped");
    }

    // Given no bound, launchScript and launchProgram stop a program at the
    // launcher's time limit.
    void defaultBound()
    {
        writeScript(scripts() + "slow.sh", "echo early\nexec sleep 3608\n");
        ScriptLauncher launcher;
        launcher.setTimeLimitMs(300);
        QCOMPARE(launcher.launchScript("slow.sh"), QString("early"));
        QCOMPARE(launcher.launchProgram("slow.sh"), QString("early"));
    }

    void runScriptMissing()
    {
        ScriptLauncher launcher;
        QSignalSpy spy(&launcher, &ScriptLauncher::loadCompleted);
        QCOMPARE(launcher.runScript("no-such-program-tw", {}), QString("1"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][1].toString(), QString("Error..."));
        QCOMPARE(messageRows().size(), 1);
        QCOMPARE(messageRows()[0].toList()[1].toString(), QString("Script Failed [no-such-program-tw]"));
    }

    // The starter script gets the command with the working directory in
    // front, and the command runs on after the call.
    void detachedProcess()
    {
        QTemporaryDir work;
        const QString record = work.path() + "/record";
        writeScript(work.path() + "/tool", "printf '%s|' \"$0\" \"$@\" > \"" + record.toUtf8() + ".tmp\"\nmv \""
                                               + record.toUtf8() + ".tmp\" \"" + record.toUtf8() + "\"\n");
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(work.path());
        ScriptLauncher launcher;
        launcher.launchDetachedProcess("tool", {"x", "two words"});
        QDir::setCurrent(oldCwd);
        QTRY_VERIFY(QFile::exists(record));
        QFile f(record);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), work.path() + "/tool|x|two words|");
    }

    // Arguments marked secret never reach the log.
    void secretArgumentsNotLogged()
    {
        writeScript(scripts() + "join.sh", "echo \"joined $1\"\n");
        ScriptLauncher launcher;
        QCOMPARE(launcher.launchScript("join.sh", {"HomeNet", "pa55 word"}, QList<int>{1}), QString("joined HomeNet"));
        const QString log = g_log.join('\n');
        QVERIFY(log.contains("HomeNet"));
        QVERIFY(!log.contains("pa55"));
    }
};

QTEST_GUILESS_MAIN(TestScriptLauncher)
#include "tst_scriptlauncher.moc"
