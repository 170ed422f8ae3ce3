#pragma once

#include "zemlorecords.h"

#include <QDateTime>
#include <QVector>

#include <functional>
#include <set>

// Where the incremental read of the controller's error log stands: its 50
// slots form a ring written in order, so a read starts at the slot after the
// newest known entry (where the next one will be written), takes every entry
// set since, up to an empty slot or an entry known before, and then reads
// again the entries last seen uncleared (to learn their clear time). The
// first walk after a reset takes every entry.
//
// The slot reads themselves are the driver's (ZemloCom::getErrorLog); this
// class only decides which slot comes next. Used from one thread at a time.
class ZemloErrorLogCursor
{
public:
    static constexpr int kSlots = 50;

    enum class Read { Entry, Empty, Failed };
    // Reads slot index (1 to kSlots) into entry.
    using Reader = std::function<Read(int index, ZEMLO_ERROR_CLASS& entry)>;

    // One walk: appends the entries to report to log, in the order read;
    // false when a read failed (what was read before it is kept).
    bool walk(const Reader& read, QVector<ZEMLO_ERROR_CLASS>& log);
    // Starts over: the next walk takes everything, from slot 1.
    void reset();

    int nextIndex() const { return m_nextIndex; }

private:
    QDateTime m_lastTime;       // newest set time seen
    std::set<int> m_uncleared;  // slots last seen without clear time
    int m_nextIndex = 1;        // where the next walk starts: the next entry's slot
    bool m_firstRun = true;
};
