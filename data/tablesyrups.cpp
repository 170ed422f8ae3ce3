/*
 * Keeps the `syrups` table in step with the defaults at start-up and fills its calorie texts from
 * a nutrition CSV file. initializeTable either restores a missing table or upgrades an existing
 * one. It then runs checkCalorieData and finally coverflowOrderCheck, which re-verifies the
 * carousel-order and calorie columns and gives the overall result. checkCalorieData parses the
 * file record by record with readCSVRow and updates rows by name, deleting the file only after a
 * run with no failed update. The read methods run parameter-bound SELECTs through the DatabaseBase
 * helpers.
 */
#include "tablesyrups.h"

#include "sqlquery.h"
#include "systemmessage.h"
#include "tidewellpaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

namespace {
const QString kTable = QStringLiteral("syrups");

// An entry of the short system-message log, for the technician.
void logSystemMessage(int type, const QString& text)
{
    const SystemMessage::Message message{
        SystemMessage::Message::serviceStringToEnum(QCoreApplication::applicationName()), type, text,
        QDateTime::currentDateTime()};
    // The mutex is held only for the log call; TableTranslations::initializeTable takes the same
    // mutex around SystemMessage::Status::log.
    QMutexLocker lock(&SystemMessage::Status::_systemMessageMutex);
    SystemMessage::Status::log(message);
}
} // namespace

TableSyrups::TableSyrups(QObject* parent) : DatabaseBase(parent) {}

bool TableSyrups::initializeTable()
{
    if (!genericTableExists(kTable)) {
        // A freshly restored table also gets the calorie import but skips the column upgrade
        // below; the result is only whether the restore succeeded.
        const bool restored = genericRestoreTable(kTable);
        if (restored)
            checkCalorieData();
        return restored;
    }
    // A table of an older version gets this version's definition with its
    // rows; the coverflow positions it gains start at 0.
    QStringList added;
    // Missing columns are collected before the upgrade, because afterwards all of them exist and
    // the new ones can no longer be told apart.
    for (const QString& column : {QStringLiteral("coverflowOrderLeft"), QStringLiteral("coverflowOrderRight"),
                                  QStringLiteral("calories")}) {
        if (!genericColumnExists(kTable, column))
            added << column;
    }
    // When genericUpdateTable fails nothing is set here; coverflowOrderCheck at the end tries the
    // upgrade again and reports the failure.
    if (!added.isEmpty() && genericUpdateTable(kTable)) {
        for (const QString& column : qAsConst(added)) {
            // Only the two coverflow columns are zeroed; a calories column added here keeps what
            // genericUpdateTable gave it until the import below fills it.
            if (column != QLatin1String("calories"))
                genericQuery(QStringLiteral("UPDATE %1 SET %2=0").arg(kTable, column));
        }
    }
    // The import runs before the final check, so calorie updates are attempted even when that
    // check later returns false.
    checkCalorieData();
    return coverflowOrderCheck();
}

bool TableSyrups::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}

// Each missing column triggers a full genericUpdateTable and a re-check that the column really
// appeared; when the first upgrade added both coverflow columns, the second pass just continues.
// New coverflow columns are set to 0 and a new calories column to an empty text; the first failing
// step returns false.
bool TableSyrups::coverflowOrderCheck()
{
    for (const QString& column : {QStringLiteral("coverflowOrderLeft"), QStringLiteral("coverflowOrderRight")}) {
        if (genericColumnExists(kTable, column))
            continue;
        qDebug().noquote() << "COLUMN " + column + " WAS MISSING FROM DATABASE TABLE";
        if (!genericUpdateTable(kTable) || !genericColumnExists(kTable, column))
            return false;
        if (!genericQuery(QStringLiteral("UPDATE %1 SET %2=0").arg(kTable, column)))
            return false;
    }
    if (!genericColumnExists(kTable, QStringLiteral("calories"))) {
        qDebug() << "COLUMN calories WAS MISSING FROM DATABASE TABLE";
        if (!genericUpdateTable(kTable) || !genericColumnExists(kTable, QStringLiteral("calories")))
            return false;
        return genericQuery(QStringLiteral("UPDATE %1 SET %2=''").arg(kTable, QStringLiteral("calories")));
    }
    return true;
}

// Like getCalories, binds id as a parameter instead of pasting it into the SQL.
QString TableSyrups::getWaterType(int id)
{
    return genericGetColumn(QStringLiteral("SELECT waterValves FROM %1 where id = ?").arg(kTable),
                            QVariantList{id})
        .toString();
}

QString TableSyrups::getCalories(int id)
{
    return genericGetColumn(QStringLiteral("SELECT calories FROM %1 where id = ?").arg(kTable),
                            QVariantList{id})
        .toString();
}

QVariant TableSyrups::getBrandList()
{
    return genericGetMapList(
        QStringLiteral("SELECT id, name FROM %1 WHERE type='brand' and (leftValves > 0 or rightValves > 0 )")
            .arg(kTable));
}

QVariant TableSyrups::getFlavorList()
{
    return genericGetMapList(
        QStringLiteral("SELECT id, name FROM %1 WHERE type='flavor' and (leftValves > 0 or rightValves > 0 )")
            .arg(kTable));
}

// Opens this thread's connection before the SqlQuery is built; a failed query gives an empty list,
// the same as a table holding only waters.
QList<SyrupsData> TableSyrups::getSyrupsDataList()
{
    QList<SyrupsData> list;
    openDatabase();
    SqlQuery q(QStringLiteral("SELECT name, type, ratio, waterValves, calories FROM %1 WHERE type != 'water'")
                   .arg(kTable));
    if (!q.result)
        return list;
    const QSqlRecord rec = q.query->record();
    // Positions are looked up by name once, so the SELECT column order can change without touching
    // the loop.
    const int iName = rec.indexOf(QStringLiteral("name"));
    const int iType = rec.indexOf(QStringLiteral("type"));
    const int iRatio = rec.indexOf(QStringLiteral("ratio"));
    const int iWater = rec.indexOf(QStringLiteral("waterValves"));
    const int iCalories = rec.indexOf(QStringLiteral("calories"));
    while (q.query->next()) {
        SyrupsData d;
        d.name = q.query->value(iName).toString();
        d.type = q.query->value(iType).toString();
        d.ratio = q.query->value(iRatio).toString();
        d.waterValves = q.query->value(iWater).toString();
        d.calories = q.query->value(iCalories).toString();
        list.append(d);
    }
    return list;
}

// Reads characters until an unquoted line feed or the end of the stream. Example: the line
// a,"b""c", gives three fields: a, b"c and an empty one; an empty line gives one empty field.
bool TableSyrups::readCSVRow(QTextStream& in, QStringList& row)
{
    row.clear();
    if (in.atEnd())
        return false;

    // States: 0 start of record or unquoted field, 1 after a comma, 2 after an
    // opening quote, 3 inside quotes, 4 a quote inside quotes.
    int state = 0;
    QString field;
    auto emitField = [&]() {
        row.append(field);
        field.clear();
    };
    QChar c;
    while (!in.atEnd()) {
        in >> c;
        const ushort u = c.unicode();
        const bool comma = (u == 0x2C);
        const bool quote = (u == 0x22);
        const bool lineFeed = (u == 0x0A);
        switch (state) {
        case 0:
        // A comma in state 0 or 1 ends the field, so a,,b yields an empty middle field and a
        // trailing comma an empty last field.
        case 1:
            if (comma) {
                emitField();
                state = 1;
            } else if (quote) {
                state = 2;
            } else if (lineFeed) {
                emitField();
                return true;
            } else {
                field.append(c);
                state = 0;
            }
            break;
        case 2:
        case 3:
            // In states 2 and 3 commas and line feeds are field text, so a quoted field can span
            // lines.
            if (quote) {
                state = 4;
            } else {
                field.append(c);
                state = 3;
            }
            break;
        case 4:
            if (comma) {
                emitField();
                state = 1;
            } else if (quote) {
                field.append(c);
                state = 3;
            } else if (lineFeed) {
                emitField();
                return true;
            } else {
                field.append(c);
                state = 0;
            }
            break;
        }
    }
    // End of input: an open quote loses its field.
    if (state != 2 && state != 3)
        emitField();
    return true;
}

void TableSyrups::checkCalorieData()
{
    const QString path = TidewellPaths::nutritionFile();
    QFile file(path);
    // No readable file means nothing to import; this returns without a log entry or system
    // message.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;

    qDebug() << "Importing calorie data";
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QStringList row;
    int failures = 0;
    int shortRecords = 0;
    while (readCSVRow(in, row)) {
        if (row.size() < 3) {
            // A blank line or a record cut short names no calories.
            if (!(row.size() == 1 && row.first().isEmpty()))
                ++shortRecords;
            continue;
        }
        // The first field is ignored; the second is matched exactly against name.
        const QString& name = row.at(1);
        const QString& calories = row.at(2);
        if (name.isEmpty())
            continue;
        // Every matching row takes the calorie text as it stands, empty included; a later record
        // with the same name overwrites an earlier one.
        if (!genericQuery(QStringLiteral("UPDATE syrups SET calories=? WHERE name=?"), QVariantList{calories, name}))
            ++failures;
    }
    file.close();

    if (shortRecords > 0)
        qDebug() << "TableSyrups::checkCalorieData skipped" << shortRecords << "records with fewer than three fields";
    if (failures > 0) {
        // Keep the file so the import runs again at the next start.
        const QString text = QStringLiteral("Calorie information update failed for %1 records").arg(failures);
        qWarning().noquote() << "TableSyrups::checkCalorieData" << text << "- keeping" << path;
        logSystemMessage(SystemMessage::TypeWarning, text);
        return;
    }
    // Only a run with no failed update removes the file, so the import is done once; short records
    // alone do not keep the file.
    file.remove();
    logSystemMessage(SystemMessage::TypeMessage, QStringLiteral("Calorie information updated"));
}
