#pragma once

#include "databasebase.h"

// Table `cups`: the cup sizes of portion control, each with a picture, a
// label, a pour time in seconds and an enabled flag. The defaults database
// ships the table empty; a restore inserts the four default cups.
class TableCups : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableCups(QObject* parent = nullptr);

    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();

    // Per cup, in database order: [id (int), enabled (bool), image, time, label].
    Q_INVOKABLE static QVariantList getCups();
    // The labels, by ascending id.
    Q_INVOKABLE static QVariantList getSizes();
    // Both return the statement's result.
    Q_INVOKABLE static bool insert(const QString& image, const QString& label, float time);
    Q_INVOKABLE static bool update(int id, const QString& image, const QString& label, bool enabled, float time);
};
