/*
 * Enters a private mount namespace once per process: it checks for root, unshares the mount
 * namespace, then makes / recursively private. g_active records success and g_why keeps the last
 * reason for failure. mountTmpfs works only after a successful enter(), while makeReadOnly and
 * unmount act on whatever path they are given.
 */
#include "mountns.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace MountNs {
namespace {
bool g_active = false;
QString g_why = QStringLiteral("not tried");
} // namespace

bool enter()
{
    // Repeated calls after success do nothing.
    if (g_active)
        return true;
    if (geteuid() != 0) {
        g_why = QStringLiteral("needs root for tmpfs drives in a private mount namespace");
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        g_why = QStringLiteral("unshare(CLONE_NEWNS) refused: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // Mounts made from here on stay in this process's namespace.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_why = QStringLiteral("making / private refused: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    g_active = true;
    return true;
}

bool active() { return g_active; }
QString whyNot() { return g_why; }

bool mountTmpfs(const QString& path, qint64 bytes)
{
    // The folder is created first, since mount needs an existing target.
    if (!g_active || !QDir().mkpath(path))
        return false;
    // A request for 1048576 bytes gives "size=1048576,mode=0777", so any user may write to the
    // drive.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    return mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) == 0;
}

bool makeReadOnly(const QString& path)
{
    // A bind remount changes the flags of just this mount, leaving its source writable elsewhere.
    return mount("none", QFile::encodeName(path).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

bool unmount(const QString& path)
{
    // MNT_DETACH unmounts even while files are open, freeing the mount once they close.
    return umount2(QFile::encodeName(path).constData(), MNT_DETACH) == 0;
}

} // namespace MountNs
