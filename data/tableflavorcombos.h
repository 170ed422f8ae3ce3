#pragma once

#include "databasebase.h"

#include <QVariant>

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

    // Replaces every row of the table by `rows`, a list of rows each holding
    // the brand name and the fifteen flags (f1 ... f1234, "TRUE"/"FALSE") in
    // column order. One transaction with bound values: on any failure,
    // including a row that is not sixteen values long, nothing changes and
    // the result is false.
    Q_INVOKABLE static bool saveCombos(const QVariant& rows);
};
