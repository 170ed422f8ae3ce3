#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

// The pour program's statistics collector: each finished pour as a count
// and a pour time per drink and local hour (pourStatistics and
// pourStatisticsCounts), and each valve's accumulated open time (valveTime).
//
// Lives in a thread of its own on the valve-board model (see StatsThread);
// its work arrives as queued signals of EventSignaler, and every write goes
// through the table classes on that thread's own connection. A locked
// database is waited out as long as it takes, except while the program
// quits (see StatsThread).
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

public slots:
    void collectPourStat(QString brandId, QString flavors, int count, int msec);
    void collectValveStat(int mfvAddress, int valves, int msec);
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
