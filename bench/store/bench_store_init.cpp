// initializeDatabase on a fresh, an intact and a large database with one
// column missing, in milliseconds; the baseline of each (stack "open") is
// opening the encrypted connection and reading its schema, what every start
// pays anyway. Prints "BENCH <stack>.<name> <value> <unit>" lines.
#include "databasehelper.h"
#include "qsqlcipherdriver.h"
#include "sqlquery.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The median of `runs` timings of `step`; `prepare` runs untimed before each.
double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        step();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void report(const char* name, double ms, double baseline)
{
    std::printf("BENCH open.%s %.3f ms\n", name, baseline);
    std::printf("BENCH init.%s %.3f ms\n", name, ms);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QSqlCipher::registerDriver();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wrenchdeck"));
    TestRoot root;
    if (!root.isValid())
        return 1;
    SqlQuery::lockRetryMs = 20;
    const int runs = 5;
    const auto nothing = [] {};
    const auto removeLive = [] { QFile::remove(TidewellPaths::liveDatabaseFile()); };
    const auto initialize = [] {
        DatabaseHelper helper;
        DatabaseHelper::initializeDatabase();
    };

    initialize();
    const double baseline = medianMs(runs, nothing, [] {
        DatabaseHelper helper;
        DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    });
    std::printf("BASELINE open init\n");
    report("intact_ms", medianMs(runs, nothing, initialize), baseline);
    report("fresh_ms", medianMs(runs, removeLive, initialize), baseline);

    // A year of hourly rows (20 an hour) in systemMessages, one column gone.
    removeLive();
    initialize();
    const int yearRows = 365 * 24 * 20;
    {
        DatabaseHelper helper;
        DatabaseBase::genericQuery(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO systemMessages (name, type, date, msg) "
            "SELECT 'Pourdeck', 'Message', '01-01-24 00:00:00', 'message number ' || i FROM n").arg(yearRows));
    }
    const auto dropColumn = [] {
        DatabaseHelper helper;
        for (const char* sql : {
                 "CREATE TABLE lessMessages (id INTEGER PRIMARY KEY, name TEXT, type TEXT, msg TEXT)",
                 "INSERT INTO lessMessages SELECT id, name, type, msg FROM systemMessages",
                 "DROP TABLE systemMessages",
                 "ALTER TABLE lessMessages RENAME TO systemMessages",
             })
            DatabaseBase::genericQuery(QString::fromLatin1(sql));
    };
    report("year_of_rows_column_missing_ms", medianMs(runs, dropColumn, [] {
               DatabaseHelper helper;
               DatabaseBase::genericUpdateTable(QStringLiteral("systemMessages"));
               DatabaseHelper::initializeDatabase();
           }), baseline);
    return 0;
}
