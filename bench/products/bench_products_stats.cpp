// Statistics queries, the export and the per-pour write on generated
// encrypted databases of 150,000 and 1,000,000 hour rows.
//
// Every measurement runs in a child process of its own, so that its peak
// memory is its own. Times are medians of three runs, printed with their
// goal and as a ratio to a plain scan of the hour rows measured in the same
// run (the least any query over all rows costs). Last, one process writes
// pours while another exports, and every pour must be counted.
//
//   bench_products_stats [rows...]     default: 150000 1000000
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "tablecups.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tablevalves.h"
#include "tablewatermapping.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QtGlobal>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

// Rows are generated hour by hour, this many per hour, so the row count divided by it (rounded up)
// is the number of hours covered.
const int kRowsPerHour = 17; // a year of hours gives about 150,000 rows
const int kPairs = 60;       // 12 syrups with 5 flavour combinations each

// Runs `step` `runs` times and returns the middle of the sorted times; with three runs that is the
// second fastest, and with an even count the upper of the two middle ones. `runs` must be at least
// one.
double medianMs(int runs, const std::function<void()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        step();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// ru_maxrss is the process's peak so far (in kB on Linux), not its current size, which is why
// every measured task runs in a child process of its own.
long peakRssKb()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Counts only indexes created by a statement (automatic indexes have no sql), so any such index on
// the hour table counts, whichever columns it covers.
bool hasHourIndex()
{
    return DatabaseBase::genericGetColumn(QStringLiteral(
                                              "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                                              "tbl_name = 'pourStatisticsCounts' AND sql IS NOT NULL"))
               .toInt()
        > 0;
}

// The indexes the defaults database defines for the statistics tables.
void ensureIndexes()
{
    // When an index is already there, neither index below is created.
    if (hasHourIndex())
        return;
    std::printf("  note: the hour-row index was not restored with its table; created from the defaults for this run\n");
    DatabaseBase::genericQuery(QStringLiteral("CREATE INDEX pourStatisticsCounts_hour ON pourStatisticsCounts (pour_statistics_id, date)"));
    // IF NOT EXISTS here because the pair table's index can exist even when the hour table's does
    // not.
    DatabaseBase::genericQuery(QStringLiteral("CREATE INDEX IF NOT EXISTS pourStatistics_pair ON pourStatistics (syrup_id, flavor_combination)"));
}

// Tables restored from the defaults, then `rows` hour rows ending this hour.
bool generate(int rows)
{
    if (!(TableSyrups::initializeTable() && TableWaterMapping::initializeTable() && TableStats::initializeTable()))
        return false;
    // The indexes are in place before the bulk insert, so the insert maintains them and the timed
    // queries see them.
    ensureIndexes();
    const QStringList combos{"0", "8", "10,9", "11", "10,11,8"};
    // Twelve entries for the twelve groups of five pairs; groups 9 to 11 reuse syrups 1 to 3 plus
    // 100 so every pair is distinct, e.g. p = 47 gives syrup "101" with combination "10,9".
    const QList<int> syrups{1, 2, 3, 4, 5, 6, 7, 12, 13, 1, 2, 3};
    DatabaseBase::genericQuery(QStringLiteral("BEGIN"));
    for (int p = 0; p < kPairs; ++p)
        DatabaseBase::genericQuery(QStringLiteral("INSERT INTO pourStatistics (syrup_id, flavor_combination) VALUES (?, ?)"),
                                   QVariantList{QString::number(syrups.at(p / 5) + (p >= 45 ? 100 : 0)), combos.at(p % 5)});
    // Rounds up: 150,000 rows give (150000 + 16) / 17 = 8824 hours, the last of them partly
    // filled.
    const int hours = (rows + kRowsPerHour - 1) / kRowsPerHour;
    // The first hour lies hours - 1 before now, truncated to the hour, so the last generated hour
    // is the current one.
    const QString start = QDateTime::currentDateTime().addSecs(-3600LL * (hours - 1)).toString("yyyy-MM-dd HH:00:00");
    // The sequence runs n = 0 to rows - 1; row n falls in hour n / 17 with pair ((n % 17) * 3 + n
    // / 17) % 60 + 1, so the 17 rows of an hour have distinct pairs and the set shifts by one each
    // hour. Example n = 20: hour 1, pair 11, count 1 + 620 % 12 = 9, time 9 * 2340 = 21060.
    const bool ok = DatabaseBase::genericQuery(
        QStringLiteral("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < ?) "
                       "INSERT INTO pourStatisticsCounts (pour_statistics_id, date, count, time, iot_synced) "
                       "SELECT ((n % %1) * 3 + n / %1) % %2 + 1, "
                       "strftime('%Y-%m-%d %H:00:00', ?, '+' || (n / %1) || ' hours'), "
                       "1 + (n * 31) % 12, (1 + (n * 31) % 12) * (2000 + (n * 17) % 3000), 1 FROM seq")
            .arg(kRowsPerHour)
            .arg(kPairs),
        QVariantList{rows - 1, start});
    DatabaseBase::genericQuery(QStringLiteral("COMMIT"));
    // Generation fails unless the entry count matches exactly.
    return ok && TableStats::getNumberOfEntries() == rows;
}

// --- Child tasks: print "RESULT <ms> <peak kB> [extra]" --------------------
int runTask(const QString& task, const QStringList& args)
{
    TableStats stats;
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString yearAgo = QDate::currentDate().addDays(-365).toString("yyyy-MM-dd");
    const QString monthAgo = QDate::currentDate().addDays(-30).toString("yyyy-MM-dd");
    double ms = 0;
    QString extra;
    auto time3 = [&ms](const std::function<void()>& f) { ms = medianMs(3, f); };

    if (task == "open") {
        // A trivial catalogue query, the least cost of any query in this process.
        time3([] { DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM sqlite_master")); });
    } else if (task == "scan") {
        time3([] {
            // Summing two columns forces every hour row to be read; this is the divisor of the "x
            // scan" ratio.
            DatabaseBase::genericGetColumn(QStringLiteral("SELECT sum(count) + sum(time) FROM pourStatisticsCounts"));
        });
    } else if (task == "drinks") {
        time3([&] { stats.getStatsByDrinks(); });
    } else if (task == "flavors") {
        time3([&] { stats.getStatsByFlavors(); });
    } else if (task == "filter") {
        time3([&] { stats.getDataByFilter("1", {"8"}, 9, true); });
    } else if (task == "chart") {
        time3([&] { stats.getChartData("2", {"10", "9"}, 52); });
    } else if (task == "between") {
        time3([&] { stats.getDataByFilterBetweenDates(monthAgo, today); });
    } else if (task == "graphSyrups") {
        time3([&] { stats.getGraphDataSyrups(yearAgo, today); });
    } else if (task == "graphFlavors") {
        time3([&] { stats.getGraphDataFlavors("1", yearAgo, today); });
    } else if (task == "graph") {
        time3([&] { stats.getGraphData(yearAgo, today); });
    } else if (task == "firstDate") {
        time3([&] { TableStats::getStatsFirstDate(); });
    } else if (task == "exportStream") {
        // n is reset for each of the three runs, so extra holds the row count of the last one; the
        // parent compares it with the generated row count.
        qint64 n = 0;
        time3([&] {
            n = 0;
            stats.getDataForExport([&n](const StatData& d) {
                n += d.date.size() > 0;
                return true;
            });
        });
        extra = QString::number(n);
    } else if (task == "exportList") {
        int n = 0;
        time3([&] { n = stats.getDataForExport().size(); });
        extra = QString::number(n);
    } else if (task == "pour" || task == "pourNoIndex") {
        // The dropped index stays dropped in the database file, so later children of the same size
        // see it gone.
        if (task == "pourNoIndex")
            DatabaseBase::genericQuery(QStringLiteral("DROP INDEX IF EXISTS pourStatisticsCounts_hour"));
        // Five batches of 40 pours: the median batch, per pour.
        const int pours = 40;
        const QDateTime now = QDateTime::currentDateTime();
        // Five batches of 40 pours at one instant over syrups 1 to 7; the median batch time
        // divided by 40 gives milliseconds per pour.
        ms = medianMs(5, [&] {
                 for (int i = 0; i < pours; ++i)
                     TableStats::recordPour(QString::number(1 + i % 7), {"8"}, now, 1, 3000);
             })
             / pours;
    } else if (task == "writer") {
        // Pours of a pair of its own, one by one, each a new or updated hour row.
        const int pours = args.value(0).toInt();
        const QDateTime base = QDateTime::currentDateTime();
        double worst = 0;
        QElapsedTimer all;
        all.start();
        for (int i = 0; i < pours; ++i) {
            QElapsedTimer t;
            t.start();
            // Syrup 77 appears in no generated pair, so its counts can be summed apart afterwards;
            // times cycle over the last 50 hours, so after the first 50 pours each pour lands on
            // an hour already written.
            if (!TableStats::recordPour(QStringLiteral("77"), {"0"}, base.addSecs(-3600LL * (i % 50)), 1, 1000))
                std::printf("writer: pour %d failed\n", i);
            worst = std::max(worst, t.nsecsElapsed() / 1e6);
        }
        // Mean milliseconds per pour; extra carries the slowest pour with one decimal.
        ms = all.nsecsElapsed() / 1e6 / pours;
        extra = QString::number(worst, 'f', 1);
    } else if (task == "exporter") {
        // Mean milliseconds per export run, with a callback that accepts every row.
        const int runs = args.value(0).toInt();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < runs; ++i)
            stats.getDataForExport([](const StatData&) { return true; });
        ms = t.nsecsElapsed() / 1e6 / runs;
    } else {
        // An unknown task prints no RESULT line, so the parent's Result keeps its -1 values.
        return 2;
    }
    std::printf("RESULT %.3f %ld %s\n", ms, peakRssKb(), qPrintable(extra));
    return 0;
}

// The -1 defaults remain when the child printed no RESULT line, e.g. after it failed or crashed.
struct Result
{
    double ms = -1;
    double mb = -1;
    QString extra;
};

QProcess* startChild(const QString& task, const QStringList& args = {})
{
    // On the heap so two children can run at once; finish() deletes it, so each started child must
    // be passed to finish exactly once.
    auto* p = new QProcess;
    // Only stderr is forwarded; stdout is kept for parsing the RESULT line.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), QStringList{"child", task} + args);
    return p;
}

Result finish(QProcess* p)
{
    Result r;
    // Waits with no time limit; if several RESULT lines appear the last one wins, and peak kB are
    // turned into MB.
    p->waitForFinished(-1);
    for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> f = line.split(' ');
        r.ms = f.value(1).toDouble();
        r.mb = f.value(2).toDouble() / 1024.0;
        r.extra = QString::fromUtf8(f.value(3));
    }
    delete p;
    return r;
}

Result child(const QString& task, const QStringList& args = {})
{
    return finish(startChild(task, args));
}

// The table line of scripts/bench-table.py: the figure in stack "stats<rows>"
// and, in stack "scan<rows>", the scan of the hour rows it is set against.
void benchLine(int rows, const char* key, const Result& r, double goalMs, double baselineMs)
{
    // The BASELINE line pairs stack "scan<rows>" with "stats<rows>", then both figures follow
    // under the same key.
    std::printf("BASELINE scan%d stats%d\n", rows, rows);
    std::printf("BENCH scan%d.%s %.3f ms n=3\n", rows, key, baselineMs);
    if (goalMs > 0)
        std::printf("BENCH stats%d.%s %.3f ms n=3 goal value < %.0f ms\n", rows, key, r.ms, goalMs);
    else
        std::printf("BENCH stats%d.%s %.3f ms n=3\n", rows, key, r.ms);
}

void line(const char* what, const Result& r, double goalMs, double baselineMs)
{
    // The ratio divides by the scan time: a 500 ms query against a 200 ms scan prints 2.50 x scan.
    // Baseline lines pass goal 0 and print no ratio.
    const char* mark = goalMs <= 0 ? "" : (r.ms <= goalMs ? "ok" : "OVER GOAL");
    if (goalMs > 0)
        std::printf("  %-36s %9.1f ms  goal < %6.0f ms %-9s %7.2f x scan  peak %6.1f MB\n", what, r.ms, goalMs, mark,
                    r.ms / baselineMs, r.mb);
    else
        std::printf("  %-36s %9.1f ms  %34s peak %6.1f MB\n", what, r.ms, "", r.mb);
    std::fflush(stdout);
}

int runSize(int rows)
{
    TestRoot root;
    if (!root.isValid())
        return 1;
    {
        // The holder's block ends before any child starts; each child constructs its own.
        TableStats holder;
        QElapsedTimer t;
        t.start();
        if (!generate(rows)) {
            std::printf("generating %d rows failed\n", rows);
            return 1;
        }
        std::printf("\n%d hour rows (%d hours, %d pairs), generated in %.1f s\n", rows,
                    (rows + kRowsPerHour - 1) / kRowsPerHour, kPairs, t.elapsed() / 1000.0);
    }
    // Open and scan are measured first because every later line is set against them.
    const Result open = child("open");
    const Result scan = child("scan");
    line("baseline: open with key", open, 0, 1);
    line("baseline: scan of the hour rows", scan, 0, 1);
    const struct { const char* task; const char* label; double goal; } queries[] = {
        {"drinks", "getStatsByDrinks", 1000},
        {"flavors", "getStatsByFlavors", 1000},
        {"filter", "getDataByFilter (syrup, 9 weeks)", 1000},
        {"chart", "getChartData (syrup, 52 weeks)", 1000},
        {"between", "getDataByFilterBetweenDates (30 d)", 1000},
        {"graphSyrups", "getGraphDataSyrups (365 d)", 1000},
        {"graphFlavors", "getGraphDataFlavors (365 d)", 1000},
        {"graph", "getGraphData (365 d)", 1000},
        {"firstDate", "getStatsFirstDate", 1000},
        {"exportStream", "export, row by row", 3000},
        {"exportList", "export, as one list", 3000},
    };
    // At a million rows or more the time goals are switched off and only the export's peak memory
    // is judged.
    const bool large = rows >= 1000000;
    for (const auto& q : queries) {
        // The time goals are set for 150,000 rows; at 1,000,000 the goal is
        // the export's peak memory.
        const double goal = large ? 0 : q.goal;
        const Result r = child(q.task);
        line(q.label, r, goal, scan.ms);
        benchLine(rows, q.task, r, goal, scan.ms);
        if (q.task == QLatin1String("exportStream") || q.task == QLatin1String("exportList")) {
            // Both export forms report how many rows they delivered, which must equal the
            // generated count.
            if (r.extra.toInt() != rows)
                std::printf("  !! export gave %s rows\n", qPrintable(r.extra));
            if (large) {
                std::printf("  %-36s peak %6.1f MB  goal < 200 MB %s  (%.1f x open)\n", "  memory at 1,000,000 rows",
                            r.mb, r.mb < 200 ? "ok" : "OVER GOAL", r.mb / open.mb);
                // The peak of the three runs of the child (stricter than their median).
                std::printf("BASELINE open%d statsmem%d\n", rows, rows);
                std::printf("BENCH open%d.%s_peak %.1f MB\n", rows, q.task, open.mb);
                std::printf("BENCH statsmem%d.%s_peak %.1f MB n=3 goal value < 200 MB\n", rows, q.task, r.mb);
            }
        }
    }
    // pour must run before pourNoIndex, since the latter drops the hour index from the shared
    // database for good.
    if (!large) {
        const Result pour = child("pour");
        const Result noIndex = child("pourNoIndex");
        std::printf("  %-36s %9.3f ms  goal < 5 ms %s\n", "per pour (look-up, update)", pour.ms,
                    pour.ms < 5 ? "ok" : "OVER GOAL");
        std::printf("  %-36s %9.3f ms  (%.1f x with index)\n", "per pour without the hour index", noIndex.ms,
                    noIndex.ms / pour.ms);
        // Against the same update without the hour index.
        std::printf("BASELINE noindex%d pour%d\n", rows, rows);
        std::printf("BENCH noindex%d.per_pour %.3f ms n=5\n", rows, noIndex.ms);
        std::printf("BENCH pour%d.per_pour %.3f ms n=5 goal value < 5 ms\n", rows, pour.ms);
    }
    return 0;
}

// One process writes pours while another exports: every pour is counted.
int runConcurrent()
{
    TestRoot root;
    if (!root.isValid())
        return 1;
    TableStats holder;
    if (!generate(150000))
        return 1;
    const int pours = 400;
    // Both children run at the same time on one database: four export runs against 400 single
    // pours.
    QProcess* exporter = startChild("exporter", {"4"});
    QProcess* writer = startChild("writer", {QString::number(pours)});
    // Both children are awaited before counting, so every pour has been committed or lost.
    const Result w = finish(writer);
    const Result e = finish(exporter);
    // Each pour records a count of 1 on syrup 77, so the sum equals the pours written unless some
    // were lost.
    const int counted = DatabaseBase::genericGetColumn(QStringLiteral(
        "SELECT sum(count) FROM pourStatisticsCounts c JOIN pourStatistics p ON p.id = c.pour_statistics_id "
        "WHERE p.syrup_id = 77")).toInt();
    std::fflush(stdout);
    std::printf("\nwriter and exporter at once, 150000 rows: %d pours written, %d counted %s\n", pours, counted,
                counted == pours ? "ok" : "POURS LOST");
    std::printf("  per pour %.2f ms, slowest pour %s ms; export %.0f ms per run\n", w.ms, qPrintable(w.extra), e.ms);
    return counted == pours ? 0 : 1;
}

// Debug lines of the code under measurement would bury the figures
// (BENCH_VERBOSE=1 shows them).
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Read once; any value of BENCH_VERBOSE, even "0", counts as set. Only debug messages are
    // dropped, and warnings always print.
    static const bool verbose = qEnvironmentVariableIsSet("BENCH_VERBOSE");
    if (type != QtDebugMsg || verbose)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// A step in a process of its own: a thread's connection keeps the file it
// was made for, so each install tree gets a fresh process.
int runInProcess(const QStringList& args)
{
    QProcess p;
    // Forwarded channels let the step's figures go straight to this process's output.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    // A crash counts as failure, 1.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    qInstallMessageHandler(quietHandler);
    QSqlCipher::registerDriver();
    const QStringList args = app.arguments().mid(1);
    // Child mode runs one measured task and exits with its code; the parent only reads its RESULT
    // line.
    if (args.value(0) == QLatin1String("child")) {
        TableStats holder;
        return runTask(args.value(1), args.mid(2));
    }
    if (args.value(0) == QLatin1String("size"))
        return runSize(args.value(1).toInt());
    if (args.value(0) == QLatin1String("concurrent"))
        return runConcurrent();

    // Arguments that are not numbers become 0 rows.
    QList<int> sizes;
    for (const QString& a : args)
        sizes << a.toInt();
    if (sizes.isEmpty())
        sizes = {150000, 1000000};
    std::printf("Pour statistics on generated encrypted databases (times: median of 3)\n");
    std::fflush(stdout);
    int rc = 0;
    // Each size runs in a fresh process with its own install tree; or-ing the exit codes makes the
    // run fail if any step failed, and the concurrent check always runs last.
    for (int rows : sizes)
        rc |= runInProcess({QStringLiteral("size"), QString::number(rows)});
    rc |= runInProcess({QStringLiteral("concurrent")});
    return rc;
}
