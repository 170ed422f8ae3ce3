#pragma once

#include "databasebase.h"

#include <QMap>
#include <QString>
#include <QVariantList>

// Table `pourTimes`: a pour time per syrup, syrup type and cup size, for
// the timed pours of a cup. A row is identified by (name, type, cupSize).
class TablePourTimes : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TablePourTimes(QObject* parent = nullptr);

    // A present table is left as it is; a missing one is restored.
    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();

    // [cup size (text), pour time (double)] per row of the syrup and type,
    // in the table's row order; empty on a failed statement.
    Q_INVOKABLE QVariantList getPourTimes(const QString& strSyrupName, const QString& strType);
    // Every row of type "brand": syrup name -> cup size -> pour time.
    QMap<QString, QMap<QString, double>> getPourTimes();

    // Each element of qvlPourList is [size, time]; every element is written
    // even after a failure; true when all were.
    Q_INVOKABLE bool savePourTimes(const QString& strSyrupName, const QString& strType,
                                   const QVariantList& qvlPourList);
    // Inserts the row or updates its time; keeps (name, type, size) unique.
    Q_INVOKABLE bool insertEntry(const QString& strSyrupName, const QString& strSyrupType, const QString& strSize,
                                 const QString& strPourtime);
};
