// initializeDatabase on a fresh, an intact and a large database with one
// column missing, in milliseconds and as a ratio to opening the encrypted
// connection and reading its schema (what every start pays anyway).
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

void report(const char* what, double ms, double baseline)
{
    std::printf("%-58s %9.1f ms  %6.2f x baseline\n", what, ms, ms / baseline);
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
    std::printf("%-58s %9.1f ms\n", "baseline: open with key, read schema", baseline);

    report("initializeDatabase, intact database", medianMs(runs, nothing, initialize), baseline);
    report("initializeDatabase, fresh database", medianMs(runs, removeLive, initialize), baseline);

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
        DatabaseBase::genericQuery(QStringLiteral("ALTER TABLE systemMessages DROP COLUMN date"));
    };
    char label[128];
    std::snprintf(label, sizeof label, "update + initializeDatabase, %d rows, column missing", yearRows);
    report(label, medianMs(runs, dropColumn, [] {
               DatabaseHelper helper;
               DatabaseBase::genericUpdateTable(QStringLiteral("systemMessages"));
               DatabaseHelper::initializeDatabase();
           }), baseline);
    return 0;
}
