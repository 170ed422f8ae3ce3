// The time the service menu stands still when it opens: the new-software
// page's checkForNewSoftware (run on the real page in the root page) with
// 200 packages in the update folder, against a bare listing of that folder.
// And the Backup & Restore page's eight table restores at once on a
// database holding a year of pour statistics (8760 hours by 30 drinks),
// against the same restores on the fresh database.
//
// Output lines: "BENCH <stack>.<name> <value> <unit> [goal]".
#include "databasebase.h"
#include "filehelper.h"
#include "privatebus.h"
#include "shellobjects.h"
#include "tablecups.h"
#include "tabledictionary.h"
#include "tableflavorcombos.h"
#include "tablemessages.h"
#include "tableplaylist.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tablewatermapping.h"
#include "testroot.h"
#include "tidewellpaths.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// All messages are dropped unless TIDEWELL_BENCH_VERBOSE is set. When it is set, only warnings and
// more severe messages are printed.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type >= QtWarningMsg && qEnvironmentVariableIsSet("TIDEWELL_BENCH_VERBOSE"))
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// The vector is taken by value, so sorting leaves the caller's samples alone. For even sizes this
// returns the upper middle value. An empty vector gives −1, the same value restoreAll returns on
// failure.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Writes count one-byte files. For example, count = 200 gives names from quenwick-1.100.00 to
// quenwick-1.299.00, with modification times one minute apart starting 30 days ago. The first file
// that cannot be written returns false.
bool layPackages(int count)
{
    const QString folder = TidewellPaths::updatesDir();
    QDir().mkpath(folder);
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("quenwick-1.%1.00.tar.gz").arg(100 + i));
        if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
            return false;
        f.setFileTime(base.addSecs(i * 60), QFileDevice::FileModificationTime);
    }
    return true;
}

void checkBench(int packages)
{
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    ShellObjects objects([] {
        TableDictionary::setDictionaryValue(QStringLiteral("setupCustomized"), QStringLiteral("true"));
    });
    objects.publish(view.rootContext());
    view.setSource(QUrl(QStringLiteral("qrc:/Wrenchdeck/qml/main.qml")));
    // The page is looked up by object name under the root item. If there is no root or no page,
    // the message is printed and no BENCH lines follow.
    QObject* page = view.rootObject() ? view.rootObject()->findChild<QObject*>(QStringLiteral("newSoftware")) : nullptr;
    if (!page || !layPackages(packages)) {
        std::printf("the update page or the packages are missing\n");
        return;
    }
    const QString folder = TidewellPaths::updatesDir();
    FileHelper helper;
    std::vector<double> listing, check;
    // Each of the 21 rounds lists the folder and then runs the check, so both see the same folder.
    // The median is the 11th sorted value.
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        const QStringList names = helper.getAllInFolder(folder);
        listing.push_back(t.nsecsElapsed() / 1e6);
        if (names.size() != packages)
            std::printf("listing found %d\n", int(names.size()));
        t.start();
        // The timing covers the whole call to the page's checkForNewSoftware.
        QMetaObject::invokeMethod(page, "checkForNewSoftware");
        check.push_back(t.nsecsElapsed() / 1e6);
    }
    // This is checked once, after all rounds. The figures are printed either way.
    if (!page->property("newSoftwareAvail").toBool())
        std::printf("no package offered\n");
    std::printf("BASELINE listing checkfornewsoftware\n");
    std::printf("BENCH listing.%d_packages %.3f ms n=21\n", packages, median(listing));
    std::printf("BENCH checkfornewsoftware.%d_packages %.3f ms n=21 goal value < 20 ms\n", packages, median(check));
}

bool fillStatistics(int hours)
{
    const int drinks = 30;
    // All inserts run inside one transaction, but only the result of the generated insert is
    // returned.
    DatabaseBase::genericQuery(QStringLiteral("BEGIN"));
    for (int p = 0; p < drinks; ++p)
        DatabaseBase::genericQuery(QStringLiteral("INSERT INTO pourStatistics (syrup_id, flavor_combination) VALUES (?, '0')"),
                                   QVariantList{1 + p % 6});
    const QString start = QDateTime::currentDateTime().addSecs(-3600LL * (hours - 1)).toString("yyyy-MM-dd HH:00:00");
    // The sequence n runs from 0 to hours × drinks − 1, which is 262800 rows for 8760 hours.
    // pour_statistics_id cycles through 1…30. The date advances one hour every 30 rows, starting
    // hours − 1 hours before now, so the last hour is the current one. QString::arg replaces only
    // %1; strftime's %Y, %m, %d and %H are not numbered and stay as they are.
    const bool ok = DatabaseBase::genericQuery(
        QStringLiteral("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < ?) "
                       "INSERT INTO pourStatisticsCounts (pour_statistics_id, date, count, time, iot_synced) "
                       "SELECT n % %1 + 1, strftime('%Y-%m-%d %H:00:00', ?, '+' || (n / %1) || ' hours'), "
                       "1 + n % 12, 2000 + n % 3000, 1 FROM seq")
            .arg(drinks),
        QVariantList{hours * drinks - 1, start});
    DatabaseBase::genericQuery(QStringLiteral("COMMIT"));
    return ok;
}

// The page's eight table toggles, in its order.
double restoreAll()
{
    // ok is put on the right of each &&, so every restore still runs after an earlier one fails.
    QElapsedTimer t;
    t.start();
    bool ok = TableDictionary::restoreTableDefaults();
    ok = TableSyrups::restoreTableDefaults() && ok;
    ok = TablePlaylist::restoreTableDefaults() && ok;
    ok = TableMessages::restoreTableDefaults() && ok;
    ok = TableStats::restoreTableDefaults() && ok;
    ok = TableWaterMapping::restoreTableDefaults() && ok;
    ok = TableFlavorCombos::restoreTableDefaults() && ok;
    ok = TableCups::restoreTableDefaults() && ok;
    const double ms = t.nsecsElapsed() / 1e6;
    return ok ? ms : -1;
}

void restoreBench(int hours)
{
    TableStats holder;
    std::vector<double> fresh, year;
    // Each of the three rounds times a restore on the current database, adds the statistics, and
    // then times the restore again. Any failure in adding the statistics stops the benchmark
    // without printing figures.
    for (int i = 0; i < 3; ++i) {
        fresh.push_back(restoreAll());
        if (!fillStatistics(hours)) {
            std::printf("generating the statistics failed\n");
            return;
        }
        year.push_back(restoreAll());
    }
    std::printf("BASELINE fresh year\n");
    std::printf("BENCH fresh.restore_8_tables %.3f ms n=3\n", median(fresh));
    std::printf("BENCH year.restore_8_tables %.3f ms n=3 goal value < 2000 ms\n", median(year));
}

} // namespace

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);
    TestRoot root;
    // An invalid TestRoot ends the program with status 1 before either benchmark runs.
    if (!root.isValid())
        return 1;
    checkBench(200);
    restoreBench(8760);
    return 0;
}
