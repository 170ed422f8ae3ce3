#pragma once

#include "databasebase.h"

// Table `instructions`: the steps of the daily-clean and sanitising pages,
// one row per step and language. The pages read it themselves.
class TableInstructions : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableInstructions(QObject* parent = nullptr);

    // A present table is left exactly as it is; a missing one is restored.
    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();
};
