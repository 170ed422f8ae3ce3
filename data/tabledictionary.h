#pragma once

#include "databasebase.h"

// The settings store: name/value text rows of table `dictionary`.
// Every value is bound into its statement, never written into SQL text.
class TableDictionary : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableDictionary(QObject* parent = nullptr);

    Q_INVOKABLE static QString getDictionaryValue(const QString& name);
    Q_INVOKABLE static QString getDictionaryValue(const QString& name, const QString& defaultValue);
    static QString getDictionaryValue(const QString& name, const char* defaultValue);
    Q_INVOKABLE static bool getDictionaryValue(const QString& name, bool defaultValue);
    Q_INVOKABLE static int getDictionaryValue(const QString& name, int defaultValue);

    Q_INVOKABLE static bool setDictionaryValue(const QString& name, const QString& value);
    static bool setDictionaryValue(const QString& name, const char* value);
    Q_INVOKABLE static bool setDictionaryValue(const QString& name, bool value);
    Q_INVOKABLE static bool setDictionaryValue(const QString& name, int value);

    Q_INVOKABLE static bool restoreTableDefaults();
    static bool initializeTable();
};
