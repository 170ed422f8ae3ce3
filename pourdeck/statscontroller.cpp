#include "statscontroller.h"

#include "databasebase.h"
#include "poureventsignaler.h"
#include "sqlquery.h"
#include "tablestats.h"
#include "tablevalves.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QStringList>

QMutex StatsController::statsDataMutex;

namespace {

// Per valve number 1 to 18: its bit in a board's valve mask and its names
// on board 0 (left) and board 1 (right). Bits 4-7, 18-23 and 28-31 stand
// for no valve.
struct ValveName
{
    int bit;
    const char* left;
    const char* right;
};

const ValveName kValves[StatsController::valveCount] = {
    {0, "CW1", "CW3"},  {1, "CW2", "CW4"},  {2, "PW1", "PW3"},  {3, "PW2", "PW4"},  {8, "S1", "S8"},
    {9, "S2", "S9"},    {10, "S3", "S10"},  {11, "S4", "S11"},  {12, "S5", "S12"},  {13, "S6", "S13"},
    {14, "S7", "S14"},  {15, "A1", "A4"},   {16, "A2", "A5"},   {17, "A3", "A6"},   {24, "F1", "F5"},
    {25, "F2", "F6"},   {26, "F3", "F7"},   {27, "F4", "F8"},
};

bool stopping()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

StatsController::StatsController(QObject* parent)
    : QObject(parent)
{
    EventSignaler* signaler = EventSignaler::createInstance();
    connect(signaler, &EventSignaler::signalCollectPourStat, this, &StatsController::collectPourStat);
    connect(signaler, &EventSignaler::signalCollectValveStat, this, &StatsController::collectValveStat);
}

int StatsController::valveBit(int n)
{
    return n >= 1 && n <= valveCount ? kValves[n - 1].bit : -1;
}

QString StatsController::valveName(int board, int n)
{
    if (n < 1 || n > valveCount || (board != 0 && board != 1))
        return QString();
    return QString::fromLatin1(board == 0 ? kValves[n - 1].left : kValves[n - 1].right);
}

void StatsController::collectPourStat(QString brandId, QString flavors, int count, int msec)
{
    QMutexLocker lock(&statsDataMutex);
    if (flavors.endsWith(QLatin1Char(',')))
        flavors.chop(1);
    if (flavors.isEmpty())
        flavors = QStringLiteral("0");
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList flavorIds = flavors.split(QLatin1Char(','));

    TableStats stats;
    const auto dropped = [&] {
        if (stopping())
            qWarning().noquote() << QStringLiteral("Stat: pour record dropped at quit: brand \"%1\" flavors \"%2\" "
                                                   "count %3 msec %4 at %5")
                                        .arg(brandId, flavors)
                                        .arg(count)
                                        .arg(msec)
                                        .arg(now.toString(Qt::ISODate));
    };
    const int id = TableStats::insertPourStat(brandId, flavorIds);
    if (id == -1) {
        qWarning() << "Stat: INSERT pour record failed";
        dropped();
        return;
    }
    int count0 = 0;
    qint64 time0 = 0;
    const int rowId = TableStats::selectStatPourCounts(id, now, count0, time0);
    const int newCount = count0 + count;
    const qint64 newTime = time0 + msec;
    if (rowId == -1) {
        if (!TableStats::insertPourStatCount(id, now, newCount, newTime)) {
            qWarning() << "Stat: INSERT pour count failed";
            dropped();
        }
    } else if (!TableStats::updatePourStatCount(rowId, newCount, newTime)) {
        qWarning() << "Stat: UPDATE pour count failed";
        dropped();
    }
}

void StatsController::collectValveStat(int mfvAddress, int valves, int msec)
{
    if (mfvAddress != 0 && mfvAddress != 1)
        return;
    const quint32 mask = quint32(valves);
    TableValves table;
    for (int n = 1; n <= valveCount; ++n) {
        if (!(mask & (quint32(1) << kValves[n - 1].bit)))
            continue;
        const QString name = valveName(mfvAddress, n);
        QMutexLocker lock(&statsDataMutex);
        qint64 total = 0;
        // A failed read is no total of 0: writing read + msec would replace
        // the valve's lifetime with this one pour.
        if (!TableValves::readValveTime(name, &total)) {
            qWarning().noquote() << QStringLiteral("Stat: valve %1 not read; %2 ms not added").arg(name).arg(msec);
            continue;
        }
        if (!TableValves::setValveTime(name, total + msec))
            qWarning().noquote() << QStringLiteral("Stat: valve %1 not written; %2 ms not added%3")
                                        .arg(name)
                                        .arg(msec)
                                        .arg(stopping() ? QStringLiteral(" (dropped at quit)") : QString());
    }
}

StatsThread::StatsThread(int stopLockWaitMs, QObject* parent)
    : QThread(parent), m_stopLockWaitMs(stopLockWaitMs)
{
    setObjectName(QStringLiteral("StatsController"));
}

void StatsThread::run()
{
    SqlQuery::setStopLockWaitMs(m_stopLockWaitMs);
    // The thread's connection stays open for the thread's life: reopening
    // it for every request would repeat the key derivation each time.
    DatabaseBase connection;
    exec();
    // The event loop has ended with requests still queued for the worker:
    // deliver them now (events posted while delivering come in the next
    // round; only the GUI thread posts, and it is waiting for this one).
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, 0);
}
