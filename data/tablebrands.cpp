/*
 * Brings table brands up to the defaults' definition, logging when that fails, and rebuilds it
 * from the defaults on request.
 */
#include "tablebrands.h"

#include <QDebug>

namespace {
const QString kTable = QStringLiteral("brands");
}

TableBrands::TableBrands(QObject* parent)
    : DatabaseBase(parent)
{
}

bool TableBrands::initializeTable()
{
    if (genericUpdateTable(kTable))
        return true;
    qDebug().noquote() << "Unable to update table:" << kTable;
    return false;
}

bool TableBrands::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}
