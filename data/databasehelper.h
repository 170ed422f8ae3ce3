#pragma once

#include "databasebase.h"

// The pages' way to the store (context property `qenDatabaseHelper`): the
// generic queries it inherits, the start-up initialisation of the whole
// database and its reset to the defaults of the installed version.
class DatabaseHelper : public DatabaseBase
{
    Q_OBJECT
    // Why the live database cannot be used, as found at the program's start
    // (see StoreHealth); empty when it can.
    Q_PROPERTY(QString storeFault READ storeFault CONSTANT)
public:
    explicit DatabaseHelper(QObject* parent = nullptr);

    QString storeFault() const;

    // Makes sure every table exists (and is current where its class asks
    // for it), table class by table class in a fixed order, stopping at the
    // first that fails; then applies the one-time data update. Nothing is
    // done on a store found unusable at the start, nor by the reset below.
    Q_INVOKABLE static bool initializeDatabase();
    // Resets the live database in place to the defaults: every defaults
    // table restored with its rows, every other table dropped, the file
    // compacted; then initializeDatabase(). The file stays where it is, so
    // the other connections to it (other threads, the pour program) keep
    // working on it.
    Q_INVOKABLE static bool restoreDatabaseDefaults();

private:
    static bool resetToDefaults();
};
