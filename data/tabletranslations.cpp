/*
 * Serves translated texts from the translations table in the language chosen in the settings
 * dictionary, and keeps that table matched to the defaults database. languageUpdate picks the text
 * column that lookUp reads. lookUp returns the key itself whenever it has no usable text, adds
 * unknown keys as new rows and marks found rows used. initializeTable compares the version row of
 * the live table with that of the attached defaults and restores the whole table when they differ.
 */
#include "tabletranslations.h"

#include "defaultsdatabase.h"
#include "sqlquery.h"
#include "storehealth.h"
#include "systemmessage.h"
#include "tabledictionary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

const QString kTable = QStringLiteral("translations");
const QString kVersionKey = QStringLiteral("_tableVersion");
const QString kCloseDatabaseKey = QStringLiteral("KeyCloseDatabase");
// The language columns; the settings page stores one of these in `language`.
const QStringList kLanguages = {QStringLiteral("english"), QStringLiteral("german"),
                                QStringLiteral("spanish"), QStringLiteral("french")};

// The `english` text of the version row, in the live or the attached
// defaults table.
QString versionOf(const QString& schema)
{
    return DatabaseBase::genericGetColumn(
               QStringLiteral("SELECT english FROM %1.%2 WHERE key=?").arg(schema, kTable),
               QVariantList{kVersionKey})
        .toString();
}

} // namespace

TableTranslations::TableTranslations(QObject* parent)
    : DatabaseBase(parent)
{
    // languageUpdate runs first so m_language is set before the first look-up; looking up the
    // version key marks that row used, or adds it when missing.
    languageUpdate();
    lookUp(kVersionKey);
}

void TableTranslations::languageUpdate()
{
    const QString stored = TableDictionary::getDictionaryValue(QStringLiteral("language"));
    // m_language is pasted into lookUp's SQL as a column name, so only the four listed names are
    // accepted; anything else falls back to english.
    if (kLanguages.contains(stored)) {
        m_language = stored;
    } else {
        qDebug().noquote() << "language" << stored << "is no translation column, using english";
        m_language = kLanguages.first();
    }
    // Emitted even when the language did not change.
    emit languageChanged();
}

QString TableTranslations::lookUp(const QString& key)
{
    // The backup and restore page releases the connection before an
    // installation may replace the database file: closed even though this
    // thread's table objects hold it; the next query opens it again.
    if (key == kCloseDatabaseKey) {
        // Returns the key itself; the look-up is skipped entirely.
        closeDatabaseNow();
        return key;
    }

    openDatabase();
    SqlQuery select;
    select.prepare(QStringLiteral("SELECT %1,used FROM %2 WHERE key=?").arg(m_language, kTable));
    select.addBindValue(key);
    if (!select.exec()) {
        // A failed look-up is not a missing key: nothing is added.
        if (!StoreHealth::failureSaid())
            qDebug().noquote() << "translation look-up failed for '" + key + "'";
        return key;
    }

    if (!select.query->next()) {
        // The select is finished before the insert runs on its own statement. The INSERT names no
        // columns, so its values must follow the table's column order; used is stored as 1 because
        // the key was just requested.
        select.query->finish();
        qDebug().noquote() << "the translation for '" + key + "' was added automatically to the translations table";
        genericQuery(QStringLiteral("INSERT INTO %1 VALUES(NULL, ?, ?, ?, ?, ?, 1)").arg(kTable),
                     QVariantList{key, key, QStringLiteral("(F)") + key, QStringLiteral("(G)") + key,
                                  QStringLiteral("(S)") + key});
        return key;
    }

    // Expects exactly the language column and used; any other count logs the row and returns the
    // key.
    const int columns = select.query->record().count();
    if (columns != 2) {
        QStringList values;
        for (int i = 0; i < columns; ++i)
            values << select.query->value(i).toString();
        qDebug().noquote() << "ERROR: translations query returned the wrong number of columns"
                           << values.join(QStringLiteral(", "));
        return key;
    }

    const QString text = select.query->value(0).toString();
    const bool used = select.query->value(1).toBool();
    select.query->finish();
    // Rows already marked used are not written again, so a repeated look-up costs one SELECT.
    if (!used) {
        qDebug().noquote() << "setting used for: " + key;
        if (!genericQuery(QStringLiteral("UPDATE %1 SET used='1' WHERE key=?").arg(kTable), QVariantList{key}))
            qDebug() << "translations failed to set 'used'";
    }
    return text;
}

bool TableTranslations::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}

bool TableTranslations::initializeTable()
{
    if (!genericTableExists(kTable)) {
        qDebug() << "the translation table did not exist";
        return restoreTableDefaults();
    }

    const QString localVersion = versionOf(QStringLiteral("main"));
    QString defaultVersion;
    {
        // The defaults are attached only inside this block; when attaching fails, false is
        // returned before any version comparison.
        openDatabase();
        DefaultsDatabase::Attachment defaults;
        if (!defaults.isAttached())
            return false; // the table is left as it is
        defaultVersion = versionOf(DefaultsDatabase::schema);
    }

    // Equal version texts leave the table untouched, local edits included.
    if (localVersion == defaultVersion)
        return true;

    qDebug() << "the translation version didn't match default database";
    SystemMessage::Message message;
    message.service = SystemMessage::Message::serviceStringToEnum(QCoreApplication::applicationName());
    message.type = SystemMessage::TypeWarning;
    message.text = QStringLiteral("Database translation version mismatch");
    message.time = QDateTime::currentDateTime();
    {
        QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
        SystemMessage::Status::log(message);
    }
    // Any difference, whether the live version is older or newer, logs the warning above and then
    // restores the table from the defaults.
    return restoreTableDefaults();
}
