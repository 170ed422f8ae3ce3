/*
 * Reads and writes the name/value rows of the settings table, with typed overloads that all pass
 * through the two text versions. A read with a default also creates the row when it is missing, so
 * a later plain read finds it. Booleans are stored as "true"/"false" and ints as decimal text.
 * initializeTable adds each missing default key at start without touching existing values, while
 * restoreTableDefaults replaces the whole table through genericRestoreTable.
 */
#include "tabledictionary.h"

#include "sqlquery.h"
#include "storehealth.h"

#include <QDebug>

namespace {

const QString kTable = QStringLiteral("dictionary");

struct DefaultKey
{
    const char* name;
    const char* value;
};

// Keys every start makes sure of; an existing key keeps its value.
const DefaultKey kDefaultKeys[] = {
    {"flavorSelectColor", "#bb88bbff"},
    {"flavorSelectBorderColor", "#bb6699dd"},
    {"setupCustomized", "false"},
    {"sleepModeEnabled", "false"},
    {"sleepStartTime", "00:00 AM"},
    {"sleepEndTime", "00:00 AM"},
    {"valveWaterPreTime", "150"},
    {"valveWaterPostTime", "300"},
    {"valveCarbWaterPostTime", "300"},
    {"waterEnabled", "1"},
    {"iceStyleImage", ""},
    {"iceStyleText", ""},
    {"slideShowDelay", "15"},
    {"iotErrorTime", "01-01-00 00:00:00"},
    {"soldOutLeft", "0"},
    {"soldOutRight", "0"},
    {"useSoldOutText", "1"},
    {"flavorComboLevel", "3"},
    {"lumoraUrl", "http://"},
    {"lumoraEnabled", "0"},
    // Endpoints of the IoT page's network test (installation settings).
    {"netTestCdnUrl", "https://cdn.tidewell.invalid/"},
    {"netTestCmsUrl", "http://cms.tidewell.invalid/"},
    {"netTestDnsHost", "www.google.com"},
    {"netTestIotHost", "iot.tidewell.invalid"},
    {"netTestIotPort", "8883"},
    {"netTestOta1Url", "https://ota.tidewell.invalid/"},
    {"netTestOta2Url", "http://ota-dev.tidewell.invalid/"},
    {"netTestDmsHost", "dms.tidewell.invalid"},
    {"showCalories", "false"},
    {"caloriesCupSize", "16"},
    {"SSID", "SSID"},
    {"wifiKey", "QZV"},
    {"wifiEnabled", "0"},
    {"config", "Generic"},
    {"brandButtonStyle", "coverflow"},
    {"rebootHour", "2"},
    {"lastRebootDay", "0"},
    {"autoUpdateHourMin", "1"},
    {"autoUpdateHourMax", "2"},
    {"systemIdleTime", "120"},
    {"oneTimeDatabaseUpdateLevel", "0"},
};

} // namespace

TableDictionary::TableDictionary(QObject* parent)
    : DatabaseBase(parent)
{
}

// Plain read: inserts nothing when the name is absent, and the result is whatever genericGetColumn
// yields, converted to text.
QString TableDictionary::getDictionaryValue(const QString& name)
{
    return genericGetColumn(QStringLiteral("SELECT value FROM %1 WHERE name = ?").arg(kTable),
                            QVariantList{name})
        .toString();
}

QString TableDictionary::getDictionaryValue(const QString& name, const QString& defaultValue)
{
    // A list is fetched instead of one column, so an absent name (empty list) can be told apart
    // from a stored empty value.
    const QVariantList values =
        genericGetColumnList(QStringLiteral("SELECT value FROM %1 WHERE name = ? LIMIT 1").arg(kTable),
                             QVariantList{name});
    // For a missing name the default is written first, so later calls see it, and it is returned
    // even when that write fails.
    if (values.isEmpty()) {
        setDictionaryValue(name, defaultValue);
        return defaultValue;
    }
    return values.first().toString();
}

QString TableDictionary::getDictionaryValue(const QString& name, const char* defaultValue)
{
    return getDictionaryValue(name, QString::fromLatin1(defaultValue));
}

// Only "true" in any letter case reads as true, so "1", "yes" or an empty value read as false. The
// default is passed on as "true"/"false" text.
bool TableDictionary::getDictionaryValue(const QString& name, bool defaultValue)
{
    const QString text = getDictionaryValue(name, defaultValue ? QStringLiteral("true") : QStringLiteral("false"));
    return text.toLower() == QLatin1String("true");
}

int TableDictionary::getDictionaryValue(const QString& name, int defaultValue)
{
    // Base-10 parse, so text that is not a whole number, such as "abc" or "2.5", reads as 0.
    return getDictionaryValue(name, QString::number(defaultValue)).toInt(nullptr, 10);
}

bool TableDictionary::setDictionaryValue(const QString& name, const QString& value)
{
    // Counts the rows with this name to choose between update and insert. The update's result is
    // returned without a log line.
    const int count = genericGetColumn(QStringLiteral("SELECT count(*) FROM %1 WHERE name = ?").arg(kTable),
                                       QVariantList{name})
                          .toInt();
    if (count != 0)
        return genericQuery(QStringLiteral("UPDATE %1 SET value=? WHERE name=?").arg(kTable),
                            QVariantList{value, name});
    // The first column is given null, and the name and value fill the next two.
    const bool ok = genericQuery(QStringLiteral("INSERT INTO %1 VALUES(null, ?, ?)").arg(kTable),
                                 QVariantList{name, value});
    // The error is logged only when neither SqlQuery::lockRefused() nor StoreHealth::failureSaid()
    // is true.
    if (!ok && !SqlQuery::lockRefused() && !StoreHealth::failureSaid())
        qDebug() << "Error:" << "setDictionaryValue" << QStringLiteral("error inserting '%1' in %2").arg(name, kTable);
    return ok;
}

bool TableDictionary::setDictionaryValue(const QString& name, const char* value)
{
    return setDictionaryValue(name, QString::fromLatin1(value));
}

bool TableDictionary::setDictionaryValue(const QString& name, bool value)
{
    return setDictionaryValue(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool TableDictionary::setDictionaryValue(const QString& name, int value)
{
    return setDictionaryValue(name, QString::number(value));
}

bool TableDictionary::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}

bool TableDictionary::initializeTable()
{
    // A missing table is restored whole and the restore's result is returned, and the default keys
    // are then not checked.
    if (!genericTableExists(kTable))
        return genericRestoreTable(kTable);
    // For a present table, each default key with no row is inserted with its listed value. An
    // existing row is never changed, and insert failures do not change the true result.
    for (const DefaultKey& key : kDefaultKeys) {
        const QString name = QString::fromLatin1(key.name);
        const int count = genericGetColumn(QStringLiteral("SELECT count(*) value FROM dictionary WHERE name=?"),
                                           QVariantList{name})
                              .toInt();
        if (count == 0) {
            qDebug() << name << "was missing from database, attempting to add during initialization";
            genericQuery(QStringLiteral("INSERT INTO dictionary VALUES(null, ?, ?)"),
                         QVariantList{name, QString::fromLatin1(key.value)});
        }
    }
    return true;
}
