// The sales-data export over a year of statistics on the encrypted file
// (8760 hours by 30 drinks: 262,800 hour rows), set against writing the same
// bytes to the same drive folder; and saving five playlists of 50 files each
// with the Media Playlist page's statements in one transaction, as the page
// runs them, set against the same statements each in a transaction of its
// own.
//
// The export and its baseline each run in a child process of their own, so
// that each peak memory is its own.
//
//   bench_playlists [hours]     default: 8760
#include "databasebase.h"
#include "marketingdataexport.h"
#include "qsqlcipherdriver.h"
#include "tableplaylist.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tablewatermapping.h"
#include "testroot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <sys/resource.h>

namespace {

const int kDrinks = 30;
const QString kDrive = QStringLiteral("BENCH");

long peakRssKb()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

bool generate(int hours)
{
    if (!(TableSyrups::initializeTable() && TableWaterMapping::initializeTable() && TableStats::initializeTable()
          && TablePlaylist::initializeTable()))
        return false;
    const QStringList combos{"0", "8", "10,9", "11", "10,11,8"};
    const QList<int> syrups{1, 2, 3, 4, 5, 6};
    DatabaseBase::genericQuery(QStringLiteral("BEGIN"));
    for (int p = 0; p < kDrinks; ++p)
        DatabaseBase::genericQuery(QStringLiteral("INSERT INTO pourStatistics (syrup_id, flavor_combination) VALUES (?, ?)"),
                                   QVariantList{QString::number(syrups.at(p / 5)), combos.at(p % 5)});
    const QString start = QDateTime::currentDateTime().addSecs(-3600LL * (hours - 1)).toString("yyyy-MM-dd HH:00:00");
    const bool ok = DatabaseBase::genericQuery(
        QStringLiteral("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < ?) "
                       "INSERT INTO pourStatisticsCounts (pour_statistics_id, date, count, time, iot_synced) "
                       "SELECT n % %1 + 1, strftime('%Y-%m-%d %H:00:00', ?, '+' || (n / %1) || ' hours'), "
                       "1 + (n * 31) % 12, (1 + (n * 31) % 12) * (2000 + (n * 17) % 3000), 1 FROM seq")
            .arg(kDrinks),
        QVariantList{hours * kDrinks - 1, start});
    DatabaseBase::genericQuery(QStringLiteral("COMMIT"));
    return ok && TableStats::getNumberOfEntries() == hours * kDrinks;
}

qint64 folderBytes(const QString& folder)
{
    qint64 n = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        n += f.size();
    return n;
}

void clearFolder(const QString& folder)
{
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + f);
}

// --- Child tasks: print "RESULT <ms> <peak kB> <bytes>" --------------------
int runTask(const QString& task, const QStringList& args)
{
    const QString folder = MarketingDataExport::targetFolder(kDrive);
    TableStats holder;
    QElapsedTimer t;
    qint64 bytes = 0;
    if (task == QLatin1String("export")) {
        clearFolder(folder);
        MarketingDataExport exporter;
        t.start();
        if (!exporter.exportData(kDrive))
            return 1;
        const double ms = t.nsecsElapsed() / 1e6;
        bytes = folderBytes(folder);
        std::printf("RESULT %.3f %ld %lld\n", ms, peakRssKb(), static_cast<long long>(bytes));
        return 0;
    }
    if (task == QLatin1String("write")) {
        // The same number of bytes in two files, in one write each.
        bytes = args.value(0).toLongLong();
        clearFolder(folder);
        t.start();
        const QByteArray first(int(bytes / 50), 'v');
        const QByteArray second(int(bytes - first.size()), 'd');
        for (const QByteArray* content : {&first, &second}) {
            QFile f(folder + (content == &first ? "values.csv" : "data.csv"));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*content) != content->size()
                || !f.flush())
                return 1;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("RESULT %.3f %ld %lld\n", ms, peakRssKb(), static_cast<long long>(bytes));
        return 0;
    }
    return 2;
}

struct Result
{
    double ms = -1;
    double mb = -1;
    qint64 bytes = 0;
};

Result child(const QString& task, const QStringList& args = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{"child", task} + args);
    p.waitForFinished(-1);
    Result r;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> f = line.split(' ');
        r.ms = f.value(1).toDouble();
        r.mb = f.value(2).toDouble() / 1024.0;
        r.bytes = f.value(3).toLongLong();
    }
    return r;
}

// The page's save of five playlists of 50 files each: per playlist an
// update, the deletion of its files and one insert per file, every value
// bound. `oneTransaction` wraps it all in one transaction, as the page does.
double savePlaylists(bool oneTransaction)
{
    TablePlaylist::restoreTableDefaults();
    QList<int> ids{1};
    for (int i = 1; i < 5; ++i) {
        DatabaseBase::genericQuery(QStringLiteral("INSERT INTO playlist VALUES(null, ?, '10:00', '15:00', 'true', "
                                                  "'true', 'true', 'true', 'true', 'true', 'true', 0)"),
                                   QVariantList{QStringLiteral("list %1").arg(i)});
        ids << DatabaseBase::genericGetColumn(QStringLiteral("SELECT max(id) FROM playlist")).toInt();
    }
    QElapsedTimer t;
    t.start();
    if (oneTransaction)
        DatabaseBase::genericQuery(QStringLiteral("BEGIN IMMEDIATE"));
    int failures = 0;
    for (int id : ids) {
        failures += !DatabaseBase::genericQuery(
            QStringLiteral("UPDATE playlist SET name=?, start_time=?, end_time=? WHERE id=?"),
            QVariantList{QStringLiteral("list's %1").arg(id), QStringLiteral("10:00"), QStringLiteral("15:00"), id});
        failures += !DatabaseBase::genericQuery(QStringLiteral("DELETE FROM playlistFiles WHERE playlist_id=?"),
                                                QVariantList{id});
        for (int j = 0; j < 50; ++j)
            failures += !DatabaseBase::genericQuery(QStringLiteral("INSERT INTO playlistFiles VALUES(null, ?, ?, ?)"),
                                                    QVariantList{id, QStringLiteral("clip %1.mp4").arg(j), j});
    }
    DatabaseBase::genericQuery(QStringLiteral("DELETE FROM playlistFilesExtInfo"));
    if (oneTransaction)
        DatabaseBase::genericQuery(QStringLiteral("COMMIT"));
    const double ms = t.nsecsElapsed() / 1e6;
    if (failures > 0)
        std::printf("  %d statements failed\n", failures);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    QSqlCipher::registerDriver();
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("child"))
        return runTask(args.value(1), args.mid(2));

    const int hours = args.isEmpty() ? 8760 : args.first().toInt();
    TestRoot root;
    if (!root.isValid())
        return 1;
    {
        TableStats holder;
        QElapsedTimer t;
        t.start();
        if (!generate(hours)) {
            std::printf("generating the statistics failed\n");
            return 1;
        }
        std::printf("  %d hour rows generated in %.1f s\n", hours * kDrinks, t.nsecsElapsed() / 1e9);
        QDir().mkpath(MarketingDataExport::targetFolder(kDrive));

        // Both ways four times, the first not counted (a warm file cache for
        // each), the other three printed (the table takes the medians).
        std::printf("BASELINE writebytes export\n");
        for (int i = 0; i < 4; ++i) {
            const Result exported = child(QStringLiteral("export"));
            const Result written = child(QStringLiteral("write"), {QString::number(exported.bytes)});
            if (exported.ms < 0 || written.ms < 0) {
                std::printf("the export failed\n");
                return 1;
            }
            if (i == 0) {
                std::printf("  export of %d rows: %lld bytes\n", hours * kDrinks,
                            static_cast<long long>(exported.bytes));
                continue;
            }
            std::printf("BENCH writebytes.year_%d %.3f ms\n", hours, written.ms);
            std::printf("BENCH export.year_%d %.3f ms goal value < 3000 ms\n", hours, exported.ms);
            std::printf("BENCH writebytes.year_%d_peak %.1f MB\n", hours, written.mb);
            std::printf("BENCH export.year_%d_peak %.1f MB goal value < 200 MB\n", hours, exported.mb);
            std::fflush(stdout);
        }

        savePlaylists(true);
        std::printf("BASELINE autocommit playlistsave\n");
        for (int i = 0; i < 3; ++i) {
            std::printf("BENCH autocommit.save_5x50 %.3f ms\n", savePlaylists(false));
            std::printf("BENCH playlistsave.save_5x50 %.3f ms goal value < 500 ms\n", savePlaylists(true));
        }
        std::fflush(stdout);
    }
    return 0;
}
