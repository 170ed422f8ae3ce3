// Figures of portion control and the statistics collector, each with a
// baseline measured in the same run on the same encrypted file:
// - statistics recorded per second ("stats" argument; run-bench runs it on
//   two loaded cores): pours (one pour record and four valve times each)
//   sent through EventSignaler as the pages send them, as fast as the
//   statistics worker writes them, for a minute in six windows of 10 s (the
//   table takes the median); after each window, the same writes made as one
//   transaction. Goal: at least 4 pours/s, twice the peak of a dispenser's
//   two boards starting a pour about once a second each. At the end every
//   pour and every valve time must be in the file, or the run fails;
// - CrewServiceController::reload with 20 brands, 6 waters and 8 flavours
//   per side and 5 cups, against one query per list (goal: at most 300 ms);
// - CrewServiceController::startPour until the hardware manager's stand-in
//   prints the uiMFVPour call (stamped as the line is read), against the
//   same call sent straight on the bus from this thread (goals: p50 at most
//   2 ms, p99 at most 10 ms), and the time spent inside the GUI call (goal:
//   at most 0.2 ms).
// Runs on a private session bus and install tree of its own.
//
//   bench_crewservice              portion control
//   bench_crewservice stats [s]    the statistics collector (default 60 s)
#include "crewservicecontroller.h"
#include "peerprocess.h"
#include "pourapplication.h"
#include "pourevent.h"
#include "poureventsignaler.h"
#include "pourtest.h"
#include "privatebus.h"
#include "qsqlcipherdriver.h"
#include "selectionitem.h"
#include "statscontroller.h"
#include "tablecups.h"
#include "tabledictionary.h"
#include "tablestats.h"
#include "tablevalves.h"
#include "testroot.h"
#include "valvekeep.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> v, int pct)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * size_t(pct) / 100)];
}

void bench(const char* stack, const char* name, double value, const char* unit, const char* goal = "")
{
    std::printf("BENCH %s.%s %.3f %s %s\n", stack, name, value, unit, goal);
    std::fflush(stdout);
}

void drain(QObject* worker)
{
    QMetaObject::invokeMethod(worker, [] {}, Qt::BlockingQueuedConnection);
}

// 20 brands and 6 waters per side, 8 flavours per side, 5 cups.
bool fillFixture()
{
    DatabaseBase base;
    bool ok = DatabaseBase::genericQuery(QStringLiteral("DELETE FROM syrups"));
    ok = DatabaseBase::genericQuery(QStringLiteral("DELETE FROM cups")) && ok;
    const QString insert = QStringLiteral(
        "INSERT INTO syrups (type, name, imageName, ratio, leftValves, rightValves, waterValves, coverflowOrderLeft, "
        "coverflowOrderRight, calories) VALUES (?, ?, ?, '5.0', ?, ?, ?, ?, ?, '')");
    for (int i = 1; i <= 20; ++i)
        ok = DatabaseBase::genericQuery(insert, QVariantList{"brand", QStringLiteral("Brand %1's").arg(i),
                                                             QStringLiteral("/b%1.png").arg(i), QString::number(i),
                                                             QString::number(21 - i), i % 2 ? "CW" : "PW", i, 20 - i})
             && ok;
    for (int i = 1; i <= 6; ++i)
        ok = DatabaseBase::genericQuery(insert, QVariantList{"water", QStringLiteral("Water %1").arg(i),
                                                             QStringLiteral("/w%1.png").arg(i),
                                                             QString::number(10 + i), QString::number(10 + i),
                                                             i % 2 ? "CW" : "PW", 30 + i, 30 + i})
             && ok;
    for (int i = 1; i <= 8; ++i)
        ok = DatabaseBase::genericQuery(insert, QVariantList{"flavor", QStringLiteral("Flavor %1").arg(i),
                                                             QStringLiteral("/f%1.png").arg(i), QString::number(i),
                                                             QString::number(i), "NW", 0, 0})
             && ok;
    for (int i = 1; i <= 5; ++i)
        ok = TableCups::insert(QStringLiteral("/cup.png"), QStringLiteral("C%1").arg(i), 1.0f + i) && ok;
    for (const char* key : {"brandsEnabled", "flavorsEnabled"})
        ok = TableDictionary::setDictionaryValue(QString::fromLatin1(key), QStringLiteral("1")) && ok;
    ok = TableDictionary::setDictionaryValue(QStringLiteral("waterEnabled"), QStringLiteral("6")) && ok;
    return ok;
}

// Four valves: two syrups, plain water 1 and a flavour (valves 5, 6, 3, 15).
const int kValves[] = {5, 6, 3, 15};

// What the file holds: the pours counted and each board's four valve times.
struct Recorded
{
    qint64 pours = 0;
    qint64 valveMs[2][4] = {};
};

Recorded recorded()
{
    Recorded r;
    r.pours = DatabaseBase::genericGetColumn(QStringLiteral("SELECT sum(count) FROM pourStatisticsCounts"))
                  .toLongLong();
    for (int board = 0; board < 2; ++board) {
        for (int v = 0; v < 4; ++v)
            TableValves::readValveTime(StatsController::valveName(board, kValves[v]), &r.valveMs[board][v]);
    }
    return r;
}

// Pours through the collector for `seconds` in six windows, each followed by
// the same writes as one transaction; false when a record is missing at the
// end.
bool statistics(QObject* statsWorker, int seconds)
{
    int mask = 0;
    for (int n : kValves)
        mask |= 1 << StatsController::valveBit(n);
    const Recorded before = recorded();
    qint64 pours[2] = {0, 0}; // per board
    EventSignaler* signaler = EventSignaler::createInstance();
    QElapsedTimer clock;
    QString windows;
    for (int window = 0; window < 6; ++window) {
        // Four pours in flight at most: the worker is never idle, and never
        // far behind.
        int sent = 0;
        clock.start();
        while (clock.nsecsElapsed() < qint64(seconds) * 1000000000 / 6) {
            for (int i = 0; i < 4; ++i, ++sent) {
                const int board = sent % 2;
                signaler->collectPourStat(QString::number(1 + sent % 20), QStringLiteral("%1,").arg(1 + sent % 8), 1,
                                          3000);
                signaler->collectValveStat(board, mask, 3000);
                ++pours[board];
            }
            drain(statsWorker);
        }
        const double perSecond = sent / (clock.nsecsElapsed() / 1e9);
        windows += QStringLiteral(" %1").arg(perSecond, 0, 'f', 1);

        // The same writes as one transaction, from this thread.
        const QDateTime now = QDateTime::currentDateTime();
        const int batch = 40;
        clock.start();
        DatabaseBase::genericQuery(QStringLiteral("BEGIN"));
        for (int i = 0; i < batch; ++i) {
            TableStats::recordPour(QString::number(1 + i % 20), {QString::number(1 + i % 8)}, now, 1, 3000);
            for (int n : kValves) {
                const QString name = StatsController::valveName(i % 2, n);
                qint64 total = 0;
                if (TableValves::readValveTime(name, &total))
                    TableValves::setValveTime(name, total + 3000);
            }
            ++pours[i % 2];
        }
        DatabaseBase::genericQuery(QStringLiteral("COMMIT"));
        const double baseline = batch / (clock.nsecsElapsed() / 1e9);
        bench("crew", "stats_pours_per_s", perSecond, "pours/s", "goal value >= 4 pours/s");
        bench("crew-baseline", "stats_pours_per_s", baseline, "pours/s");
    }

    const Recorded after = recorded();
    bool whole = after.pours - before.pours == pours[0] + pours[1];
    for (int board = 0; board < 2; ++board) {
        for (int v = 0; v < 4; ++v)
            whole = whole && after.valveMs[board][v] - before.valveMs[board][v] == 3000 * pours[board];
    }
    std::printf("  statistics: pours/s in each window:%s; %lld pours with four valves each written, %lld counted%s\n",
                qPrintable(windows), static_cast<long long>(pours[0] + pours[1]),
                static_cast<long long>(after.pours - before.pours),
                whole ? ", every valve time in the file" : "; RECORDS MISSING");
    return whole;
}

void reload(CrewServiceController& crew)
{
    std::vector<double> full, lists;
    QElapsedTimer clock;
    for (int i = 0; i < 7; ++i) {
        clock.start();
        crew.reload();
        full.push_back(clock.nsecsElapsed() / 1e6);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        clock.start();
        for (const char* sql :
             {"SELECT name FROM syrups WHERE type='flavor' AND leftValves!='' order by leftValves asc",
              "SELECT name FROM syrups WHERE type='flavor' AND rightValves!='' order by rightValves asc",
              "SELECT name FROM syrups WHERE (type='' OR type='brand') AND leftValves!='' ORDER BY "
              "coverflowOrderLeft DESC",
              "SELECT name FROM syrups WHERE (type='' OR type='brand') AND rightValves!='' ORDER BY "
              "coverflowOrderRight DESC",
              "SELECT name FROM syrups WHERE (type='' OR (type='water' and waterValves ='PW') OR (type='water' and "
              "waterValves ='CW')) AND rightValves!='' ORDER BY coverflowOrderLeft DESC"})
            DatabaseBase::genericGetColumnList(QString::fromLatin1(sql));
        TableCups::getCups();
        lists.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("  reload: %d left brands, %d right brands, %d waters, %d flavours, %d cups per side\n",
                int(crew.brands(0).size()), int(crew.brands(1).size()), int(crew.waters(0).size()),
                int(crew.flavors(0).size()), int(crew.cups(0).size()));
    bench("crew", "reload_ms", percentile(full, 50), "ms", "n=7 goal value <= 300 ms");
    bench("crew-baseline", "reload_ms", percentile(lists, 50), "ms", "n=7");
}

bool pourLatency(CrewServiceController& crew, PeerProcess& valvekeep, QObject* valvekeepWorker)
{
    crew.reload();
    crew.brands(0).at(0)->setSelected(true);
    crew.waters(0).at(0)->setSelected(true);
    std::vector<double> viaCrew, direct, inCall;
    QElapsedTimer clock;
    const int rounds = 300;
    for (int i = -20; i < rounds; ++i) {
        clock.start();
        QDBusMessage m = QDBusMessage::createMethodCall("org.tidewell.valvekeep", "/", "org.tidewell.valvekeep",
                                                        "uiMFVPour");
        m.setArguments({130u, 5u, 0u});
        QDBusConnection::sessionBus().send(m);
        if (valvekeep.waitFor("call uiMFVPour").isNull())
            return false;
        const double tDirect = clock.nsecsElapsed() / 1e6;
        drain(valvekeepWorker);

        clock.start();
        crew.startPour(0);
        const double tCall = clock.nsecsElapsed() / 1e6;
        if (valvekeep.waitFor("call uiMFVPour").isNull())
            return false;
        const double tPour = clock.nsecsElapsed() / 1e6; // stamped as the line is read
        crew.stopPour(0, 100);
        if (valvekeep.waitFor("call uiMFVPour 0 0 0").isNull())
            return false;
        drain(valvekeepWorker);
        if (i >= 0) {
            direct.push_back(tDirect);
            viaCrew.push_back(tPour);
            inCall.push_back(tCall);
        }
    }
    bench("crew", "startPour_to_uiMFVPour_p50", percentile(viaCrew, 50), "ms", "n=300 goal value <= 2 ms");
    bench("crew", "startPour_to_uiMFVPour_p99", percentile(viaCrew, 99), "ms", "n=300 goal value <= 10 ms");
    bench("crew-baseline", "startPour_to_uiMFVPour_p50", percentile(direct, 50), "ms", "n=300");
    bench("crew-baseline", "startPour_to_uiMFVPour_p99", percentile(direct, 99), "ms", "n=300");
    bench("crew", "startPour_gui_call_p50", percentile(inCall, 50), "ms", "n=300 goal value <= 0.2 ms");
    bench("crew", "startPour_gui_call_p99", percentile(inCall, 99), "ms", "n=300");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    PrivateBus::ensure(argc, argv);
    QSqlCipher::registerDriver();
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    Application app(argc, argv);
    TestRoot root;
    if (!root.isValid() || !PourTest::prepareDatabase(QStringLiteral("oskan")) || !fillFixture()) {
        std::fprintf(stderr, "bench_crewservice: no install tree\n");
        return 1;
    }
    DatabaseBase db;
    PeerProcess valvekeep;
    if (!valvekeep.start({"--own", "valvekeep"})) {
        std::fprintf(stderr, "bench_crewservice: no peer\n");
        return 1;
    }
    std::printf("BASELINE crew-baseline crew\n");

    QThread valvekeepThread;
    auto* valvekeepWorker = new Valvekeep;
    valvekeepWorker->moveToThread(&valvekeepThread);
    valvekeepThread.start();
    StatsThread statsThread(4500);
    auto* statsWorker = new StatsController;
    statsWorker->moveToThread(&statsThread);
    statsThread.start();

    // "stats [seconds]": the statistics figure alone; else the others.
    const QStringList args = app.arguments();
    bool ok = true;
    if (args.value(1) == QLatin1String("stats")) {
        ok = statistics(statsWorker, args.size() > 2 ? args.value(2).toInt() : 60);
    } else {
        CrewServiceController crew;
        reload(crew);
        ok = pourLatency(crew, valvekeep, valvekeepWorker);
    }

    for (QThread* t : {static_cast<QThread*>(&statsThread), &valvekeepThread}) {
        t->requestInterruption();
        t->quit();
        t->wait(10000);
    }
    delete statsWorker;
    delete valvekeepWorker;
    return ok ? 0 : 1;
}
