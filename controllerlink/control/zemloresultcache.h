#pragma once

#include "zemlomessage.h"
#include "zemlostatus.h"

#include <QSet>
#include <QString>
#include <QVector>

// The newest controller data the pages read: one record of each kind, kept
// in a result record of its own. A result replaces the cached record of its
// kind only when it differs; store() tells which kind changed.
//
// What the board reports while it runs (clock, readings, status, state,
// active errors, barrel data) can be marked stale when the board is gone:
// view() and rtc() then leave it out until a result of its kind comes again.
// records() always holds the last of each, for telling what changed.
class ZemloResultCache
{
public:
    // What a stored result changed; the controller API emits one signal per
    // kind (options report as Config, the error log as Errors).
    enum Change {
        NoChange,
        Versions,
        Rtc,
        FreqVolt,
        CompSensors,
        Status,
        State,
        Config,
        Errors,
        BarrelData,
        MerchStatus,
    };

    // One line of the extended message log.
    struct LogLine
    {
        int severity = 0;
        int mesgId = 0;
        int element = -1;
        QString text;
        bool operator==(const LogLine& o) const
        {
            return severity == o.severity && mesgId == o.mesgId && element == o.element && text == o.text;
        }
    };

    ZemloResultCache();

    const ZEMLO_MESSAGE_STRUCT& records() const { return *m_cache; }
    // The current records; a stale one is left out.
    ZemloStatus::View view() const;
    const QDateTime* rtc() const;

    bool isConnected() const { return m_cache->bConnected; }
    void setConnected(bool connected) { m_cache->bConnected = connected; }

    // Forgets every record and the connection (a resync of the pages).
    void clear();
    // Marks the board's live records stale; the kinds that held a current
    // record, once each.
    QVector<Change> markStale();
    // Forgets the active errors until the next error result.
    void dropErrors() { m_cache->spErrors.reset(); }

    // Stores the record of a successful result when it differs from the
    // cached one; first is set when none of its kind was cached. A stale
    // kind is current again, and reported changed, also when the record is
    // equal.
    Change store(const ZEMLO_MESSAGE_STRUCT& result, bool* first);

    // The log lines a state or status result gives against the cached
    // record of its kind: each state that changed (the barrels from the
    // last), and each compressor, system and barrel flag that changed.
    // Without a cached record everything counts as changed.
    QVector<LogLine> changes(const ZEMLO_MESSAGE_STRUCT& result) const;

private:
    Change replaceRecord(const ZEMLO_MESSAGE_STRUCT& result, bool* first);
    bool current(ZEMLO_COMMAND_ENUM command) const { return !m_stale.contains(command); }

    SHARED_ZEMLO_MESSAGE m_cache;
    QSet<int> m_stale; // commands whose record is stale
};
