#pragma once

#include "databasebase.h"

// Tables `scheduledEvents` (cleaning events set by the technician) and
// `defaultCleaningEvents` (the factory's). The pages read their union.
class TableScheduleEvents : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableScheduleEvents(QObject* parent = nullptr);

    // Each table in turn: present is fine, missing is restored; false at the
    // first restore that fails.
    static bool initializeTable();
    // Restores both in turn; false at the first failure.
    Q_INVOKABLE static bool restoreTableDefaults();
};
