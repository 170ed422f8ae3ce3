#pragma once

#include "databasebase.h"

// Table `brands`: the brand cards and the barrels that show them. The
// service page maps cards to barrels; the pour program reads each barrel's
// card image.
class TableBrands : public DatabaseBase
{
    Q_OBJECT
public:
    explicit TableBrands(QObject* parent = nullptr);

    // Brings the table up to the defaults' definition; when only columns
    // are missing they are added and the card-to-barrel mapping is kept.
    static bool initializeTable();
    Q_INVOKABLE static bool restoreTableDefaults();
};
