#pragma once

// A private install tree with the product tables restored from the build's
// defaults database, for one test executable. A thread's connection keeps
// the path it was made with, so there is one tree per process; tests reset
// the tables they change with restoreTableDefaults.
#include "qsqlcipherdriver.h"
#include "tablecups.h"
#include "tablemessages.h"
#include "tablestats.h"
#include "tablesyrups.h"
#include "tablevalves.h"
#include "tablewatermapping.h"
#include "testroot.h"

#include <QtTest>
#include <memory>

class ProductsDb
{
public:
    bool setUp()
    {
        if (!m_root.isValid())
            return false;
        QSqlCipher::registerDriver();
        m_holder.reset(new TableSyrups);
        return TableMessages::initializeTable() && TableSyrups::initializeTable() && TableStats::initializeTable()
            && TableWaterMapping::initializeTable() && TableValves::initializeTable()
            && TableCups::initializeTable();
    }

    const TestRoot& root() const { return m_root; }

private:
    TestRoot m_root;
    std::unique_ptr<TableSyrups> m_holder;
};

// One value of a statement, for checks.
inline QVariant scalar(const QString& sql, const QVariantList& values = {})
{
    const QVariantList rows = DatabaseBase::genericGetMapList(sql, values).toList();
    return rows.isEmpty() ? QVariant() : rows.first().toList().value(0);
}
