// The error-log cursor on its own, over a log of slots kept in the test:
// the first walk takes everything, a later one starts at the newest entry it
// found, and once it comes round to older entries reads only those last seen
// uncleared; a failed read ends the walk and keeps what came before; a reset
// starts over.
#include "zemloerrorlogcursor.h"

#include <QtTest>

#include <map>

using E = ZemloEnums;

namespace {

struct Log
{
    std::map<int, ZEMLO_ERROR_CLASS> ring;
    QList<int> reads;
    int failAt = -1;

    void set(int slot, int minute, bool cleared = false)
    {
        const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
        ZEMLO_ERROR_CLASS e;
        e.error = E::ZERR_TCO_OPEN;
        e.setTime = base.addSecs(60 * minute);
        if (cleared)
            e.clearTime = e.setTime.addSecs(30);
        ring[slot] = e;
    }
    ZemloErrorLogCursor::Reader reader()
    {
        return [this](int index, ZEMLO_ERROR_CLASS& entry) {
            reads << index;
            if (index == failAt)
                return ZemloErrorLogCursor::Read::Failed;
            const auto it = ring.find(index);
            if (it == ring.end())
                return ZemloErrorLogCursor::Read::Empty;
            entry = it->second;
            return ZemloErrorLogCursor::Read::Entry;
        };
    }
    QList<int> walk(ZemloErrorLogCursor& cursor, bool* ok = nullptr)
    {
        reads.clear();
        QVector<ZEMLO_ERROR_CLASS> got;
        const bool result = cursor.walk(reader(), got);
        if (ok)
            *ok = result;
        QList<int> minutes;
        const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
        for (const ZEMLO_ERROR_CLASS& e : got)
            minutes << int(base.secsTo(e.setTime) / 60);
        return minutes;
    }
};

} // namespace

class TestZemloErrorLogCursor : public QObject
{
    Q_OBJECT

private slots:
    void incrementalWalks()
    {
        Log log;
        log.set(1, 1, true);
        log.set(2, 2);
        log.set(3, 3, true);
        ZemloErrorLogCursor cursor;
        QCOMPARE(log.walk(cursor), (QList<int>{1, 2, 3}));
        QCOMPARE(log.reads, (QList<int>{1, 2, 3, 4}));

        // A later walk starts at the newest entry of the first one (the
        // controller API stores each entry once).
        QCOMPARE(log.walk(cursor), (QList<int>{3}));

        // A failed read ends the walk; what came before it is kept.
        log.set(4, 4);
        log.failAt = 4;
        bool ok = true;
        QCOMPARE(log.walk(cursor, &ok), (QList<int>{3}));
        QVERIFY(!ok);
        log.failAt = -1;
        QCOMPARE(log.walk(cursor, &ok), (QList<int>{3, 4}));
        QVERIFY(ok);

        // A reset (a new connection) takes everything again.
        cursor.reset();
        QCOMPARE(log.walk(cursor), (QList<int>{1, 2, 3, 4}));
    }

    // Once the walk comes round to entries known before, only the ones last
    // seen uncleared are read again.
    void wrapsAroundTheRing()
    {
        Log log;
        for (int slot = 1; slot <= ZemloErrorLogCursor::kSlots; ++slot)
            log.set(slot, slot, slot != 7);
        ZemloErrorLogCursor cursor;
        QCOMPARE(log.walk(cursor).size(), ZemloErrorLogCursor::kSlots);
        // The oldest slot is overwritten by a newer entry.
        log.set(1, 100);
        QCOMPARE(log.walk(cursor), (QList<int>{50, 100, 7}));
        QCOMPARE(log.reads, (QList<int>{50, 1, 2, 7}));
    }
};

QTEST_GUILESS_MAIN(TestZemloErrorLogCursor)
#include "tst_zemloerrorlogcursor.moc"
