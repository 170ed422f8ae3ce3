/*
 * Builds every fixed system path by putting the root folder from TIDEWELL_ROOT in front of it; the
 * variable is read again on each call. Most functions call path() with an absolute path. The
 * version-specific ones append to currentVersionDir() and the database files to databaseDir(), so
 * the root is applied once. extraSerialPorts() instead reads its own variable and uses its entries
 * without a prefix.
 */
#include "tidewellpaths.h"

#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

namespace TidewellPaths {

QString root()
{
    QString r = QString::fromLocal8Bit(qgetenv("TIDEWELL_ROOT"));
    // Chopping every trailing slash keeps joins single: /srv/t// becomes /srv/t, so path("/opt/x")
    // gives /srv/t/opt/x.
    while (r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

QString path(const QString& absolute)
{
    // With the variable unset, root() is empty and the path comes back unchanged.
    return root() + absolute;
}

QString installDir()           { return path(QStringLiteral("/opt/Tidewell/")); }
QString databaseDir()          { return path(QStringLiteral("/opt/Tidewell/Database/")); }
QString liveDatabaseFile()     { return databaseDir() + QStringLiteral("tidewell_database_enc.db"); }
QString secretsFile()          { return databaseDir() + QStringLiteral("secrets.ini"); }
QString currentVersionDir()    { return path(QStringLiteral("/opt/Tidewell/Versions/Tidewell-current/")); }
// Built on currentVersionDir(), so it names the defaults of whichever version that folder holds.
QString defaultsDatabaseFile() { return currentVersionDir() + QStringLiteral("Database/tidewell_defaults.db"); }
QString scriptsDir()           { return currentVersionDir() + QStringLiteral("Wrenchdeck/Scripts/"); }
QString pourScriptsDir()       { return currentVersionDir() + QStringLiteral("Pourdeck/Scripts/"); }
QString iotDir()               { return currentVersionDir() + QStringLiteral("IoT/"); }
QString systemTypeFile()       { return path(QStringLiteral("/opt/Tidewell/systemType.txt")); }
QString nutritionFile()        { return databaseDir() + QStringLiteral("nutrition.csv"); }
QString manualsDir()           { return path(QStringLiteral("/opt/Tidewell/Manuals/")); }
QString picturesSharedDir()    { return path(QStringLiteral("/opt/Tidewell/Pictures/Shared/")); }
QString picturesUiDir()        { return path(QStringLiteral("/opt/Tidewell/Pictures/Wrenchdeck/")); }
QString picturesPourDir()      { return path(QStringLiteral("/opt/Tidewell/Pictures/Pourdeck/")); }
QString videosSharedDir()      { return path(QStringLiteral("/opt/Tidewell/Videos/Shared/")); }
QString videosWallDir()        { return path(QStringLiteral("/opt/Tidewell//Videos/Pourdeck/Wall")); }
QString videosCmsDir()         { return path(QStringLiteral("/opt/Tidewell/Videos/CMS/")); }
QString videosCmsTmpDir()      { return path(QStringLiteral("/opt/Tidewell/Videos/CMS/tmp/")); }
QString wallSettingsFile()     { return databaseDir() + QStringLiteral("wall-settings.ini"); }
QString lastRebootDateFile()   { return databaseDir() + QStringLiteral("last-reboot-date"); }
QString updatesDir()           { return path(QStringLiteral("/opt/Tidewell/Updates/")); }
QString snapshotSocket()       { return path(QStringLiteral("/dev/shm/snapshot")); }
QString serviceLockFile()      { return path(QStringLiteral("/tmp/service.lock")); }
QString updateLockFile()       { return path(QStringLiteral("/tmp/TidewellUpdate.lck")); }
QString screenshotDir()        { return path(QStringLiteral("/home/quenwick/Pictures/")); }
QString mediaDir()             { return path(QStringLiteral("/media/")); }
QString updateTool()           { return path(QStringLiteral("/usr/local/bin/quenco")); }
QString hwmonDir()             { return path(QStringLiteral("/sys/class/hwmon/")); }
QString zoneInfoDir()          { return path(QStringLiteral("/usr/share/zoneinfo/")); }
QString localtimeLink()        { return path(QStringLiteral("/etc/localtime")); }
QString systemTemperatureFile() { return hwmonDir() + QStringLiteral("hwmon0/temp1_input"); }

QString coreTemperatureFile(int core, const char* kind)
{
    // E.g. core 2 with kind "input" gives .../hwmon1/device/temp2_input.
    return hwmonDir() + QStringLiteral("hwmon1/device/temp%1_%2").arg(core).arg(QLatin1String(kind));
}

QStringList extraSerialPorts()
{
    QStringList ports;
    const QString list = QString::fromLocal8Bit(qgetenv("TIDEWELL_EXTRA_SERIAL_PORTS"));
    // SkipEmptyParts drops the empty segments that doubled or trailing colons produce.
    for (const QString& p : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        struct stat st;
        // Only entries that exist and are character devices are kept; e.g. a regular file or a
        // missing path is dropped without a message.
        if (::stat(QFile::encodeName(p).constData(), &st) == 0 && S_ISCHR(st.st_mode))
            ports << p;
    }
    return ports;
}

} // namespace TidewellPaths
