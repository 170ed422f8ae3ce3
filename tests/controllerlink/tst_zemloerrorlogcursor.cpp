// The error-log cursor on its own, over a log of slots kept in the test:
// the first walk takes everything, a later one starts after the newest entry
// it found, and once it comes to an empty slot or to older entries reads only
// those last seen uncleared; a failed read ends the walk and keeps what came before; a reset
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

// The board's ring as the controller writes it: entry n (set n minutes
// after the base time) goes to the slot after entry n - 1, from slot 1 on.
struct Ring
{
    std::map<int, ZEMLO_ERROR_CLASS> entries;
    std::map<int, int> slotOf; // entry number -> slot
    int written = 0;
    int reads = 0;
    static QDateTime base() { return QDateTime(QDate(2026, 1, 1), QTime(8, 0)); }

    void add(bool cleared)
    {
        const int n = ++written;
        const int slot = (n - 1) % ZemloErrorLogCursor::kSlots + 1;
        ZEMLO_ERROR_CLASS e;
        e.error = E::ZERR_TCO_OPEN;
        e.setTime = base().addSecs(60 * n);
        if (cleared)
            e.clearTime = e.setTime.addSecs(30);
        entries[slot] = e;
        slotOf[n] = slot;
    }
    void clear(int n) { entries[slotOf.at(n)].clearTime = base().addSecs(60 * n + 30); }
    ZemloErrorLogCursor::Reader reader()
    {
        return [this](int index, ZEMLO_ERROR_CLASS& entry) {
            ++reads;
            const auto it = entries.find(index);
            if (it == entries.end())
                return ZemloErrorLogCursor::Read::Empty;
            entry = it->second;
            return ZemloErrorLogCursor::Read::Entry;
        };
    }
};

// "1-3,7" -> 1, 2, 3, 7
QList<int> numbers(const QString& text)
{
    QList<int> out;
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList range = part.split('-');
        for (int n = range.first().toInt(); n <= range.last().toInt(); ++n)
            out << n;
    }
    return out;
}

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

        // A later walk starts after the newest entry of the first one and
        // then reads the uncleared one again.
        QCOMPARE(log.walk(cursor), (QList<int>{2}));
        QCOMPARE(log.reads, (QList<int>{4, 2}));

        // A failed read ends the walk; what came before it is kept.
        log.set(4, 4);
        log.failAt = 2;
        bool ok = true;
        QCOMPARE(log.walk(cursor, &ok), (QList<int>{4}));
        QVERIFY(!ok);
        log.failAt = -1;
        log.set(5, 5);
        QCOMPARE(log.walk(cursor, &ok), (QList<int>{5, 2, 4}));
        QVERIFY(ok);

        // A reset (a new connection) takes everything again.
        cursor.reset();
        QCOMPARE(log.walk(cursor), (QList<int>{1, 2, 3, 4, 5}));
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
        QCOMPARE(log.walk(cursor), (QList<int>{100, 7}));
        QCOMPARE(log.reads, (QList<int>{1, 2, 7}));
    }

    // Walks against the board's ring, each row a script: "c" / "u" add one
    // cleared / uncleared entry ("c48": 48 of them), "xN" clears entry N on
    // the board, "=LIST" walks and expects the entries reported, in order.
    // After every walk the reader must know every entry in the ring with its
    // current clear time, and no entry may come again unless it was
    // uncleared when last reported.
    void walksFollowTheRing_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("fresh log") << "c u c =1-3";
        QTest::newRow("empty log, then entries") << "= = c =1 =";
        QTest::newRow("new entries after the first walk") << "c u c =1-3 u =4,2";
        QTest::newRow("second and third walk") << "c c =1-2 c =3 c =4 c c =5-6 =";
        QTest::newRow("nothing new, uncleared read again") << "u c =1-2 =1 =1 c =3,1";
        QTest::newRow("cleared in between") << "u c u =1-3 x1 =1,3 u x3 =4,3 x4 =4 =";
        QTest::newRow("wrap past slot 50") << "c48 =1-48 c4 =49-52 c =53 c =54";
        QTest::newRow("wrap with uncleared") << "c5 u c44 =1-50 c2 =51-52,6 x6 c =53,6 =";
        QTest::newRow("49 new between walks") << "c50 =1-50 c49 =51-99 c =100";
        QTest::newRow("whole ring new") << "c50 =1-50 c50 =51-100 =";
    }

    void walksFollowTheRing()
    {
        QFETCH(QString, script);
        Ring ring;
        ZemloErrorLogCursor cursor;
        std::map<int, bool> reportedCleared; // entry number -> clear time known
        for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
            if (step.startsWith('c') || step.startsWith('u')) {
                const int count = step.size() > 1 ? step.mid(1).toInt() : 1;
                for (int i = 0; i < count; ++i)
                    ring.add(step.startsWith('c'));
                continue;
            }
            if (step.startsWith('x')) {
                ring.clear(step.mid(1).toInt());
                continue;
            }
            QVERIFY2(step.startsWith('='), qPrintable(step));
            ring.reads = 0;
            QVector<ZEMLO_ERROR_CLASS> got;
            QVERIFY(cursor.walk(ring.reader(), got));
            QVERIFY(ring.reads <= ZemloErrorLogCursor::kSlots);
            QList<int> entries;
            for (const ZEMLO_ERROR_CLASS& e : got) {
                const int n = int(Ring::base().secsTo(e.setTime) / 60);
                entries << n;
                const auto before = reportedCleared.find(n);
                QVERIFY2(before == reportedCleared.end() || !before->second,
                         qPrintable(QStringLiteral("entry %1 reported again at %2").arg(n).arg(step)));
                reportedCleared[n] = !e.clearTime.isNull();
            }
            QCOMPARE(entries, numbers(step.mid(1)));
            for (const auto& slot : ring.entries) {
                const int n = int(Ring::base().secsTo(slot.second.setTime) / 60);
                const auto known = reportedCleared.find(n);
                QVERIFY2(known != reportedCleared.end(),
                         qPrintable(QStringLiteral("entry %1 never reported by %2").arg(n).arg(step)));
                QCOMPARE(known->second, !slot.second.clearTime.isNull());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestZemloErrorLogCursor)
#include "tst_zemloerrorlogcursor.moc"
