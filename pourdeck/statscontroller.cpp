#include "statscontroller.h"

#include "databasebase.h"
#include "poureventsignaler.h"
#include "sqlquery.h"
#include "storehealth.h"
#include "tablestats.h"
#include "tablevalves.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QStringList>
#include <QTimer>

QMutex StatsController::statsDataMutex;
int StatsController::retryMs = 5000;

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

// The collectors of this thread that keep records for a full store.
thread_local QList<StatsController*> t_collectors;

} // namespace

StatsController::StatsController(QObject* parent)
    : QObject(parent), m_retry(new QTimer(this))
{
    m_retry->setInterval(retryMs);
    connect(m_retry, &QTimer::timeout, this, &StatsController::writeKept);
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
    if (flavors.endsWith(QLatin1Char(',')))
        flavors.chop(1);
    if (flavors.isEmpty())
        flavors = QStringLiteral("0");
    Record record;
    record.brandId = brandId;
    record.flavors = flavors;
    record.count = count;
    record.msec = msec;
    record.when = QDateTime::currentDateTime();
    submit(record);
}

void StatsController::collectValveStat(int mfvAddress, int valves, int msec)
{
    if (mfvAddress != 0 && mfvAddress != 1)
        return;
    const quint32 mask = quint32(valves);
    for (int n = 1; n <= valveCount; ++n) {
        if (!(mask & (quint32(1) << kValves[n - 1].bit)))
            continue;
        Record record;
        record.valve = valveName(mfvAddress, n);
        record.msec = msec;
        submit(record);
    }
}

void StatsController::submit(const Record& record)
{
    // Kept records go first: the store sees the records in their order.
    if (!m_kept.isEmpty()) {
        if (m_kept.size() < keepLimit)
            m_kept << record;
        else
            logDropped(record, QStringLiteral("while the store is full (%1 kept already)").arg(m_kept.size()));
        writeKept();
        return;
    }
    if (write(record) == Outcome::Full) {
        m_kept << record;
        if (!t_collectors.contains(this))
            t_collectors << this;
        m_retry->start();
    }
}

void StatsController::writeKept()
{
    while (!m_kept.isEmpty()) {
        if (write(m_kept.first()) == Outcome::Full) {
            if (!m_retry->isActive())
                m_retry->start();
            return;
        }
        m_kept.removeFirst();
    }
    m_retry->stop();
    t_collectors.removeAll(this);
}

void StatsController::dropKept()
{
    for (const Record& record : qAsConst(m_kept))
        logDropped(record, QStringLiteral("at quit"));
    m_kept.clear();
    m_retry->stop();
    t_collectors.removeAll(this);
}

void StatsController::finishKept()
{
    const QList<StatsController*> collectors = t_collectors;
    for (StatsController* collector : collectors) {
        collector->writeKept();
        collector->dropKept();
    }
}

void StatsController::logDropped(const Record& record, const QString& why)
{
    if (record.valve.isEmpty())
        qWarning().noquote() << QStringLiteral("Stat: pour record dropped %1: brand \"%2\" flavors \"%3\" "
                                               "count %4 msec %5 at %6")
                                    .arg(why, record.brandId, record.flavors)
                                    .arg(record.count)
                                    .arg(record.msec)
                                    .arg(record.when.toString(Qt::ISODate));
    else
        qWarning().noquote() << QStringLiteral("Stat: valve %1 not written; %2 ms not added (dropped %3)")
                                    .arg(record.valve)
                                    .arg(record.msec)
                                    .arg(why);
}

StatsController::Outcome StatsController::write(const Record& record)
{
    QMutexLocker lock(&statsDataMutex);
    StoreHealth::takeFullFailure();
    return record.valve.isEmpty() ? writePour(record) : writeValve(record);
}

StatsController::Outcome StatsController::writePour(const Record& record)
{
    TableStats stats;
    // A full store refuses the write and leaves the file as it was: the
    // record is kept and written whole later. Any other failure is said.
    const auto failed = [&record](const char* what) {
        if (StoreHealth::takeFullFailure())
            return Outcome::Full;
        qWarning() << what;
        if (stopping())
            logDropped(record, QStringLiteral("at quit"));
        return Outcome::Failed;
    };
    const int id = TableStats::insertPourStat(record.brandId, record.flavors.split(QLatin1Char(',')));
    if (id == -1)
        return failed("Stat: INSERT pour record failed");
    int count0 = 0;
    qint64 time0 = 0;
    const int rowId = TableStats::selectStatPourCounts(id, record.when, count0, time0);
    const int newCount = count0 + record.count;
    const qint64 newTime = time0 + record.msec;
    if (rowId == -1) {
        if (!TableStats::insertPourStatCount(id, record.when, newCount, newTime))
            return failed("Stat: INSERT pour count failed");
    } else if (!TableStats::updatePourStatCount(rowId, newCount, newTime)) {
        return failed("Stat: UPDATE pour count failed");
    }
    return Outcome::Written;
}

StatsController::Outcome StatsController::writeValve(const Record& record)
{
    TableValves table;
    qint64 total = 0;
    // A failed read is no total of 0: writing read + msec would replace
    // the valve's lifetime with this one pour.
    if (!TableValves::readValveTime(record.valve, &total)) {
        if (StoreHealth::takeFullFailure())
            return Outcome::Full;
        qWarning().noquote()
            << QStringLiteral("Stat: valve %1 not read; %2 ms not added").arg(record.valve).arg(record.msec);
        return Outcome::Failed;
    }
    if (!TableValves::setValveTime(record.valve, total + record.msec)) {
        if (StoreHealth::takeFullFailure())
            return Outcome::Full;
        qWarning().noquote() << QStringLiteral("Stat: valve %1 not written; %2 ms not added%3")
                                    .arg(record.valve)
                                    .arg(record.msec)
                                    .arg(stopping() ? QStringLiteral(" (dropped at quit)") : QString());
        return Outcome::Failed;
    }
    return Outcome::Written;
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
    // Records kept for a full store: one more try, then they are dropped
    // with their values in the log.
    StatsController::finishKept();
}
