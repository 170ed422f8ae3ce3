#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>

// A program started in a process group of its own, so that stopping it at a
// limit also stops what it started (an installer's own installer, a script's
// hung tool, the command sudo runs).
class GroupProcess : public QProcess
{
public:
    using QProcess::QProcess;
    // A program still running when its object goes is stopped with its group.
    ~GroupProcess() override { stop(); }
    // Kills the program and its group if it still runs, and waits for it.
    void stop();

protected:
    void setupChildProcess() override;
};

// How a program that ScriptLauncher::runCommand started came to an end.
struct CommandOutcome
{
    enum Ending {
        NotStarted, // could not be started within the time limit
        TimedOut,   // still running at the time limit; it was killed
        Exited,     // ended by itself; `code` is its exit status
        Signalled,  // killed by a signal; `code` is the signal's number
    };
    Ending ending = NotStarted;
    int code = 0;

    // Started, ended within the limit and exited with status 0.
    bool succeeded() const { return ending == Exited && code == 0; }
    // For pages: {"ending": "notStarted" | "timedOut" | "exited" |
    // "signalled", "code": int, "succeeded": bool}.
    QVariantMap toVariantMap() const;
};

// One run of a program that nobody waits for: start() returns at once, and
// ended() comes once, always from the event loop, when the program ended by itself, could not be
// started, or still ran at the bound and was killed with its group.
class CommandRun : public QObject
{
    Q_OBJECT
public:
    CommandRun(const QString& program, const QStringList& args, int limitMs, QObject* parent = nullptr);
    ~CommandRun() override;

    void start();
    bool isRunning() const { return m_running; }
    const QString& program() const { return m_program; }
    const QStringList& arguments() const { return m_args; }
    CommandOutcome outcome() const { return m_outcome; }
    QByteArray standardOutput() const { return m_output; }
    QByteArray standardError() const { return m_error; }

signals:
    void ended();

private:
    void end(CommandOutcome::Ending ending, int code);

    QString m_program;
    QStringList m_args;
    GroupProcess m_process;
    QTimer m_bound;
    CommandOutcome m_outcome;
    QByteArray m_output;
    QByteArray m_error;
    bool m_running = false;
};

// Runs the scripts and small programs of the installed version for the pages
// and for the program's own classes. Arguments always reach the program as
// separate arguments, never through a shell; only executeSystemCommand runs
// a whole command line through the shell, for fixed commands.
//
// A name without a leading "/" is taken from the scripts folder by
// launchScript and launchProgram, from the working directory by
// launchDetachedProcess, and from the search path (PATH) by systemCommand
// and runScript.
//
// Shared by both UI programs.
class ScriptLauncher : public QObject
{
    Q_OBJECT
public:
    explicit ScriptLauncher(QObject* parent = nullptr);

    // launchScript with the arguments at the `secretArgs` positions left out
    // of the log (shown as "<hidden>"), for pass phrases and keys.
    QString launchScript(const QString& program, const QStringList& argList,
                         const QList<int>& secretArgs, int limitMs = 0);
    // A braced list of positions would be taken for the time limit of the
    // slot below and log the secret: the positions must be a QList<int>.
    QString launchScript(const QString& program, const QStringList& argList,
                         std::initializer_list<int> secretArgs) = delete;

    // How long a start, a finish or an output wait may take (30000 ms); also
    // the bound of launchScript and launchProgram when they are given none.
    int timeLimitMs() const { return m_timeLimitMs; }
    // Test seam: shorter limits so a hanging program fails quickly.
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }

    // Starts the command as startCommand does and waits for its end; timers
    // and painting go on meanwhile, user input waits.
    CommandOutcome runCommand(const QString& command, const QStringList& argList);

    // The scripts folder of the installed version, with a trailing "/".
    static QString scriptsFolder();

public slots:
    // launchScript and launchProgram run the program and give its standard
    // output; events keep flowing while it runs. A program still running
    // after `limitMs` (the time limit when 0 or less) is stopped, and what
    // it wrote until then is the output.
    QString launchScript(const QString& program, const QStringList& argList = QStringList(), int limitMs = 0);
    QString launchProgram(const QString& command, const QStringList& args = QStringList(), int limitMs = 0);
    QString launchProgramWithDelay(const QString& command, const QStringList& arg = QStringList(),
                                   int sec = 2);
    void launchDetachedProcess(const QString& command, const QStringList& argList = QStringList());
    bool systemCommand(const QString& command, const QStringList& argList);
    // Starts the command (found on PATH when relative, arguments passed
    // apart, never through a shell) and returns at once with a number above
    // 0; commandEnded(number, outcome) tells how it ended, as commandOutcome
    // does. One still running after `limitMs` (the time limit when 0 or
    // less) is killed with its group ("timedOut"). A failed start is logged
    // and goes to the short messages.
    int startCommand(const QString& command, const QStringList& argList, int limitMs = 0);
    // systemCommand that tells how the program ended (CommandOutcome as a
    // map), so a caller can tell success from a failed run.
    QVariantMap commandOutcome(const QString& command, const QStringList& argList);
    // launchProgram that also tells how the program ended: CommandOutcome as
    // a map plus "output" (standard output as launchProgram returns it).
    // Events keep flowing while it runs. With `limitMs` above 0 a program
    // still running after so long is killed ("timedOut"); 0 waits without
    // a limit.
    QVariantMap programOutcome(const QString& command, const QStringList& args = QStringList(), int limitMs = 0);
    int executeSystemCommand(const QString& command);
    // With `limitMs` above 0 a script still running after so long is killed
    // and counts as failed; 0 waits without a limit.
    QString runScript(const QString& command, const QStringList& args, int limitMs = 0);
    void sleep(int sec);

signals:
    // runScript's progress: value 15 to 100, status a line of output or the
    // final "Success..." / "Error...".
    void loadCompleted(QVariant value, QVariant status);
    // How the run that startCommand numbered `id` ended (CommandOutcome as a
    // map).
    void commandEnded(int id, QVariantMap outcome);

private:
    static QString inScriptsFolder(const QString& name);
    static QString argsForLog(const QStringList& args, const QList<int>& secretArgs);
    static void logFailure(const QString& text);
    // A run of the command, logged as systemCommand logs it, not started yet.
    CommandRun* launchCommand(const QString& command, const QStringList& argList, int limitMs);
    static void processEvents();
    // Waits, events flowing, while the process starts; false when it could
    // not be started.
    static bool startWithEvents(GroupProcess& process);
    // Waits, events flowing, until the process ends; one still running
    // after `limitMs` (above 0) is stopped, and the answer is true.
    static bool finishWithEvents(GroupProcess& process, int limitMs);

    int m_timeLimitMs = 30000;
    int m_lastCommandId = 0;
};
