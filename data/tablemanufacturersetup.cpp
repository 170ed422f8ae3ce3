/*
 * Keeps the factory-entered name/value rows of the manufacturer setup table. initializeTable
 * restores the table when it is missing and then inserts any of the listed keys that has no row,
 * while the getter and setters only read and update existing rows. setValues wraps several
 * setValue calls in one transaction on the connection that openDatabase holds open.
 */
#include "tablemanufacturersetup.h"

#include <QDebug>
#include <utility>

namespace {

const QString kTable = QStringLiteral("manufacturerSetup");

// Keys every unit has, with their defaults, in the order they are checked.
const std::pair<const char*, const char*> kDefaultKeys[] = {
    {"setupComplete", "true"}, // "false" while the factory registration is to be shown
    {"serialNumber", ""},
    {"doorSerialNumber", ""},
    {"eBoxSerialNumber", ""},
    {"modemSerialNumber", ""},
    {"modemMACAddress", ""},
};

// The number of rows with that name, and 0 also when the count does not convert to a number.
int keyCount(const QString& key)
{
    return DatabaseBase::genericGetColumn(QStringLiteral("SELECT count(*) FROM manufacturerSetup WHERE name = ?"),
                                          QVariantList{key})
        .toInt();
}

} // namespace

TableManufacturerSetup::TableManufacturerSetup(QObject* parent)
    : DatabaseBase(parent)
{
}

bool TableManufacturerSetup::initializeTable()
{
    // The restore's result is ignored, and the key checks below run either way.
    if (!genericTableExists(kTable))
        genericRestoreTable(kTable);

    for (const auto& entry : kDefaultKeys) {
        const QString key = QString::fromLatin1(entry.first);
        if (keyCount(key) != 0)
            continue;
        qDebug().noquote() << key << "was missing from database, attempting to add during initialization";
        genericQuery(QStringLiteral("INSERT INTO manufacturerSetup VALUES(null, ?, ?)"),
                     QVariantList{key, QString::fromLatin1(entry.second)});
    }
    return true;
}

bool TableManufacturerSetup::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}

QString TableManufacturerSetup::getValue(const QString& key)
{
    return genericGetColumn(QStringLiteral("SELECT value FROM manufacturerSetup WHERE name = ?"), QVariantList{key})
        .toString();
}

bool TableManufacturerSetup::setValue(const QString& key, const QString& value)
{
    if (keyCount(key) == 0) {
        qDebug().noquote() << "Error:" << "setValue" << QStringLiteral("error finding '%1' in %2").arg(key, kTable);
        return false;
    }
    return genericQuery(QStringLiteral("UPDATE manufacturerSetup SET value = ? WHERE name = ?"),
                        QVariantList{value, key});
}

bool TableManufacturerSetup::setValues(const QVariantMap& values)
{
    // This object holds the thread's connection open, so the statements
    // below share it and the transaction.
    if (!openDatabase() || !genericQuery(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    bool ok = true;
    // QVariantMap iterates in ascending key order, and the loop stops at the first failed
    // setValue, so later keys are not tried. An empty map commits an empty transaction and gives
    // true.
    for (auto it = values.constBegin(); ok && it != values.constEnd(); ++it)
        ok = setValue(it.key(), it.value().toString());
    if (ok && genericQuery(QStringLiteral("COMMIT")))
        return true;
    qDebug().noquote() << "Error:" << "setValues" << "nothing of" << values.keys().join(QLatin1Char(','))
                       << "was stored";
    // Undoes every update made since BEGIN IMMEDIATE. Its own result is not checked.
    genericQuery(QStringLiteral("ROLLBACK"));
    return false;
}
