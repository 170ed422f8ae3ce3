#pragma once

#include "zemlorecords.h"
#include "zemloresultcache.h"

#include <QDateTime>
#include <QVector>
#include <optional>


// Writes what the controller reports to the controller tables and to the
// extended message log: versions, configuration, options and totals, state
// and flag changes, controller errors and clock jumps. The writes are done
// by the store worker (StoreWorker), in order, so that the thread that
// handles the results never waits for a locked store.
class ZemloRecorder
{
public:
    explicit ZemloRecorder(int systemType);

    void log(int severity, int mesgId, int element, const QString& text = QString());
    void log(const ZemloResultCache::LogLine& line) { log(line.severity, line.mesgId, line.element, line.text); }
    void setSystemType(int systemType) { m_systemType = systemType; }
    // The module's start message.
    void moduleStart();

    void saveTotal(int total, quint32 value);
    void saveVersions(const ZEMLO_VERSIONS_CLASS& versions);
    // Also applies a changed barrel count (1 to 4) to the UI configuration.
    void saveConfig(const ZEMLO_CONFIG_CLASS& config);
    void saveOption(const ZEMLO_OPTION_CLASS& option);
    // Notes the controller clock's offset from ours; a jump of more than
    // 5 s against the offset before is logged. An invalid clock (a board
    // with a dead clock) is ignored.
    void checkClock(const QDateTime& controller);
    // Each entry as a controller-error message, stored once.
    void logErrorLog(const QVector<ZEMLO_ERROR_CLASS>& log);

private:
    int m_systemType;
    // Controller clock minus board clock at the last valid clock reading;
    // none before the first one.
    std::optional<qint64> m_clockOffset;
};
