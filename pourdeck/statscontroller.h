#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

class QTimer;

// The pour program's statistics collector: each finished pour as a count
// and a pour time per drink and local hour (pourStatistics and
// pourStatisticsCounts), and each valve's accumulated open time (valveTime).
//
// Lives in a thread of its own on the valve-board model (see StatsThread);
// its work arrives as queued signals of EventSignaler, and every write goes
// through the table classes on that thread's own connection. A locked
// database is waited out as long as it takes, except while the program
// quits (see StatsThread).
//
// A record the store refuses because the card is full is kept, in order,
// and written before the next record and on a timer once there is room; at
// most keepLimit are kept. What is still kept at quit is dropped with a log
// line of its values.
class StatsController : public QObject
{
    Q_OBJECT
public:
    // Build in the GUI thread, then move to the statistics thread: the
    // connections made here are automatic, so the slots run queued in that
    // thread.
    explicit StatsController(QObject* parent = nullptr);

    // Held across each complete statistics write: one pour record, or one
    // valve's read-add-write.
    static QMutex statsDataMutex;

    // Valves of one board, numbered 1 to 18 (see the .cpp for the table).
    static constexpr int valveCount = 18;
    // The mask bit of valve n (1 to 18), or -1.
    static int valveBit(int n);
    // The valveTime name of valve n on board 0 (left) or 1 (right); empty
    // for any other board or number.
    static QString valveName(int board, int n);

    // How often kept records are tried again, and how many are kept.
    static int retryMs;
    static constexpr int keepLimit = 5000;
    // Records kept for a full store.
    int keptCount() const { return m_kept.size(); }
    // At quit, in the collector's thread: tries the kept records of the
    // collectors of the calling thread once more and drops what is left.
    static void finishKept();

public slots:
    void collectPourStat(QString brandId, QString flavors, int count, int msec);
    void collectValveStat(int mfvAddress, int valves, int msec);

private:
    // A pour record (valve empty) or one valve's time.
    struct Record
    {
        QString brandId;
        QString flavors;
        int count = 0;
        qint64 msec = 0;
        QDateTime when;
        QString valve;
    };
    enum class Outcome { Written, Full, Failed };

    void submit(const Record& record);
    void writeKept();
    void dropKept();
    Outcome write(const Record& record);
    Outcome writePour(const Record& record);
    Outcome writeValve(const Record& record);
    static void logDropped(const Record& record, const QString& why);

    QList<Record> m_kept;
    QTimer* m_retry;
};

// The statistics worker's thread. At quit it first writes what was queued
// for the worker (the event loop alone would drop it): a locked database is
// then waited for at most `stopLockWaitMs` from the stop request on, and a
// record that still cannot be written is dropped with a log line of its
// values, so the program ends within its thread-stop bound.
class StatsThread : public QThread
{
    Q_OBJECT
public:
    explicit StatsThread(int stopLockWaitMs, QObject* parent = nullptr);

protected:
    void run() override;

private:
    int m_stopLockWaitMs;
};
