/*
 * Runs external programs and scripts for the UI. Blocking calls (launchScript, launchProgram,
 * programOutcome, runScript) start a GroupProcess and handle events themselves while it runs. The
 * event-driven CommandRun reports its outcome through a queued ended() signal, and runCommand
 * waits for that signal in a nested loop. launchDetachedProcess goes through a helper shell
 * script. Each GroupProcess child gets its own process group, so that stop() can kill the whole
 * group. inScriptsFolder places relative names in the scripts folder; launchScript, launchProgram
 * and launchCommand replace a limit of 0 or less with m_timeLimitMs.
 */
#include "scriptlauncher.h"

#include "systemmessage.h"
#include "tidewellpaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

#include <cstring>

#include <signal.h>
#include <unistd.h>

namespace {

QString argsForLogPlain(const QStringList& args)
{
    return QLatin1Char('[') + args.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Output up to its first zero byte, as UTF-8.
QString decodeUpToZero(const QByteArray& bytes)
{
    // qstrnlen stops at the first zero byte or at the end of the array, so output with no zero
    // byte is taken whole.
    const int n = int(qstrnlen(bytes.constData(), uint(bytes.size())));
    return QString::fromUtf8(bytes.constData(), n);
}

} // namespace

// Runs in the child between fork and exec. It makes the child the leader of a new process group
// whose id is its own pid.
void GroupProcess::setupChildProcess()
{
    ::setpgid(0, 0);
}

void GroupProcess::stop()
{
    // With no child running there is nothing to do, so stop() may be called more than once.
    if (state() == QProcess::NotRunning)
        return;
    // A negative pid passed to kill() addresses the whole group, so programs the child started die
    // with it.
    const qint64 pid = processId();
    // The group is the program's own once it has made it (right after fork).
    if (pid > 0 && ::getpgid(pid_t(pid)) == pid_t(pid))
        ::kill(-pid_t(pid), SIGKILL);
    // kill() also ends the child itself when it had not yet made its group, and waitForFinished
    // reaps it.
    kill();
    waitForFinished();
}

CommandRun::CommandRun(const QString& program, const QStringList& args, int limitMs, QObject* parent)
    : QObject(parent)
    , m_program(program)
    , m_args(args)
{
    // Single-shot, so there is one time-out per run; start() starts it.
    m_bound.setSingleShot(true);
    // A command is given its whole limit (a coarse timer may end up to 5 %
    // early).
    m_bound.setTimerType(Qt::PreciseTimer);
    m_bound.setInterval(limitMs);
    // The time-out ends the run as TimedOut with code 0, and end() then kills the process group.
    connect(&m_bound, &QTimer::timeout, this, [this] {
        qDebug().noquote() << m_program << argsForLogPlain(m_args) << "still running after" << m_bound.interval()
                           << "ms, stopped";
        end(CommandOutcome::TimedOut, 0);
    });
    // Only a failed start ends the run here; any other error is left to finished().
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            qDebug().noquote() << m_program << "could not be started:" << m_process.errorString();
            end(CommandOutcome::NotStarted, 0);
        }
    });
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                // On a crash exit QProcess's exit code holds the signal's number.
                end(status == QProcess::CrashExit ? CommandOutcome::Signalled : CommandOutcome::Exited, code);
            });
}

// Blocking the signals keeps finished() and errorOccurred() from reaching end() while the members
// are being destroyed.
CommandRun::~CommandRun()
{
    // The program is stopped with the object; nobody hears of it.
    m_process.blockSignals(true);
}

void CommandRun::start()
{
    // start() while a run is already under way does nothing.
    if (m_running)
        return;
    m_running = true;
    // The bound is started before the process, so a slow start also counts against it.
    m_bound.start();
    m_process.start(m_program, m_args);
}

void CommandRun::end(CommandOutcome::Ending ending, int code)
{
    // Only the first of time-out, failed start or finished ends a run; any later one returns here.
    if (!m_running)
        return;
    m_running = false;
    m_bound.stop();
    m_outcome.ending = ending;
    m_outcome.code = code;
    // A run that finished, or failed to start, has no process left to stop.
    if (ending == CommandOutcome::TimedOut) {
        // stop() waits only for the kill; its finished() comes too late.
        m_process.blockSignals(true);
        m_process.stop();
    }
    // Standard output and standard error are taken from QProcess's buffers here, once, so outcome
    // and output are fixed when ended() is emitted.
    m_output = m_process.readAllStandardOutput();
    m_error = m_process.readAllStandardError();
    // Always from the event loop: a start that fails at once does not end
    // the run before its caller has heard of it.
    QMetaObject::invokeMethod(this, &CommandRun::ended, Qt::QueuedConnection);
}

ScriptLauncher::ScriptLauncher(QObject* parent)
    : QObject(parent)
{
}

QString ScriptLauncher::scriptsFolder()
{
    return TidewellPaths::scriptsDir();
}

QString ScriptLauncher::inScriptsFolder(const QString& name)
{
    // No separator is added between the folder and the name; only a path starting with "/" is kept
    // as given.
    return name.startsWith(QLatin1Char('/')) ? name : scriptsFolder() + name;
}

QString ScriptLauncher::argsForLog(const QStringList& args, const QList<int>& secretArgs)
{
    QStringList shown = args;
    // Indexes out of range are ignored: args [a, b] with secret indexes [1, 5] log as [a,
    // <hidden>].
    for (int i : secretArgs) {
        if (i >= 0 && i < shown.size())
            shown[i] = QStringLiteral("<hidden>");
    }
    return QLatin1Char('[') + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void ScriptLauncher::logFailure(const QString& text)
{
    SystemMessage::Message message;
    message.service = SystemMessage::Message::serviceStringToEnum(QCoreApplication::applicationName());
    message.type = SystemMessage::TypeError;
    message.text = text;
    message.time = QDateTime::currentDateTime();
    // The shared system-message mutex is held for the log call, so it cannot overlap other users
    // of that lock.
    QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
    SystemMessage::Status::log(message);
}

void ScriptLauncher::processEvents()
{
    // Posted events are then delivered as well, including ones posted while processEvents ran.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

QString ScriptLauncher::launchScript(const QString& program, const QStringList& argList, int limitMs)
{
    // With no secret indexes, every argument is logged as given.
    return launchScript(program, argList, QList<int>(), limitMs);
}

QString ScriptLauncher::launchScript(const QString& program, const QStringList& argList,
                                     const QList<int>& secretArgs, int limitMs)
{
    const QString path = inScriptsFolder(program);
    qDebug().noquote() << "launchScript:" << path << argsForLog(argList, secretArgs);

    // A process of this call's own: events flow while it runs, and another
    // page may start a script meanwhile.
    GroupProcess process;
    // Standard error stays on its own channel, so it never mixes into the returned text.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(path, argList, QIODevice::ReadWrite);
    // startWithEvents returns false only for a FailedToStart error; such a start is also recorded
    // as a system message.
    if (!startWithEvents(process)) {
        qDebug().noquote() << "there was an error starting script " << path << process.errorString();
        process.stop();
        logFailure(QStringLiteral("Script Failed [%1]").arg(path));
        return QStringLiteral("there was an error starting script.");
    }

    // Until the program ends or its bound; standard error is left unread.
    const int bound = limitMs > 0 ? limitMs : m_timeLimitMs;
    // True only when the program was stopped at the bound; the output it wrote until then is still
    // returned.
    if (finishWithEvents(process, bound))
        qDebug().noquote() << "launchScript:" << path << "still running after" << bound << "ms, stopped";
    const QByteArray output = process.readAllStandardOutput();

    // Text after the first zero byte is dropped, then chop(1) removes one final character: "ok\n"
    // gives "ok", and empty output stays empty.
    QString text = decodeUpToZero(output);
    text.chop(1);
    qDebug().noquote() << text;
    return text;
}

QString ScriptLauncher::launchProgram(const QString& command, const QStringList& args, int limitMs)
{
    const QString path = inScriptsFolder(command);
    GroupProcess process;
    // QProcess keeps separate channels by default, so only standard output reaches the result.
    process.start(path, args, QIODevice::ReadWrite);
    qDebug().noquote() << "launch program" << "wait for started" << path << argsForLog(args, {});

    if (!startWithEvents(process)) {
        qDebug().noquote() << "launch program" << "failed to start" << path << process.error()
                           << process.errorString();
        // A failed start returns an empty string and, unlike launchScript, records no system
        // message.
        return QString();
    }

    qDebug().noquote() << "launch program" << "wait for finished";
    const int bound = limitMs > 0 ? limitMs : m_timeLimitMs;
    if (finishWithEvents(process, bound))
        qDebug().noquote() << "launch program" << path << "still running after" << bound << "ms, stopped";

    // Here the last byte is dropped before decoding: "ok\n" becomes "ok".
    QByteArray output = process.readAllStandardOutput();
    output.chop(1);
    qDebug().noquote() << "launch program" << "finished" << output;
    qDebug().noquote() << process.error() << process.errorString();
    return decodeUpToZero(output);
}

bool ScriptLauncher::startWithEvents(GroupProcess& process)
{
    // The start is awaited in steps of at most 1 s with events handled between them, so the UI
    // keeps running while the program starts.
    while (process.state() == QProcess::Starting) {
        processEvents();
        process.waitForStarted(1000);
    }
    // Only a failed start counts, so a program that started and has already ended is reported as
    // started.
    return !(process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart);
}

bool ScriptLauncher::finishWithEvents(GroupProcess& process, int limitMs)
{
    QElapsedTimer running;
    running.start();
    // Each pass handles events and then waits at most 10 ms, so the bound is checked about every
    // 10 ms plus the time the events take. A limit of 0 or less waits with no bound.
    while (process.state() != QProcess::NotRunning) {
        processEvents();
        process.waitForFinished(10);
        if (limitMs > 0 && process.state() != QProcess::NotRunning && running.elapsed() >= limitMs) {
            // The bound applies only while the program still runs, so a program that ended during
            // the last wait is not reported as timed out.
            process.stop();
            return true;
        }
    }
    return false;
}

QString ScriptLauncher::launchProgramWithDelay(const QString& command, const QStringList& arg, int sec)
{
    // The delay is spent in 1 ms sleeps with events handled before each; sec 2 gives 2000 passes,
    // and the events' time makes the real wait longer.
    for (int i = 0; i < sec * 1000; ++i) {
        processEvents();
        QThread::msleep(1);
    }
    return launchProgram(command, arg);
}

void ScriptLauncher::launchDetachedProcess(const QString& command, const QStringList& argList)
{
    // Relative names are taken from the current directory here, not from the scripts folder.
    QString path = command;
    if (!path.startsWith(QLatin1Char('/')))
        path = QDir::currentPath() + QLatin1Char('/') + path;
    QStringList list = argList;
    // The helper script gets the program's path as its first argument, followed by the program's
    // own arguments.
    list.prepend(path);
    qDebug().noquote() << "launchDetachedProcess:" << path << argsForLog(list, {});

    GroupProcess process;
    process.start(scriptsFolder() + QStringLiteral("start_detached_process.sh"), list);
    // Each of the three waits has its own m_timeLimitMs bound. A failed start is recorded as a
    // system message; a slow finish is only logged, and the remaining steps still run.
    if (!process.waitForStarted(m_timeLimitMs)) {
        qDebug() << "Failed to execute";
        logFailure(QStringLiteral("System Command Failed [%1]").arg(path));
    }
    if (!process.waitForFinished(m_timeLimitMs))
        qDebug() << "Failed to execute";
    process.waitForReadyRead(m_timeLimitMs);
    // Whatever the helper printed is read and discarded.
    process.readAll();
    process.stop();
}

QVariantMap CommandOutcome::toVariantMap() const
{
    // Indexed by the ending value, so the four names must stay in the order of CommandOutcome's
    // Ending values.
    static const char* const names[] = {"notStarted", "timedOut", "exited", "signalled"};
    return QVariantMap{{QStringLiteral("ending"), QLatin1String(names[ending])},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("succeeded"), succeeded()}};
}

CommandRun* ScriptLauncher::launchCommand(const QString& command, const QStringList& argList, int limitMs)
{
    qDebug().noquote() << "systemCommand:" << command << argsForLog(argList, {});
    // The run is a child of the launcher, and the ended handler calls deleteLater on it, so a
    // caller must not use the pointer once control is back in the event loop.
    auto* run = new CommandRun(command, argList, limitMs > 0 ? limitMs : m_timeLimitMs, this);
    connect(run, &CommandRun::ended, this, [run] {
        // deleteLater only schedules the deletion, so reading the outcome afterwards within this
        // handler is still valid.
        run->deleteLater();
        const CommandOutcome outcome = run->outcome();
        if (outcome.ending == CommandOutcome::NotStarted)
            logFailure(QStringLiteral("System Command Failed [%1]").arg(run->program()));
        if (!outcome.succeeded())
            qDebug().noquote() << "systemCommand:" << run->program() << "ended" << outcome.toVariantMap();
    });
    return run;
}

int ScriptLauncher::startCommand(const QString& command, const QStringList& argList, int limitMs)
{
    // Each call takes a new id by pre-increment; the matching commandEnded signal carries the same
    // id.
    const int id = ++m_lastCommandId;
    CommandRun* run = launchCommand(command, argList, limitMs);
    // Connected after launchCommand's handler, so it runs second, still before the deferred delete
    // takes effect.
    connect(run, &CommandRun::ended, this, [this, run, id] { emit commandEnded(id, run->outcome().toVariantMap()); });
    run->start();
    return id;
}

CommandOutcome ScriptLauncher::runCommand(const QString& command, const QStringList& argList)
{
    CommandRun* run = launchCommand(command, argList, m_timeLimitMs);
    // A nested event loop: timers and other work keep running while the command runs, but
    // ExcludeUserInputEvents holds back user input.
    QEventLoop loop;
    CommandOutcome outcome;
    // The captures by reference stay valid because exec() returns only after this handler has quit
    // the loop.
    connect(run, &CommandRun::ended, &loop, [&] {
        outcome = run->outcome();
        loop.quit();
    });
    run->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

bool ScriptLauncher::systemCommand(const QString& command, const QStringList& argList)
{
    // True once the program started and ended within the limits, whatever
    // its exit status; callers that need the status use runCommand.
    const CommandOutcome outcome = runCommand(command, argList);
    return outcome.ending == CommandOutcome::Exited || outcome.ending == CommandOutcome::Signalled;
}

QVariantMap ScriptLauncher::commandOutcome(const QString& command, const QStringList& argList)
{
    return runCommand(command, argList).toVariantMap();
}

QVariantMap ScriptLauncher::programOutcome(const QString& command, const QStringList& args, int limitMs)
{
    // Unlike launchProgram, a limitMs of 0 or less means no bound here, and the result map also
    // carries the decoded output.
    const QString path = inScriptsFolder(command);
    GroupProcess process;
    process.start(path, args, QIODevice::ReadWrite);
    qDebug().noquote() << "launch program" << path << argsForLog(args, {});
    CommandOutcome outcome;
    QByteArray output;
    if (!startWithEvents(process)) {
        qDebug().noquote() << "launch program" << "failed to start" << path << process.errorString();
        logFailure(QStringLiteral("System Command Failed [%1]").arg(path));
        outcome.ending = CommandOutcome::NotStarted;
    } else {
        const bool timedOut = finishWithEvents(process, limitMs);
        if (timedOut)
            qDebug().noquote() << "launch program" << path << "still running after" << limitMs << "ms, stopped";
        output = process.readAllStandardOutput();
        output.chop(1);
        if (timedOut) {
            outcome.ending = CommandOutcome::TimedOut;
        } else {
            // For a crash the code is left unset, whereas CommandRun stores the signal's number.
            outcome.ending = process.exitStatus() == QProcess::CrashExit ? CommandOutcome::Signalled
                                                                          : CommandOutcome::Exited;
            outcome.code = process.exitCode();
        }
    }
    QVariantMap result = outcome.toVariantMap();
    result.insert(QStringLiteral("output"), decodeUpToZero(output));
    qDebug().noquote() << "launch program" << "ended" << result;
    return result;
}

int ScriptLauncher::executeSystemCommand(const QString& command)
{
    qDebug().noquote() << "executeSystemCommand:" << command;
    // The whole command goes to the shell as one -c argument, so the shell interprets its syntax.
    // Only a normal exit returns its code; a time-out, failed start or crash returns -1.
    const CommandOutcome outcome = runCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return outcome.ending == CommandOutcome::Exited ? outcome.code : -1;
}

QString ScriptLauncher::runScript(const QString& command, const QStringList& args, int limitMs)
{
    GroupProcess process;
    // A 2 s pause, with events flowing, comes before the start.
    sleep(2);
    qDebug().noquote() << "arg::" << argsForLog(args, {});

    process.start(command, args, QIODevice::ReadWrite);
    // Progress starts at 5 and each reported line adds 10, capped at 100, so three lines report
    // 15, 25 and 35.
    int progress = 5;
    QString lastLine;
    bool failed = false;

    // This start wait blocks for up to m_timeLimitMs without handling events.
    if (!process.waitForStarted(m_timeLimitMs)) {
        process.stop();
        logFailure(QStringLiteral("Script Failed [%1]").arg(command));
        qDebug() << "Failed to Execute";
        failed = true;
    } else {
        auto report = [&](const QString& line) {
            progress = qMin(progress + 10, 100);
            lastLine = line;
            emit loadCompleted(progress, line);
            // Each reported line costs a 1 s pause with events, and that time counts toward
            // limitMs.
            sleep(1);
        };
        // Every complete line is reported, also when several arrive at once;
        // events keep flowing while the script runs.
        QElapsedTimer running;
        running.start();
        bool timedOut = false;
        for (;;) {
            // Lines already buffered are reported before the end or the bound is checked.
            while (process.canReadLine())
                report(QString::fromUtf8(process.readLine()));
            if (process.state() == QProcess::NotRunning)
                break;
            if (limitMs > 0 && running.elapsed() >= limitMs) {
                qDebug().noquote() << "runScript:" << command << "still running after" << limitMs << "ms, stopped";
                process.stop();
                timedOut = true;
                break;
            }
            process.waitForReadyRead(10);
            processEvents();
        }
        // Lines still buffered after the end or the stop are reported, then any final text without
        // a line feed.
        while (process.canReadLine())
            report(QString::fromUtf8(process.readLine()));
        const QByteArray rest = process.readAllStandardOutput();
        if (!rest.isEmpty())
            report(QString::fromUtf8(rest));
        // A script killed by a signal did not succeed, whatever its code reads.
        failed = timedOut || process.exitStatus() == QProcess::CrashExit || process.exitCode() == 1;
    }

    // Apart from a time-out or a crash, only exit code 1 counts as failure; any other code returns
    // "0".
    const QString result = failed ? QStringLiteral("1") : QStringLiteral("0");
    emit loadCompleted(100, failed ? QStringLiteral("Error...") : QStringLiteral("Success..."));
    sleep(1);
    qDebug().noquote() << "last " << progress << lastLine;
    return result;
}

void ScriptLauncher::sleep(int sec)
{
    // Works in 10 ms steps with events handled in each, running at least once even for 0; sec 2
    // gives 200 passes. Only the sleeps are counted, so the real time also includes the time the
    // events take.
    int counterMs = 0;
    do {
        QCoreApplication::processEvents();
        counterMs += 10;
        QCoreApplication::sendPostedEvents();
        QThread::msleep(10);
    } while (counterMs / 1000 < sec);
}
