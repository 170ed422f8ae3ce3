#pragma once

#include <QString>
#include <QStringList>

// Every fixed path of the installed system comes from here.
//
// The environment variable TIDEWELL_ROOT, when set, names a folder that is
// put in front of every path, so tests and the demo run on a private install
// tree and never touch the machine's own /opt, /tmp or /dev/shm. Unset, each
// function returns the installed system's path unchanged.
namespace TidewellPaths {

// The root folder from TIDEWELL_ROOT without a trailing slash, or "".
QString root();

// An absolute system path moved under the root folder.
QString path(const QString& absolute);

QString installDir();          // /opt/Tidewell/
QString databaseDir();         // /opt/Tidewell/Database/
QString liveDatabaseFile();    // /opt/Tidewell/Database/tidewell_database_enc.db
QString secretsFile();         // /opt/Tidewell/Database/secrets.ini (owner-only)
QString currentVersionDir();   // /opt/Tidewell/Versions/Tidewell-current/
QString defaultsDatabaseFile();// .../Tidewell-current/Database/tidewell_defaults.db
QString scriptsDir();          // .../Tidewell-current/Wrenchdeck/Scripts/
QString pourScriptsDir();      // .../Tidewell-current/Pourdeck/Scripts/
QString iotDir();              // .../Tidewell-current/IoT/
QString systemTypeFile();      // /opt/Tidewell/systemType.txt
QString nutritionFile();       // /opt/Tidewell/Database/nutrition.csv
QString manualsDir();          // /opt/Tidewell/Manuals/
QString picturesSharedDir();   // /opt/Tidewell/Pictures/Shared/
QString picturesUiDir();       // /opt/Tidewell/Pictures/Wrenchdeck/
QString picturesPourDir();     // /opt/Tidewell/Pictures/Pourdeck/
QString videosSharedDir();     // /opt/Tidewell/Videos/Shared/
QString videosWallDir();       // /opt/Tidewell//Videos/Pourdeck/Wall
QString videosCmsDir();        // /opt/Tidewell/Videos/CMS/ (downloaded media-feed videos)
QString videosCmsTmpDir();     // /opt/Tidewell/Videos/CMS/tmp/
QString wallSettingsFile();    // /opt/Tidewell/Database/wall-settings.ini
QString lastRebootDateFile();  // /opt/Tidewell/Database/last-reboot-date (machine state, never restored)
QString updatesDir();          // /opt/Tidewell/Updates/
QString snapshotSocket();      // /dev/shm/snapshot
QString serviceLockFile();     // /tmp/service.lock
QString updateLockFile();      // /tmp/TidewellUpdate.lck
QString screenshotDir();       // /home/quenwick/Pictures/
QString mediaDir();            // /media/
QString updateTool();          // /usr/local/bin/quenco
QString hwmonDir();            // /sys/class/hwmon/
QString zoneInfoDir();         // /usr/share/zoneinfo/
QString localtimeLink();       // /etc/localtime
// The board's temperature sensor, thousandths of a degree Celsius.
QString systemTemperatureFile();              // .../hwmon/hwmon0/temp1_input
// A processor core's sensor file: kind "crit" or "input".
QString coreTemperatureFile(int core, const char* kind); // .../hwmon/hwmon1/device/temp<core>_<kind>

// Serial-port paths added to the real enumeration: TIDEWELL_EXTRA_SERIAL_PORTS,
// colon separated, read anew on every call; only existing character devices.
QStringList extraSerialPorts();

} // namespace TidewellPaths
