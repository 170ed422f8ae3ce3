#pragma once

#include "databasebase.h"

#include <QDateTime>
#include <QVariant>

// The short system-message log of both programs, table `systemMessages`:
// one row per message with the program that raised it (`name`), its `type`
// ("Critical", "Error", "Warning" or "Message"), the local time of insertion
// (`date`, "dd-MM-yy hh:mm:ss", which does not sort; `id` gives the order)
// and the text (`msg`). Every value is bound into its statement.
class TableMessages : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableMessages(QObject* parent = nullptr);

    static const QString tableName;

    // Inserts one row stamped with the current time, or with `at` when it
    // is valid (a row written later than its message was made).
    static bool insertSystemMessage(const QString& name, const QString& type, const QString& msg,
                                    const QDateTime& at = QDateTime());

    // One page of messages, a list of rows [type, name, date, msg]; "All" as
    // `type` or `name` means no filter on it. `orderBy` is a column name and
    // `direction` "asc" or "desc"; anything else sorts by id, newest first.
    static QVariant getSystemMessages(const int& limit, const int& offset, const QString& type,
                                      const QString& name, const QString& orderBy,
                                      const QString& direction);
    // Deletes every row; false when they could not be deleted.
    static bool clearSystemMessages();
    // The number of rows, 0 when the count fails.
    static int getNumberOfEntries();
    // Deletes the `count` oldest rows (lowest id) and compacts the file;
    // the result is the delete's.
    static bool cleanEntries(const int& count);

    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();
};
