#pragma once

#include "zemlomessage.h"
#include "zemlostatus.h"

#include <QString>
#include <QVector>

// The newest controller data the pages read: one record of each kind, kept
// in a result record of its own. A result replaces the cached record of its
// kind only when it differs; store() tells which kind changed.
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
    ZemloStatus::View view() const;

    bool isConnected() const { return m_cache->bConnected; }
    void setConnected(bool connected) { m_cache->bConnected = connected; }

    // Forgets every record and the connection (a resync of the pages).
    void clear();
    // Forgets the active errors until the next error result.
    void dropErrors() { m_cache->spErrors.reset(); }

    // Stores the record of a successful result when it differs from the
    // cached one; first is set when none of its kind was cached.
    Change store(const ZEMLO_MESSAGE_STRUCT& result, bool* first);

    // The log lines a state or status result gives against the cached
    // record of its kind: each state that changed (the barrels from the
    // last), and each compressor, system and barrel flag that changed.
    // Without a cached record everything counts as changed.
    QVector<LogLine> changes(const ZEMLO_MESSAGE_STRUCT& result) const;

private:
    SHARED_ZEMLO_MESSAGE m_cache;
};
