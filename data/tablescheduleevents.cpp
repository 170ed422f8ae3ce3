/*
 * Creates or resets the two schedule-event tables, visiting them in list order and stopping at the
 * first table that cannot be restored.
 */
#include "tablescheduleevents.h"

#include <QStringList>

namespace {
const QStringList kTables = {QStringLiteral("scheduledEvents"), QStringLiteral("defaultCleaningEvents")};
}

TableScheduleEvents::TableScheduleEvents(QObject* parent)
    : DatabaseBase(parent)
{
}

bool TableScheduleEvents::initializeTable()
{
    for (const QString& table : kTables) {
        if (!genericTableExists(table) && !genericRestoreTable(table))
            return false;
    }
    return true;
}

bool TableScheduleEvents::restoreTableDefaults()
{
    // If the first table fails, the second one is not touched.
    for (const QString& table : kTables) {
        if (!genericRestoreTable(table))
            return false;
    }
    return true;
}
