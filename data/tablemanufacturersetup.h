#pragma once

#include "databasebase.h"

// Table `manufacturerSetup`: the unit's identity as the factory enters it
// once (serial numbers of the unit, door, e-box and modem, the modem's MAC
// address) and whether the factory registration is done. Name/value rows,
// separate from the settings store.
class TableManufacturerSetup : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableManufacturerSetup(QObject* parent = nullptr);

    // Restores a missing table, then adds each of the keys below that is
    // missing with its default. Always true.
    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();

    // The key's value; empty when the key is absent.
    Q_INVOKABLE QString getValue(const QString& key);
    // Updates an existing key; never creates one (false then).
    Q_INVOKABLE bool setValue(const QString& key, const QString& value);
    // Updates every key of `values` (key to text) in one transaction: all of
    // them or, when one key is missing or one write fails, none.
    Q_INVOKABLE bool setValues(const QVariantMap& values);
};
