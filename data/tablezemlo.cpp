/*
 * Stores controller totals and configuration items in tables zemloTotals and zemloConfig, naming
 * each row from fixed name tables indexed by the enum value. initializeTable must run first: it
 * creates or restores both tables, runs one clean-up pass, loads the stored configuration values
 * into the process-wide s_settings cache and inserts any configuration rows still missing.
 * saveConfig compares with that cache before writing and updates it only after a successful
 * UPDATE, so cache and table stay in step. saveTotal overwrites a total's row in place and inserts
 * it when none exists.
 */
#include "tablezemlo.h"

#include "sqlquery.h"

#include <QDebug>
#include <QSqlQuery>

namespace {

const QString kTotals = QStringLiteral("zemloTotals");
const QString kConfig = QStringLiteral("zemloConfig");

// Indexed by total id, so the position of each name must equal its total's enum value; the
// declared size makes the count agree with kTotalCount.
const char* const kTotalNames[TableZemlo::kTotalCount] = {
    "power_on", "sleep_on", "sys_error", "c1_on", "c1_cycles",
    "b1_rfg", "b1_motor", "b1_seal", "b1_defrost", "b1_fill_cycles", "b1_syrup_fill", "b1_syrup_out", "b1_error",
    "b2_rfg", "b2_motor", "b2_seal", "b2_defrost", "b2_fill_cycles", "b2_syrup_fill", "b2_syrup_out", "b2_error",
    "b3_rfg", "b3_motor", "b3_seal", "b3_defrost", "b3_fill_cycles", "b3_syrup_fill", "b3_syrup_out", "b3_error",
    "b4_rfg", "b4_motor", "b4_seal", "b4_defrost", "b4_fill_cycles", "b4_syrup_fill", "b4_syrup_out", "b4_error",
    "c2_on", "c2_cycles",
};

// Indexed by ZEMLO_CONFIG_ENUM, so each name's position must equal its enum value; populateRows
// stores these as the row names.
const char* const kConfigNames[ZCFG_COUNT] = {
    "sw_lcd", "sw_io", "sw_mtr", "sw_stat", "wlan_ip_address", "eth_ip_address", "hostname",
    "brl_cnt", "cmp_cnt", "temp_type", "date_type", "time_type", "pos_on",
    "c1_lo_in", "c1_hi_in", "c1_lo_on", "c1_hi_on", "c2_lo_in", "c2_hi_in", "c2_lo_on", "c2_hi_on",
    "mtr1_type", "mtr2_type", "mtr3_type", "mtr4_type",
    "visc_set_1", "visc_rng_1", "visc_set_2", "visc_rng_2", "visc_set_3", "visc_rng_3", "visc_set_4", "visc_rng_4",
    "b1_type", "b2_type", "b3_type", "b4_type", "b1_name", "b2_name", "b3_name", "b4_name",
    "low_overrun",
};

bool ensureTable(const QString& table)
{
    // An existing table is left as it is; only a missing one is restored from the defaults.
    if (DatabaseBase::genericTableExists(table) || DatabaseBase::genericRestoreTable(table))
        return true;
    qDebug().noquote() << "Missing DB " + table;
    return false;
}

} // namespace

// Empty strings until initializeTable loads the stored values; an id without a stored row keeps
// the empty string.
QString TableZemlo::s_settings[ZCFG_COUNT];

TableZemlo::TableZemlo(QObject* parent)
    : DatabaseBase(parent)
{
}

QString TableZemlo::totalName(int total)
{
    return total >= 0 && total < kTotalCount ? QString::fromLatin1(kTotalNames[total]) : QString();
}

QString TableZemlo::configName(int id)
{
    return id >= 0 && id < ZCFG_COUNT ? QString::fromLatin1(kConfigNames[id]) : QString();
}

QString TableZemlo::cachedConfig(ZEMLO_CONFIG_ENUM id)
{
    return id >= 0 && id < ZCFG_COUNT ? s_settings[id] : QString();
}

bool TableZemlo::initializeTable()
{
    if (!ensureTable(kTotals) || !ensureTable(kConfig))
        return false;

    // A temporary object runs the clean-up stage once at start-up, apart from any timer.
    TableZemlo cleanUp;
    cleanUp.timerEvent();

    openDatabase();
    {
        SqlQuery q(QStringLiteral("SELECT id, value FROM zemloConfig"));
        if (!q.result)
            return false;
        while (q.query->next()) {
            bool ok = false;
            const int id = q.query->value(0).toInt(&ok);
            // Rows with a non-numeric or out-of-range id are ignored rather than written past the
            // end of the cache.
            if (ok && id >= 0 && id < ZCFG_COUNT)
                s_settings[id] = q.query->value(1).toString();
        }
    }
    // Runs after the cache load; rows it adds hold '', which compares equal to the cache's empty
    // entries, so saveConfig stays consistent for them.
    return populateRows();
}

bool TableZemlo::populateRows()
{
    openDatabase();
    for (int id = 0; id < ZCFG_COUNT; ++id) {
        // OR IGNORE keeps existing rows and their values, so this can run on every start-up.
        SqlQuery q(QStringLiteral("INSERT OR IGNORE INTO zemloConfig VALUES(?, '', ?, 1)"),
                   QVariantList{id, configName(id)});
        if (!q.result)
            return false;
    }
    return true;
}

bool TableZemlo::saveTotal(int total, unsigned long value)
{
    if (total < 0 || total >= kTotalCount) {
        qDebug() << "Invalide total ID: " << total;
        return false;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString name = totalName(total);
    // The controller's totals are unsigned 32-bit counters.
    const qulonglong stored = qulonglong(value);
    openDatabase();
    {
        SqlQuery update(QStringLiteral("UPDATE zemloTotals SET time = ?, value = ?, total_name = ?, iot_synced = 0 "
                                       "WHERE total_id = ?"),
                        QVariantList{now, stored, name, total});
        // Zero affected rows means this total has no row yet, so the insert below creates one.
        if (update.result && update.query->numRowsAffected() > 0)
            return true;
    }
    {
        // Also reached when the UPDATE statement itself failed, not only when no row matched.
        SqlQuery insert(QStringLiteral("INSERT INTO zemloTotals VALUES(NULL, ?, ?, ?, 0, ?)"),
                        QVariantList{now, total, stored, name});
        if (insert.result && insert.query->numRowsAffected() > 0)
            return true;
    }
    qDebug().noquote() << "Failed to update " + name;
    return false;
}

bool TableZemlo::saveConfig(ZEMLO_CONFIG_ENUM id, const QString& value)
{
    if (id < 0 || id >= ZCFG_COUNT) {
        qDebug() << "TableZemlo::saveConfig invalid id" << int(id);
        return false;
    }
    // A null text would be stored as NULL; the column holds "" for no value.
    const QString text = value.isNull() ? QStringLiteral("") : value;
    // An unchanged value is not written again, so its iot_synced flag is not reset and the agent
    // sees no change.
    if (s_settings[id] == text)
        return true;
    openDatabase();
    SqlQuery q(QStringLiteral("UPDATE zemloConfig SET value = ?, iot_synced = 0 WHERE id = ?"),
               QVariantList{text, int(id)});
    // With no affected row (the id's row is missing) the cache is left as it was, so a later save
    // of the same value tries again.
    if (!q.result || q.query->numRowsAffected() < 1)
        return false;
    s_settings[id] = text;
    return true;
}

bool TableZemlo::saveConfig(ZEMLO_CONFIG_ENUM id, int value)
{
    // Stored as decimal text and goes through the same cache comparison, so saving an unchanged
    // number writes nothing.
    return saveConfig(id, QString::number(value));
}

void TableZemlo::timerEvent()
{
    // The cut-off is six months before the current UTC time.
    clearTables(QDateTime::currentDateTimeUtc().addMonths(-6));
}

void TableZemlo::clearTables(const QDateTime& before)
{
    Q_UNUSED(before)
}

void TableZemlo::startCleanUpTimer()
{
    // 604800000 ms is seven days.
    startTimer(604800000);
}
