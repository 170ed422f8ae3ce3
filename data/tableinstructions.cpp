/*
 * Creates the instructions table from its defaults only when it is missing, and restores it on
 * request.
 */
#include "tableinstructions.h"

namespace {
const QString kTable = QStringLiteral("instructions");
}

TableInstructions::TableInstructions(QObject* parent)
    : DatabaseBase(parent)
{
}

bool TableInstructions::initializeTable()
{
    return genericTableExists(kTable) || genericRestoreTable(kTable);
}

bool TableInstructions::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}
