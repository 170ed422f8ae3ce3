#include "tableflavorcombos.h"

namespace {
const QString kTable = QStringLiteral("flavorCombos");
}

TableFlavorCombos::TableFlavorCombos(QObject* parent)
    : DatabaseBase(parent)
{
}

bool TableFlavorCombos::initializeTable()
{
    return genericTableExists(kTable) || genericRestoreTable(kTable);
}

bool TableFlavorCombos::restoreTableDefaults()
{
    return genericRestoreTable(kTable);
}
