#pragma once

#include "databasebase.h"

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
    static bool setValveTime(const QString& name, qint64 msec);
    static bool clearValveTime(const QString& name);
    static bool clearAllValveTimes();
};
