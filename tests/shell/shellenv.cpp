/*
 * Supports the shell tests with a recorded Qt log, fake programs and database switches. Every Qt
 * message goes into a shared, mutex-guarded list. Warnings from QML or page code are also counted
 * and reported as failures. layFakes puts scripts on PATH and into the scripts directory, and each
 * script appends its arguments to a per-name .calls file in the records directory, which calls
 * reads back. refuseWrites adds triggers that abort dictionary writes, and allowWrites drops them
 * again. installMessageHandler, or clearLog, must run before messages are recorded.
 */
#include "shellenv.h"

#include "databasebase.h"
#include "shellobjects.h"
#include "tablemessages.h"
#include "tidewellpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickWindow>

#include <cstdio>

namespace {
// Guards g_log, which the handler may append to from any thread while a test reads it.
QMutex g_logLock;
QStringList g_log;
int g_warnings = 0;
// The handler that was active before recordMessage. When it is set, each message is passed on to
// it so normal output still appears.
QtMessageHandler g_previous = nullptr;

const char* typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    // Reached only for a value outside the five listed types.
    return "?";
}

// A warning of the QML engine or of page code (console.warn and
// console.error included). The program's own C++ warnings, such as a refused
// database write that a test provokes, are recorded but do not count.
bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Debug and info messages never count, whatever their category or text.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    // The category pointer may be null, so it is read as an empty string before comparing.
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    return category == QLatin1String("qml") || category == QLatin1String("js")
           || text.contains(QLatin1String("qrc:/")) || text.contains(QLatin1String("file:///"))
           || text.startsWith(QLatin1String("QML "));
}

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker lock(&g_logLock);
        // Each line is stored as the type name, a colon, then the text, for example "warning:
        // something". logContains searches these lines.
        g_log.append(QLatin1String(typeName(type)) + QStringLiteral(": ") + text);
    }
    // The line is stored first, so a counted warning is always in the log as well.
    if (isQmlWarning(type, context, text))
        ShellEnv::countWarning(text);
    if (g_previous)
        g_previous(type, context, text);
}
} // namespace

bool ShellEnv::layBrandImages()
{
    return ShellObjects::layBrandImages();
}

void ShellEnv::installMessageHandler()
{
    // qInstallMessageHandler returns the handler it replaces. When clearLog installs again, that
    // is recordMessage itself, and keeping it as g_previous would make recordMessage call itself
    // without end.
    const QtMessageHandler current = qInstallMessageHandler(recordMessage);
    if (current != recordMessage)
        g_previous = current;
}

void ShellEnv::countWarning(const QString& text)
{
    ++g_warnings;
    // Printed in the QtTest "FAIL!  :" form so it stands out in the run output. warningCount
    // reports the running total.
    fprintf(stderr, "FAIL!  : QML warning during the shell tests: %s\n", qPrintable(text));
}

int ShellEnv::warningCount()
{
    return g_warnings;
}

// m_bin holds the fakes added to PATH. m_records holds the .calls files that every fake appends
// to.
ShellEnv::ShellEnv(QObject* parent)
    : QObject(parent),
      m_bin(QStringLiteral("/tmp/tw-shellbin-XXXXXX")),
      m_records(QStringLiteral("/tmp/tw-shellrec-XXXXXX"))
{
}

QString ShellEnv::root() const
{
    return TidewellPaths::root();
}

bool ShellEnv::writeFake(const QString& path, const QString& name, const QString& output)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // "$*" joins all the arguments into one line. Running the fake sudo with "reboot -f" adds the
    // line "reboot -f" to sudo.calls.
    QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1/%2.calls'\n")
                         .arg(m_records.path(), name);
    if (!output.isEmpty())
        script += QStringLiteral("printf '%s\\n' '%1'\n").arg(output);
    script += QStringLiteral("exit 0\n");
    f.write(script.toUtf8());
    f.close();
    // The owner execute bit lets the shell run the script.
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool ShellEnv::layFakes()
{
    if (!m_bin.isValid() || !m_records.isValid())
        return false;
    // The fakes' directory is put first, so xset, sudo and python resolve to the fakes before any
    // real program later on PATH.
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
    bool ok = true;
    // writeFake comes before "&& ok", so every fake is still written after a failure, and ok
    // remembers any failure.
    for (const char* name : {"xset", "sudo", "python"})
        ok = writeFake(m_bin.path() + QLatin1Char('/') + QLatin1String(name), QLatin1String(name), QString()) && ok;

    // Each name is appended directly to this path, so it must end with a separator.
    const QString scripts = TidewellPaths::scriptsDir();
    struct Script
    {
        const char* name;
        const char* output;
    };
    // The second field is what the fake prints after recording its call. An empty string prints
    // nothing.
    const Script fakes[] = {
        {"start_detached_process.sh", ""},
        {"reboot", ""},
        {"shutdown", ""},
        {"restart", ""},
        {"tapcalquenwick", ""},
        {"start_zyconfig", ""},
        {"sensors-core.sh", "41.0|42.5|40.5|43.0"},
        {"sensors-virtual-device.sh", "38.0|39.5"},
        {"ssdCheck.sh", "SSD health 98%"},
        {"queryIoTID.sh", "DMS-KEY-1234"},
        {"generateAndInstallIoTProfile.py", ""},
    };
    for (const Script& s : fakes)
        ok = writeFake(scripts + QLatin1String(s.name), QLatin1String(s.name), QLatin1String(s.output)) && ok;

    // QFile does not create parent directories, so the directory is made before the update tool is
    // written. That fake records under the name quenco.
    QDir().mkpath(TidewellPaths::path(QStringLiteral("/usr/local/bin")));
    ok = writeFake(TidewellPaths::updateTool(), QStringLiteral("quenco"),
                   QStringLiteral("Mem: 1024 MB total, 512 MB free")) && ok;
    return ok;
}

QStringList ShellEnv::calls(const QString& name) const
{
    QFile f(m_records.path() + QLatin1Char('/') + name + QStringLiteral(".calls"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // One line per call, in the order the calls happened. A missing file means the fake never ran
    // since the last clearCalls.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The newline after the last call would leave an empty final entry.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void ShellEnv::clearCalls()
{
    QDir dir(m_records.path());
    // Only .calls files are removed, and the next call to a fake starts a new file.
    for (const QString& f : dir.entryList({QStringLiteral("*.calls")}, QDir::Files))
        dir.remove(f);
}

QStringList ShellEnv::log() const
{
    QMutexLocker lock(&g_logLock);
    // A copy is returned, taken under the lock.
    return g_log;
}

bool ShellEnv::logContains(const QString& text) const
{
    QMutexLocker lock(&g_logLock);
    for (const QString& line : g_log) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void ShellEnv::clearLog()
{
    // Installs the handler again, so recording continues even if another handler has replaced it.
    installMessageHandler();
    QMutexLocker lock(&g_logLock);
    g_log.clear();
}

bool ShellEnv::insertMessage(const QString& name, const QString& type, const QString& msg)
{
    return TableMessages::insertSystemMessage(name, type, msg);
}

int ShellEnv::messageCount() const
{
    return TableMessages::getNumberOfEntries();
}

bool ShellEnv::refuseWrites(const QString& key)
{
    bool ok = true;
    for (const char* op : {"UPDATE", "INSERT"}) {
        // Names come from the count kept so far, so they stay unique across calls. The first key
        // gets tw_refuse_0 and tw_refuse_1, and a second key gets tw_refuse_2 and tw_refuse_3.
        const QString trigger = QStringLiteral("tw_refuse_%1").arg(m_triggers.size());
        ok = DatabaseBase::genericQuery(
                 QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON dictionary WHEN NEW.name = %3 "
                                "BEGIN SELECT RAISE(ABORT, 'write refused by the test'); END")
                     .arg(trigger, QLatin1String(op), DatabaseBase::quoted(key)))
             && ok;
        // The name is kept even when creation failed. allowWrites drops with IF EXISTS, so that
        // drop still succeeds.
        m_triggers.append(trigger);
    }
    return ok;
}

bool ShellEnv::allowWrites()
{
    bool ok = true;
    for (const QString& trigger : m_triggers)
        ok = DatabaseBase::genericQuery(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger)) && ok;
    m_triggers.clear();
    return ok;
}

bool ShellEnv::fileExists(const QString& path) const
{
    return QFileInfo::exists(path);
}

QStringList ShellEnv::pageFiles() const
{
    QStringList files;
    const QDir dir(QStringLiteral(":/Wrenchdeck/qml"));
    // The page files are listed in name order as qrc URLs.
    for (const QString& name : dir.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name))
        files.append(QStringLiteral("qrc:/Wrenchdeck/qml/") + name);
    return files;
}

QString ShellEnv::saveScreenshot(QQuickItem* item, const QString& name)
{
    // Returns an empty string when there is no item or the item is not yet in a window.
    if (!item || !item->window())
        return QString();
    const QString dir = QStringLiteral(SHELL_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage image = item->window()->grabWindow();
    // Returns the path of the saved PNG, or an empty string if saving failed.
    return image.save(path) ? path : QString();
}
