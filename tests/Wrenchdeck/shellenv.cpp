/*
 * Test support for the shell tests. A message handler records every log line in g_log and counts
 * QML warnings. Fake commands are written as shell scripts into a private bin folder that is put
 * at the front of PATH, and into the scripts folder. Each fake appends its arguments to
 * <records>/<name>.calls, which calls() reads back. Further helpers drive a peer process on D-Bus,
 * the SQLCipher stores through DatabaseBase and the sqlcipher tool, tmpfs drives, an HTTP stub, a
 * TCP port that never answers and a UDP sink for wall datagrams. layFakes needs both temporary
 * folders to be valid.
 */
#include "shellenv.h"

#include "clock.h"
#include "databasebase.h"
#include "filehelper.h"
#include "httpstub.h"
#include "idletimer.h"
#include "mountns.h"
#include "pdffixtures.h"
#include "peakmemory.h"
#include "peerprocess.h"
#include "qmlwallcontroller.h"
#include "secrets.h"
#include "shellobjects.h"
#include "storehealth.h"
#include "tablemessages.h"
#include "tidewellpaths.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDebug>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QQuickWindow>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <signal.h>
#include <sys/stat.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Guards g_log, because a message handler can be called from any thread.
QMutex g_logLock;
QStringList g_log;
// Counts only what isQmlWarning accepts; warningCount reads it.
int g_warnings = 0;
// The handler that was current when recordMessage was installed; every message is passed on to it.
QtMessageHandler g_previous = nullptr;

// The folders this process made in the temporary folder: removed when the
// ShellEnv goes, and on a fatal message before the process aborts.
QStringList g_ownFolders;

// "/tmp/tw-<kind>-<pid>-XXXXXX": a folder names the process that made it.
QString ownFolderTemplate(const char* kind)
{
    // For pid 4242 and kind "shellbin" the template is "/tmp/tw-shellbin-4242-XXXXXX".
    // QTemporaryDir replaces the X characters, and removeStaleFolders reads the pid back from the
    // third part of the name.
    return QStringLiteral("/tmp/tw-%1-%2-XXXXXX").arg(QLatin1String(kind)).arg(qint64(getpid()));
}

void removeOwnFolders()
{
    for (const QString& folder : qAsConst(g_ownFolders))
        QDir(folder).removeRecursively();
    // Clearing the list makes a second call, such as a fatal message after the destructor, do
    // nothing.
    g_ownFolders.clear();
}

// The folders of earlier runs whose process is gone without removing them
// (killed at a time-out).
void removeStaleFolders()
{
    const QDir tmp(QStringLiteral("/tmp"));
    const QStringList names = tmp.entryList({QStringLiteral("tw-shellbin-*"), QStringLiteral("tw-shellrec-*")},
                                            QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QStringList parts = name.split(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = parts.value(2).toLongLong(&ok);
        // "tw-shellbin-4242-AbC123" splits into four parts, with the pid 4242. Names with another
        // number of parts, or without a positive pid, are left alone.
        if (parts.size() != 4 || !ok || pid <= 0)
            continue;
        // Signal 0 only checks whether the process exists. Success, or an error such as EPERM,
        // means the process is still there, so only ESRCH lets the folder go. The running
        // process's own folders are never swept, and a pid taken over by a new process keeps its
        // folder.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        QDir(tmp.filePath(name)).removeRecursively();
    }
}

// The template of the first folder of a run, once the folders that earlier
// runs left are gone.
QString sweptFolderTemplate(const char* kind)
{
    // Sweeping happens when m_bin's template is built, before its QTemporaryDir creates the
    // folder.
    removeStaleFolders();
    return ownFolderTemplate(kind);
}

const char* typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    // Used for a value outside the enum.
    return "?";
}

// A warning of the QML engine or of page code (console.warn and
// console.error included). The program's own C++ warnings, such as a refused
// database write that a test provokes, are recorded but do not count.
bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    return category == QLatin1String("qml") || category == QLatin1String("js")
           || text.contains(QLatin1String("qrc:/")) || text.contains(QLatin1String("file:///"))
           || text.startsWith(QLatin1String("QML "));
}

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker lock(&g_logLock);
        g_log.append(QLatin1String(typeName(type)) + QStringLiteral(": ") + text);
    }
    if (isQmlWarning(type, context, text))
        ShellEnv::countWarning(text);
    // The process aborts after a fatal message, so the folders are removed before it is passed on.
    if (type == QtFatalMsg)
        removeOwnFolders();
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
    const QtMessageHandler current = qInstallMessageHandler(recordMessage);
    // If recordMessage was already installed, the earlier g_previous is kept, so the handler never
    // passes messages on to itself.
    if (current != recordMessage)
        g_previous = current;
}

void ShellEnv::countWarning(const QString& text)
{
    ++g_warnings;
    fprintf(stderr, "FAIL!  : QML warning during the shell tests: %s\n", qPrintable(text));
}

int ShellEnv::warningCount()
{
    return g_warnings;
}

ShellEnv::ShellEnv(QObject* parent)
    : QObject(parent),
      m_bin(sweptFolderTemplate("shellbin")),
      m_records(ownFolderTemplate("shellrec"))
{
    // Registered so that a fatal message removes the folders; the destructor takes them off again.
    g_ownFolders << m_bin.path() << m_records.path();
}

// The QTemporaryDir members remove their folders themselves; only the registration and the silent
// listener's descriptor are handled here.
ShellEnv::~ShellEnv()
{
    g_ownFolders.removeAll(m_bin.path());
    g_ownFolders.removeAll(m_records.path());
    if (m_silentFd >= 0)
        ::close(m_silentFd);
}

// Waits, bounded, until the bus no longer knows the connection of this
// unique name; the names it owned go with it. True when it is gone.
static bool waitOffBus(const QString& uniqueName, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An empty name, or no session bus, counts as gone.
    if (uniqueName.isEmpty() || !bus.isConnected() || !bus.interface())
        return true;
    // The watcher exists before the first check, so a leave that happens after the check still
    // wakes the loop.
    QDBusServiceWatcher watcher(uniqueName, bus, QDBusServiceWatcher::WatchForUnregistration);
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(timeoutMs);
    // The registration is asked again at each wake. Once the single-shot timer has fired, isActive
    // is false and the wait ends with false.
    while (bus.interface()->isServiceRegistered(uniqueName).value()) {
        if (!bound.isActive())
            return false;
        loop.exec();
    }
    return true;
}

bool ShellEnv::startPeer(const QStringList& args)
{
    // The previous peer is stopped first and waited off the bus, so its names are free for the new
    // one.
    stopPeer();
    m_peer = std::make_unique<PeerProcess>();
    return m_peer->start(args);
}

QString ShellEnv::peerWaitFor(const QString& prefix, int timeoutMs)
{
    // Returns an empty string when no peer is running.
    return m_peer ? m_peer->waitFor(prefix, timeoutMs) : QString();
}

bool ShellEnv::peerSend(const QString& command)
{
    if (!m_peer)
        return false;
    m_peer->send(command);
    return true;
}

bool ShellEnv::peerSync()
{
    return m_peer && m_peer->sync();
}

int ShellEnv::peerCount(const QString& prefix)
{
    // Returns -1 without a peer or when the sync fails. Otherwise it counts the lines from sync
    // that start with prefix: ["ready", "tick 1", "tick 2"] with "tick" gives 2.
    if (!m_peer)
        return -1;
    QStringList lines;
    if (!m_peer->sync(&lines))
        return -1;
    return int(std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString& line) { return line.startsWith(prefix); }));
}

void ShellEnv::stopPeer()
{
    if (!m_peer)
        return;
    // The name is read before the peer object is destroyed.
    const QString uniqueName = m_peer->uniqueName();
    m_peer->stop();
    m_peer.reset();
    // The bus may see the peer go only after the process has ended: until
    // then the names it owned are not free for the next peer.
    if (!waitOffBus(uniqueName, 10000))
        qInfo().noquote() << "the stopped peer is still on the bus:" << uniqueName;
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
    // "$*" joins all arguments with spaces, so each call adds one line to <name>.calls.
    QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1/%2.calls'\n")
                         .arg(m_records.path(), name);
    // Only fakes inside the private bin folder read the delay file; the fakes in the scripts
    // folder answer at once.
    if (path.startsWith(m_bin.path() + QLatin1Char('/')))
        script += delayLine();
    if (!output.isEmpty())
        script += QStringLiteral("printf '%s\\n' '%1'\n").arg(output);
    script += QStringLiteral("exit 0\n");
    f.write(script.toUtf8());
    f.close();
    // The permissions are set after closing, and give the owner read, write and execute.
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool ShellEnv::layFakes()
{
    if (!m_bin.isValid() || !m_records.isValid())
        return false;
    // Put in front, so these fakes are found before the real commands of the same name.
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
    bool ok = true;
    for (const char* name : {"xset", "sudo", "python", "reboot"})
        ok = writeFake(m_bin.path() + QLatin1Char('/') + QLatin1String(name), QLatin1String(name), QString()) && ok;

    const QString scripts = TidewellPaths::scriptsDir();
    struct Script
    {
        const char* name;
        const char* output;
    };
    // Each non-empty output is the one line that fake prints, for example "41.0|42.5|40.5|43.0"
    // from sensors-core.sh.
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
        {"getDiskSpace.sh", "Free 3.1G of 7.2G"},
        {"generateAndInstallIoTProfile.py", ""},
        {"startPatchwell", ""},
        {"console-launch-fullscreen", ""},
        {"configurationBackup.sh", ""},
        {"configurationRestore.sh", ""},
    };
    for (const Script& s : fakes)
        ok = writeFake(scripts + QLatin1String(s.name), QLatin1String(s.name), QLatin1String(s.output)) && ok;

    QDir().mkpath(TidewellPaths::path(QStringLiteral("/usr/local/bin")));
    // The update tool records its calls under the name "quenco".
    ok = writeFake(TidewellPaths::updateTool(), QStringLiteral("quenco"),
                   QStringLiteral("Mem: 1024 MB total, 512 MB free")) && ok;
    // Writes over the plain sudo fake made above.
    ok = layClockFakes() && ok;
    return ok;
}

// The clock commands: "sudo" records like the other fakes, answers day 31 of
// February as date(1) does and refuses on request; a zone tree with its link.
bool ShellEnv::layClockFakes()
{
    QFile f(m_bin.path() + QStringLiteral("/sudo"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // For example "sudo date 02311200" fails with date's message. With "refuse" in sudo.mode,
    // every call fails after being recorded. All other calls succeed.
    f.write((QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1/sudo.calls'\n") + delayLine() + QStringLiteral(
                           "if [ \"$1\" = date ]; then case \"$2\" in 0231*) echo \"date: invalid date '$2'\" >&2; exit 1;; esac; fi\n"
                           "if [ \"$(cat '%1/sudo.mode' 2>/dev/null)\" = refuse ]; then echo 'sudo: a password is required' >&2; exit 1; fi\n"
                           "exit 0\n"))
                .arg(m_records.path())
                .toUtf8());
    f.close();
    bool ok = f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* zone : {"Europe/Berlin", "Europe/london", "Europe/Paris", "US/Eastern", "US/Pacific", "Asia/Tokyo"}) {
        const QString path = TidewellPaths::zoneInfoDir() + QLatin1String(zone);
        QDir().mkpath(QFileInfo(path).path());
        QFile zoneFile(path);
        // Opening for writing creates an empty placeholder file for each zone; only the names are
        // used.
        ok = zoneFile.open(QIODevice::WriteOnly) && ok;
    }
    QDir().mkpath(QFileInfo(TidewellPaths::localtimeLink()).path());
    // Every run starts on Europe/Paris.
    return setLocaltime(QStringLiteral("Europe/Paris")) && ok;
}

bool ShellEnv::setLocaltime(const QString& zone)
{
    // QFile::link does not replace an existing entry, so the old link is removed first.
    QFile::remove(TidewellPaths::localtimeLink());
    return QFile::link(TidewellPaths::zoneInfoDir() + zone, TidewellPaths::localtimeLink());
}

QString ShellEnv::delayLine() const
{
    // Reads <records>/delay and, when it is not empty, sleeps that many seconds. This is shared by
    // the fakes in the bin folder and by sudo.
    return QStringLiteral("d=$(cat '%1/delay' 2>/dev/null); [ -n \"$d\" ] && sleep \"$d\"\n").arg(m_records.path());
}

bool ShellEnv::setFakeDelay(int seconds)
{
    const QString path = m_records.path() + QStringLiteral("/delay");
    // Zero or less removes the file, which ends the delay. Returns true when the file was already
    // absent.
    if (seconds <= 0)
        return !QFile::exists(path) || QFile::remove(path);
    QFile f(path);
    // setFakeDelay(3) writes "3".
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QByteArray::number(seconds)) > 0;
}

bool ShellEnv::markMemory()
{
    // Each mark replaces the earlier baseline; memoryGrownKb gives -1 before the first mark.
    m_memory = std::make_unique<PeakMemory>();
    return m_memory->isValid();
}

qint64 ShellEnv::memoryGrownKb() const
{
    return m_memory ? m_memory->grownKb() : -1;
}

bool ShellEnv::makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
}

bool ShellEnv::drainFifo(const QString& path)
{
    // The path is passed as $1 after $0 "sh", so it never becomes part of the command text. The
    // detached reader lets a writer to the FIFO finish.
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), QStringLiteral("exec cat \"$1\" > /dev/null"),
                                    QStringLiteral("sh"), path});
}

int ShellEnv::silentPort()
{
    if (m_silentFd < 0) {
        // A listener with backlog 0 that never accepts: one connection fills
        // its queue, and a later one's handshake is never answered.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the kernel pick a free port, and getsockname reads back which one.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(fd, 0) != 0) {
            if (fd >= 0)
                ::close(fd);
            // Returns 0 when the listener cannot be set up.
            return 0;
        }
        m_silentFd = fd;
        m_silentPort = ntohs(addr.sin_port);
        // The filler connection takes the single place in the queue.
        m_silentFiller = std::make_unique<QTcpSocket>();
        m_silentFiller->connectToHost(QHostAddress::LocalHost, quint16(m_silentPort));
        if (!m_silentFiller->waitForConnected(5000))
            return 0;
    }
    return m_silentPort;
}

bool ShellEnv::setSudoMode(const QString& mode)
{
    QFile f(m_records.path() + QStringLiteral("/sudo.mode"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only when every byte of mode was written.
    return f.write(mode.toUtf8()) == mode.toUtf8().size();
}

bool ShellEnv::scriptFake(const QString& path, const QString& name, const QStringList& lines, int status,
                          bool crash)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1/%2.calls'\n").arg(m_records.path(), name);
    // Each ' becomes '\'' inside the single quotes, so "it's" is printed unchanged.
    for (QString line : lines)
        script += QStringLiteral("printf '%s\\n' '%1'\n").arg(line.replace(QLatin1Char('\''), QLatin1String("'\\''")));
    // A crash ends the shell with SIGKILL instead of an exit status.
    script += crash ? QStringLiteral("kill -KILL $$\n") : QStringLiteral("exit %1\n").arg(status);
    f.write(script.toUtf8());
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool ShellEnv::fakeEndingWith(const QString& path, const QString& name, const QStringList& lines,
                              const QString& ending)
{
    if (!scriptFake(path, name, lines, 0, false))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString script = QString::fromUtf8(f.readAll());
    f.close();
    // The script is first written with status 0, so its "exit 0" line is the one swapped for the
    // given ending.
    script.replace(QStringLiteral("exit 0\n"), ending);
    return writeText(path, script);
}

bool ShellEnv::hangingFake(const QString& path, const QString& name, const QStringList& lines)
{
    // The shell's place taken by a wait that ends only when it is killed.
    return fakeEndingWith(path, name, lines, QStringLiteral("exec sleep 3600\n"));
}

bool ShellEnv::gatedFake(const QString& path, const QString& name, const QStringList& lines, const QString& gate,
                         int seconds, const QString& firstArg)
{
    const auto quoted = [](QString text) {
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
    };
    // Polls the gate; the shell keeps the output open meanwhile.
    return fakeEndingWith(path, name, lines,
                          QStringLiteral("if [ -z %1 ] || [ \"$1\" = %1 ]; then\n"
                                         "  n=0\n"
                                         "  while [ ! -e %2 ] && [ $n -lt %3 ]; do sleep 0.1; n=$((n + 1)); done\n"
                                         "fi\n"
                                         "exit 0\n")
                              .arg(quoted(firstArg), quoted(gate), QString::number(seconds * 10)));
}

bool ShellEnv::writeText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only when the whole UTF-8 text was written.
    return f.write(text.toUtf8()) == text.toUtf8().size();
}

bool ShellEnv::renameDefaultsTable(const QString& from, const QString& to)
{
    // The names go into the SQL text unbound, so only identifiers are accepted.
    if (!DatabaseBase::isIdentifier(from) || !DatabaseBase::isIdentifier(to))
        return false;
    if (!DatabaseBase::genericQuery(QStringLiteral("ATTACH DATABASE ? AS shelldefaults KEY ''"),
                                    QVariantList{TidewellPaths::defaultsDatabaseFile()}))
        return false;
    const bool ok = DatabaseBase::genericQuery(
        QStringLiteral("ALTER TABLE shelldefaults.%1 RENAME TO %2").arg(from, to));
    // DETACH runs before ok is checked, so the attachment is undone even after a failed rename.
    return DatabaseBase::genericQuery(QStringLiteral("DETACH DATABASE shelldefaults")) && ok;
}

bool ShellEnv::matchesDefaults(const QString& table)
{
    if (!DatabaseBase::isIdentifier(table))
        return false;
    if (!DatabaseBase::genericQuery(QStringLiteral("ATTACH DATABASE ? AS shelldefaults KEY ''"),
                                    QVariantList{TidewellPaths::defaultsDatabaseFile()}))
        return false;
    // Equal row counts and no row of main missing from the defaults means the two tables match.
    // With main {a, b} and defaults {a, c}, the counts are 2 and 2, but EXCEPT yields b, so the
    // result is 0.
    const QString same = QStringLiteral(
        "SELECT (SELECT count(*) FROM main.%1) = (SELECT count(*) FROM shelldefaults.%1)"
        " AND NOT EXISTS (SELECT * FROM main.%1 EXCEPT SELECT * FROM shelldefaults.%1)")
                             .arg(table);
    const QVariant result = DatabaseBase::genericGetColumn(same);
    DatabaseBase::genericQuery(QStringLiteral("DETACH DATABASE shelldefaults"));
    // The comparison comes back as 1 when true; DETACH runs first, and its own result is ignored.
    return result.toString() == QLatin1String("1");
}

QString ShellEnv::sqlcipher(const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), TidewellPaths::liveDatabaseFile()});
    if (!p.waitForStarted(10000))
        return QString();
    // The key has to come before the statements, and closing the write channel ends the batch.
    p.write("PRAGMA key=" + DatabaseBase::quoted(Secrets::databasePassphrase()).toUtf8() + ";\n");
    p.write(sql.toUtf8() + "\n");
    p.closeWriteChannel();
    // After 30 s the tool is killed and its exit waited for, and the result is empty.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    // Empty output is indistinguishable from a failure, which is why replaceDatabase adds a line
    // that always prints.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool ShellEnv::replaceDatabase(const QString& sql)
{
    const QString live = TidewellPaths::liveDatabaseFile();
    const QString copy = live + QStringLiteral(".replacing");
    // QFile::copy does not overwrite, so a copy left from before is removed first.
    QFile::remove(copy);
    // After the rename the live name points to a new file, while a process that already has the
    // old file open keeps reading that one.
    if (!QFile::copy(live, copy) || ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(live).constData()) != 0)
        return false;
    // SELECT 'done' makes a successful run print something, so an empty answer means failure.
    return !sqlcipher(sql + QStringLiteral("\nSELECT 'done';")).isEmpty();
}

QString ShellEnv::checkStore(const QString& key)
{
    QFile file(TidewellPaths::secretsFile());
    if (!file.open(QIODevice::ReadWrite))
        return QStringLiteral("secrets file not readable");
    const QByteArray kept = file.readAll();
    // With an empty key the check runs on the file as it is. Otherwise the file holds only the
    // given passphrase line while the check runs, and it is flushed so the check reads that line.
    if (!key.isEmpty()) {
        file.resize(0);
        file.write("database_passphrase=" + key.toUtf8() + "\n");
        file.flush();
    }
    const QString fault = StoreHealth::check();
    // The earlier contents are written back whatever the check returned.
    file.resize(0);
    file.seek(0);
    file.write(kept);
    return fault;
}

bool ShellEnv::setFileTime(const QString& path, qint64 secs)
{
    QFile f(path);
    // The file must already exist; it is opened because setFileTime works on an open file.
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime);
}

QString ShellEnv::programFolder() const
{
    // absolutePath resolves the "..", giving the parent of the scripts folder.
    return QDir(TidewellPaths::scriptsDir() + QStringLiteral("..")).absolutePath();
}

QString ShellEnv::changeDir(const QString& path)
{
    // The previous folder is returned so a test can go back; a failed change is not reported.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(path);
    return previous;
}

QStringList ShellEnv::calls(const QString& name) const
{
    QFile f(m_records.path() + QLatin1Char('/') + name + QStringLiteral(".calls"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The final newline leaves an empty last entry, which is dropped. A file holding "a b\nc\n"
    // gives ["a b", "c"]. A fake that was never called, or whose calls were cleared, gives an
    // empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void ShellEnv::clearCalls()
{
    QDir dir(m_records.path());
    // Only the call records go; the delay and sudo.mode files stay.
    for (const QString& f : dir.entryList({QStringLiteral("*.calls")}, QDir::Files))
        dir.remove(f);
}

QStringList ShellEnv::log() const
{
    QMutexLocker lock(&g_logLock);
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
    // Puts recordMessage back on top in case another handler replaced it.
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

bool ShellEnv::refuseWrites(const QString& key, const QString& table)
{
    if (!DatabaseBase::isIdentifier(table))
        return false;
    bool ok = true;
    for (const char* op : {"UPDATE", "INSERT"}) {
        // The names are numbered by the size of m_triggers: the first call makes tw_refuse_0 and
        // tw_refuse_1, the next tw_refuse_2 and tw_refuse_3.
        const QString trigger = QStringLiteral("tw_refuse_%1").arg(m_triggers.size());
        ok = DatabaseBase::genericQuery(
                 QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN NEW.name = %4 "
                                "BEGIN SELECT RAISE(ABORT, 'write refused by the test'); END")
                     .arg(trigger, QLatin1String(op), table, DatabaseBase::quoted(key)))
             && ok;
        // The name is kept even when creating the trigger failed; allowWrites drops the names with
        // IF EXISTS.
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

qint64 ShellEnv::fileSize(const QString& path) const
{
    return QFileInfo(path).size();
}

bool ShellEnv::writeFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray block(65536, 'm');
    // Real bytes are written in blocks of 65536. A size of 150000 writes 65536, 65536 and 18928
    // bytes, and size 0 leaves an empty file with a true result.
    for (qint64 done = 0; done < size; done += block.size()) {
        const qint64 n = qMin<qint64>(block.size(), size - done);
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

bool ShellEnv::writeSparseFile(const QString& path, qint64 size)
{
    QFile f(path);
    // No parent folder is made here; the folder must already exist.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(size);
}

bool ShellEnv::writeImage(const QString& path, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 174, 239));
    // With no format given, the file name's suffix chooses it.
    return image.save(path);
}

bool ShellEnv::removeFile(const QString& path)
{
    return QFile::remove(path);
}

bool ShellEnv::layManuals()
{
    const QString folder = TidewellPaths::manualsDir();
    // The text file is written only after the PDF succeeded.
    return PdfFixtures::writePdf(folder + QStringLiteral("Manual.PDF"), 10)
           && PdfFixtures::writeText(folder + QStringLiteral("three.txt"),
                                     {QStringLiteral("Barrel seals"), QStringLiteral("Valve care"), QStringLiteral("Cleaning")});
}

bool ShellEnv::drivesAvailable() const
{
    return MountNs::active();
}

QString ShellEnv::whyNoDrives() const
{
    return MountNs::whyNot();
}

bool ShellEnv::mountDrive(const QString& name, qint64 bytes)
{
    return MountNs::mountTmpfs(FileHelper::mediaDirectory() + QLatin1Char('/') + name, bytes);
}

bool ShellEnv::unmountDrive(const QString& name)
{
    const QString path = FileHelper::mediaDirectory() + QLatin1Char('/') + name;
    // The folder goes only after a successful unmount.
    return MountNs::unmount(path) && QDir(path).removeRecursively();
}

bool ShellEnv::makeDriveReadOnly(const QString& name)
{
    return MountNs::makeReadOnly(FileHelper::mediaDirectory() + QLatin1Char('/') + name);
}

QStringList ShellEnv::pageFiles() const
{
    QStringList files;
    const QDir dir(QStringLiteral(":/Wrenchdeck/qml"));
    // Sorted by name, as qrc URLs.
    for (const QString& name : dir.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name))
        files.append(QStringLiteral("qrc:/Wrenchdeck/qml/") + name);
    return files;
}

QString ShellEnv::saveScreenshot(QQuickItem* item, const QString& name)
{
    // Returns an empty string when there is no item or window, and also when saving fails.
    if (!item || !item->window())
        return QString();
    const QString dir = QStringLiteral(SHELL_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage image = item->window()->grabWindow();
    return image.save(path) ? path : QString();
}

int ShellEnv::httpStubPort()
{
    // The stub starts on the first call and keeps its routes for the later ones. Returns 0 when it
    // cannot listen.
    if (!m_http) {
        m_http = std::make_unique<HttpStub>();
        if (!m_http->listen())
            return 0;
        m_http->set("/ok", {200, "hello", 0, false});
        m_http->set("/healthCheck", {200, R"({"status":"ok","message":"site is up"})", 0, false});
        m_http->set("/feed", {200, "<rss>MRSS</rss>", 0, false});
        // A feed that answers late: a page waits for it with events flowing.
        m_http->set("/lateFeed", {200, "<rss>MRSS</rss>", 1500, false});
        // One chunk that declares 0x7fffffff bytes, the feed's markers first;
        // and a small feed sent as one chunk.
        HttpStub::Script huge{200, "<rss>MRSS</rss>", 0, false};
        huge.chunked = true;
        huge.streamBytes = 0x7fffffff;
        m_http->set("/hugeChunk", huge);
        HttpStub::Script chunkedFeed{200, "<rss>MRSS</rss>", 0, false};
        chunkedFeed.chunked = true;
        m_http->set("/chunkedFeed", chunkedFeed);
    }
    return m_http->port();
}

bool ShellEnv::pinClock(const QString& when)
{
    const QDateTime at = QDateTime::fromString(when, Qt::ISODate);
    // Text that is not an ISO date leaves the clock as it was.
    if (!at.isValid())
        return false;
    Clock::setNow(at);
    return true;
}

void ShellEnv::unpinClock()
{
    Clock::reset();
}

void ShellEnv::systemIdle()
{
    // Acts as if the idle timer had run out.
    IdleTimer::getInstance()->idleExpired();
}

bool ShellEnv::catchWallDatagrams()
{
    if (!m_wallSink) {
        auto sink = std::make_unique<QUdpSocket>();
        // The sink is bound once, to a free port on loopback; later calls only point the endpoints
        // at it again.
        if (!sink->bind(QHostAddress(QHostAddress::LocalHost), 0))
            return false;
        m_wallSink = std::move(sink);
    }
    QMLWallController::setEndpoints(QHostAddress(QHostAddress::LocalHost), 0, QHostAddress(QHostAddress::LocalHost),
                                    m_wallSink->localPort());
    return true;
}

QStringList ShellEnv::takeWallDatagrams()
{
    QStringList texts;
    // The coordinator sends on loopback before it returns: what it sent is
    // here already.
    while (m_wallSink && m_wallSink->hasPendingDatagrams()) {
        // A negative pending size counts as 0, and the buffer is cut to the bytes actually read.
        // Each datagram becomes one string, and without a sink the list is empty.
        QByteArray datagram(int(qMax<qint64>(m_wallSink->pendingDatagramSize(), 0)), '\0');
        const qint64 got = m_wallSink->readDatagram(datagram.data(), datagram.size());
        datagram.resize(int(qMax<qint64>(got, 0)));
        texts << QString::fromUtf8(datagram);
    }
    return texts;
}
