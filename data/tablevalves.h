#pragma once

#include "databasebase.h"

#include <functional>

// Table `valveTime`: per valve, the accumulated open time in milliseconds.
// Totals are 64-bit; a valve's lifetime passes 2^31 ms (about 25 days of
// opening) on a busy dispenser.
class TableValves : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableValves(QObject* parent = nullptr);

    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();

    static bool addValve(const QString& name);
    // The stored total; a valve without a row (or with an empty value) gets
    // a row with 0 and reads 0.
    static qint64 getValveTime(const QString& name);
    // The same read, telling a failed statement (false, `msec` untouched)
    // from a missing row (true, a row with 0 added, `msec` 0). Writers that
    // add to the total use it: a failed read must not become a total of 0.
    static bool readValveTime(const QString& name, qint64* msec);
    static bool setValveTime(const QString& name, qint64 msec);
    static bool clearValveTime(const QString& name);
    static bool clearAllValveTimes();

    // Test seam: when set, readValveTime of a name for which it returns true
    // fails as a failed statement would.
    static std::function<bool(const QString& name)> readFault;
};
