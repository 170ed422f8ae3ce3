/*
 * Keeps one shared record per kind of controller result and tells the caller, per result, which
 * kind changed. store() routes a result through replaceRecord() to the matching field and
 * replace(), which swaps the cached pointer only when the equal() overload for that type finds a
 * difference. A set of stale commands hides live records from view() and rtc() without discarding
 * them. markStale() fills it for the kinds in kLive, store() empties it kind by kind, and clear()
 * empties it all at once. changes() compares an incoming state or status with the cached record to
 * build log lines, so it must run before store() replaces that record.
 */
#include "zemloresultcache.h"

#include <array>

namespace {

using E = ZemloEnums;

constexpr int kSevTrace = 0;
constexpr int kSevInfo = 2;

// Message ids of the status flags, logged when they change.
constexpr int kMesgCompOn = 7250;
// defrostSuspend, defrostActive, refrigActive, factoryTest (as sysFlag)
constexpr std::array kMesgSysFlags{7252, 7253, 7254, 7255};
static_assert(kMesgSysFlags.size() == 4, "one message per system flag");
// prodLow to refrigPulldown (as barrelFlags)
constexpr std::array kMesgBarrelFlags{7462, 7466, 7470, 7474, 7478, 7482, 7486, 7490};
static_assert(kMesgBarrelFlags.size() == 8, "one message per barrel flag");

QString onOff(bool b)
{
    return b ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// The index follows the order of kMesgBarrelFlags, 0 to 7; any index other than 0 to 6 returns
// refrigPulldown, so callers keep it in range.
bool barrelFlags(const ZEMLO_BARREL_STATUS_CLASS& b, int i)
{
    switch (i) {
    case 0: return b.prodLow;
    case 1: return b.dispensingProd;
    case 2: return b.fillEnabled;
    case 3: return b.stallRecover;
    case 4: return b.motorOn;
    case 5: return b.dispensingCo2;
    case 6: return b.refrigOn;
    default: return b.refrigPulldown;
    }
}

// Index 0 to 3 follows the order of kMesgSysFlags; any other index falls to factoryTest.
bool sysFlag(const ZEMLO_STATUS_CLASS& s, int i)
{
    switch (i) {
    case 0: return s.defrostSuspend;
    case 1: return s.defrostActive;
    case 2: return s.refrigActive;
    default: return s.factoryTest;
    }
}

// The equal() overloads are picked by replace() through overload resolution on the record type;
// each decides, for its kind, what counts as a change worth replacing.
bool equal(const ZEMLO_VERSIONS_CLASS& a, const ZEMLO_VERSIONS_CLASS& b)
{
    return a.uiBoard == b.uiBoard && a.ioBoard == b.ioBoard && a.motorBoard == b.motorBoard
        && a.statusBoard == b.statusBoard;
}

bool equal(const QDateTime& a, const QDateTime& b)
{
    return a == b;
}

bool equal(const ZEMLO_FREQ_VOLT_CLASS& a, const ZEMLO_FREQ_VOLT_CLASS& b)
{
    return a.freq == b.freq && a.volt == b.volt;
}

bool equal(const ZEMLO_COMP_CLASS& a, const ZEMLO_COMP_CLASS& b)
{
    return a.lowValid == b.lowValid && a.highValid == b.highValid && a.lowValue == b.lowValue
        && a.highValue == b.highValue;
}

// Two barrel statuses are equal when the eight flags read by barrelFlags agree; nothing else is
// compared here.
bool equal(const ZEMLO_BARREL_STATUS_CLASS& a, const ZEMLO_BARREL_STATUS_CLASS& b)
{
    for (int i = 0; i < 8; ++i) {
        if (barrelFlags(a, i) != barrelFlags(b, i))
            return false;
    }
    return true;
}

// Besides the flags and the out conditions, a different barrel count is a difference in itself;
// the barrels are then compared pairwise in order.
bool equal(const ZEMLO_STATUS_CLASS& a, const ZEMLO_STATUS_CLASS& b)
{
    if (a.compOn != b.compOn || a.defrostSuspend != b.defrostSuspend || a.defrostActive != b.defrostActive
        || a.refrigActive != b.refrigActive || a.factoryTest != b.factoryTest || a.h2Out != b.h2Out
        || a.co2Out != b.co2Out || a.syrupOut != b.syrupOut || a.barrels.size() != b.barrels.size())
        return false;
    for (int i = 0; i < a.barrels.size(); ++i) {
        if (!equal(a.barrels.at(i), b.barrels.at(i)))
            return false;
    }
    return true;
}

bool equal(const ZEMLO_STATE_CLASS& a, const ZEMLO_STATE_CLASS& b)
{
    return a.sysState == b.sysState && a.barrelState == b.barrelState;
}

bool equal(const ZEMLO_CONFIG_CLASS& a, const ZEMLO_CONFIG_CLASS& b)
{
    return a == b;
}

bool equal(const ZEMLO_OPTION_CLASS& a, const ZEMLO_OPTION_CLASS& b)
{
    return a.tempFormat == b.tempFormat && a.dateFormat == b.dateFormat && a.timeFormat == b.timeFormat
        && a.merchLight == b.merchLight && a.syrupType == b.syrupType;
}

bool equal(const QVector<E::ZEMLO_ERROR_ENUM>& a, const QVector<E::ZEMLO_ERROR_ENUM>& b)
{
    return a == b;
}

// Entries are compared pairwise in order, so the same entries in another order count as a change.
bool equal(const QVector<ZEMLO_ERROR_CLASS>& a, const QVector<ZEMLO_ERROR_CLASS>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).error != b.at(i).error || a.at(i).setTime != b.at(i).setTime
            || a.at(i).clearTime != b.at(i).clearTime)
            return false;
    }
    return true;
}

// Only viscosity and temperature decide equality, so a result that differs in other barrel fields
// alone is not stored.
bool equal(const QVector<ZEMLO_BARREL_DATA_CLASS>& a, const QVector<ZEMLO_BARREL_DATA_CLASS>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).viscosity != b.at(i).viscosity || a.at(i).temperature != b.at(i).temperature)
            return false;
    }
    return true;
}

bool equal(const MERCH_STATUS_CLASS& a, const MERCH_STATUS_CLASS& b)
{
    return a.sysStatus == b.sysStatus && a.barrels == b.barrels;
}

// Replaces the cached record by the result's when they differ. `first` is
// set when the cache held none of this kind.
template <typename T>
bool replace(QSharedPointer<T>& cached, const QSharedPointer<T>& result, bool* first)
{
    // A result without the record of its kind changes nothing and leaves first untouched.
    if (!result)
        return false;
    *first = cached.isNull();
    if (cached && equal(*cached, *result))
        return false;
    // The cache now shares the result's record rather than copying it.
    cached = result;
    return true;
}

// The board's live data, stale once the board is gone; each with its kind.
struct LiveKind
{
    ZEMLO_COMMAND_ENUM command;
    ZemloResultCache::Change change;
};
// Versions, configuration, options, the error log and the merchandiser status are not listed, so
// they are never marked stale. The order here is the order in which markStale reports its changes.
constexpr LiveKind kLive[] = {
    {ZCE_GET_RT_CLOCK, ZemloResultCache::Rtc},
    {ZCE_GET_FREQ_VOLT, ZemloResultCache::FreqVolt},
    {ZCE_GET_COMPRESSOR_SENSOR, ZemloResultCache::CompSensors},
    {ZCE_GET_STATUS, ZemloResultCache::Status},
    {ZCE_GET_STATE, ZemloResultCache::State},
    {ZCE_GET_ERRORS, ZemloResultCache::Errors},
    {ZCE_GET_BARREL_DATA, ZemloResultCache::BarrelData},
};

// Whether a record holds the result of its command's kind.
bool holds(const ZEMLO_MESSAGE_STRUCT& m, ZEMLO_COMMAND_ENUM command)
{
    switch (command) {
    case ZCE_GET_RT_CLOCK: return !m.spRtc.isNull();
    case ZCE_GET_FREQ_VOLT: return !m.spFreqVolt.isNull();
    case ZCE_GET_COMPRESSOR_SENSOR: return !m.spCompSensors.isNull();
    case ZCE_GET_STATUS: return !m.spStatus.isNull();
    case ZCE_GET_STATE: return !m.spState.isNull();
    case ZCE_GET_ERRORS: return !m.spErrors.isNull();
    case ZCE_GET_BARREL_DATA: return !m.spBarrelData.isNull();
    default: return false;
    }
}

} // namespace

ZemloResultCache::ZemloResultCache()
    : m_cache(ZEMLO_MESSAGE_STRUCT::create(ZCE_NONE))
{
}

void ZemloResultCache::clear()
{
    // A fresh record from create replaces the whole cached one, the connection flag included.
    m_cache = ZEMLO_MESSAGE_STRUCT::create(ZCE_NONE);
    // With the stale set empty every kind counts as current again, but no record is held until
    // results arrive.
    m_stale.clear();
}

// Only kinds that are current and hold a record are marked, so a second call with no new results
// returns an empty list. If the board gave only its clock and status, the result is Rtc then
// Status.
QVector<ZemloResultCache::Change> ZemloResultCache::markStale()
{
    QVector<Change> changed;
    for (const LiveKind& kind : kLive) {
        if (!current(kind.command) || !holds(*m_cache, kind.command))
            continue;
        m_stale.insert(kind.command);
        if (!changed.contains(kind.change))
            changed.append(kind.change);
    }
    return changed;
}

// A stale kind is left as a null pointer. The merchandiser status is always included because it is
// never stale. The pointers point into the cached records and may not stay valid after the next
// store or clear.
ZemloStatus::View ZemloResultCache::view() const
{
    ZemloStatus::View v;
    if (current(ZCE_GET_FREQ_VOLT))
        v.freqVolt = m_cache->spFreqVolt.data();
    if (current(ZCE_GET_COMPRESSOR_SENSOR))
        v.compSensors = m_cache->spCompSensors.data();
    if (current(ZCE_GET_STATUS))
        v.status = m_cache->spStatus.data();
    if (current(ZCE_GET_STATE))
        v.state = m_cache->spState.data();
    if (current(ZCE_GET_ERRORS))
        v.errors = m_cache->spErrors.data();
    if (current(ZCE_GET_BARREL_DATA))
        v.barrelData = m_cache->spBarrelData.data();
    v.merch = m_cache->spMerchStatus.data();
    return v;
}

const QDateTime* ZemloResultCache::rtc() const
{
    return current(ZCE_GET_RT_CLOCK) ? m_cache->spRtc.data() : nullptr;
}

// Replacement comes first; afterwards a stale kind whose result holds its record is made current
// again. If the stored record was equal, the kind's change is still reported so the pages read it
// again. For example, status is stale after a disconnect and an identical status arrives on
// reconnect: replaceRecord returns NoChange, the stale mark is removed, and Status is returned. A
// stale kind already held a record, so first is false.
ZemloResultCache::Change ZemloResultCache::store(const ZEMLO_MESSAGE_STRUCT& r, bool* first)
{
    Change change = replaceRecord(r, first);
    if (!current(r.eCommand) && holds(r, r.eCommand)) {
        m_stale.remove(r.eCommand);
        if (change == NoChange) {
            for (const LiveKind& kind : kLive) {
                if (kind.command == r.eCommand)
                    change = kind.change;
            }
        }
    }
    return change;
}

// Options report as Config and the error log as Errors, so two kinds share each of those changes.
// An unknown command returns NoChange and leaves first untouched.
ZemloResultCache::Change ZemloResultCache::replaceRecord(const ZEMLO_MESSAGE_STRUCT& r, bool* first)
{
    ZEMLO_MESSAGE_STRUCT& c = *m_cache;
    switch (r.eCommand) {
    case ZCE_GET_VERSION:
        return replace(c.spVersions, r.spVersions, first) ? Versions : NoChange;
    case ZCE_GET_RT_CLOCK:
        return replace(c.spRtc, r.spRtc, first) ? Rtc : NoChange;
    case ZCE_GET_FREQ_VOLT:
        return replace(c.spFreqVolt, r.spFreqVolt, first) ? FreqVolt : NoChange;
    case ZCE_GET_COMPRESSOR_SENSOR:
        return replace(c.spCompSensors, r.spCompSensors, first) ? CompSensors : NoChange;
    case ZCE_GET_STATUS:
        return replace(c.spStatus, r.spStatus, first) ? Status : NoChange;
    case ZCE_GET_STATE:
        return replace(c.spState, r.spState, first) ? State : NoChange;
    case ZCE_GET_CONFIG:
        return replace(c.spConfig, r.spConfig, first) ? Config : NoChange;
    case ZCE_GET_OPTION:
        return replace(c.spOption, r.spOption, first) ? Config : NoChange;
    case ZCE_GET_ERRORS:
        return replace(c.spErrors, r.spErrors, first) ? Errors : NoChange;
    case ZCE_GET_ERROR_LOG:
        return replace(c.spErrorLog, r.spErrorLog, first) ? Errors : NoChange;
    case ZCE_GET_BARREL_DATA:
        return replace(c.spBarrelData, r.spBarrelData, first) ? BarrelData : NoChange;
    case ZCE_GET_MERCH_STATUS:
        return replace(c.spMerchStatus, r.spMerchStatus, first) ? MerchStatus : NoChange;
    default:
        return NoChange;
    }
}

// Compares against the cached records directly, stale ones included, so after a reconnect an
// unchanged state logs nothing; it must be called before store(), which would otherwise make every
// record equal.
QVector<ZemloResultCache::LogLine> ZemloResultCache::changes(const ZEMLO_MESSAGE_STRUCT& result) const
{
    QVector<LogLine> lines;
    auto log = [&](int severity, int mesgId, int element, const QString& text = QString()) {
        lines.append(LogLine{severity, mesgId, element, text});
    };
    if (result.eCommand == ZCE_GET_STATE && result.spState) {
        const ZEMLO_STATE_CLASS& now = *result.spState;
        const ZEMLO_STATE_CLASS* before = m_cache->spState.data();
        if (!before || before->sysState != now.sysState)
            log(kSevInfo, ZemloStatus::sysStateMessage(now.sysState), -1);
        // Barrels are walked from the last to the first, each logged with its 1-based number. A
        // barrel beyond the previous record's size counts as changed.
        for (int i = now.barrelState.size() - 1; i >= 0; --i) {
            if (!before || i >= before->barrelState.size() || before->barrelState.at(i) != now.barrelState.at(i))
                log(kSevInfo, ZemloStatus::barrelStateMessage(now.barrelState.at(i)), i + 1);
        }
    } else if (result.eCommand == ZCE_GET_STATUS && result.spStatus) {
        const ZEMLO_STATUS_CLASS& now = *result.spStatus;
        const ZEMLO_STATUS_CLASS* before = m_cache->spStatus.data();
        // Only the first two compressors are checked. Before [ON, ON] and now [ON, OFF] gives one
        // line with element 2 and text OFF.
        for (int c = 0; c < 2 && c < now.compOn.size(); ++c) {
            if (!before || c >= before->compOn.size() || before->compOn.at(c) != now.compOn.at(c))
                log(kSevTrace, kMesgCompOn, c + 1, onOff(now.compOn.at(c)));
        }
        // System flags carry element -1, like the system state message above.
        for (int f = 0; f < 4; ++f) {
            if (!before || sysFlag(*before, f) != sysFlag(now, f))
                log(kSevTrace, kMesgSysFlags[f], -1, onOff(sysFlag(now, f)));
        }
        // A barrel new to this status has no previous record, so all eight of its flags are
        // logged.
        for (int b = 0; b < now.barrels.size(); ++b) {
            const ZEMLO_BARREL_STATUS_CLASS& flags = now.barrels.at(b);
            const bool had = before && b < before->barrels.size();
            for (int f = 0; f < 8; ++f) {
                if (!had || barrelFlags(before->barrels.at(b), f) != barrelFlags(flags, f))
                    log(kSevTrace, kMesgBarrelFlags[f], b + 1, onOff(barrelFlags(flags, f)));
            }
        }
    }
    return lines;
}
