#pragma once

#include "databasebase.h"

// Table `flavorCombos`: per brand, which combinations of the flavours 1 to 4
// may be poured with it. The product pages read and write the rows.
class TableFlavorCombos : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableFlavorCombos(QObject* parent = nullptr);

    // A present table is left as it is; a missing one is restored.
    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();
};
