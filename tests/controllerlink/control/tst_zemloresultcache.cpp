// The controller API's result cache: which results replace a cached record,
// the log lines a state or status change gives, and the totals schedule.
// In process, without a worker, a bus or a database.

#include "zemloresultcache.h"
#include "zemlototalsscheduler.h"

#include <QtTest>

using E = ZemloEnums;
using Line = ZemloResultCache::LogLine;

namespace {

SHARED_ZEMLO_MESSAGE stateResult(int sys, QVector<int> barrels)
{
    SHARED_ZEMLO_MESSAGE m = ZEMLO_MESSAGE_STRUCT::create(ZCE_GET_STATE);
    m->bSuccess = true;
    m->spState.reset(new ZEMLO_STATE_CLASS{sys, barrels});
    return m;
}

SHARED_ZEMLO_MESSAGE statusResult(bool comp1, int barrel = -1, bool motorOn = false)
{
    SHARED_ZEMLO_MESSAGE m = ZEMLO_MESSAGE_STRUCT::create(ZCE_GET_STATUS);
    m->bSuccess = true;
    m->spStatus.reset(new ZEMLO_STATUS_CLASS);
    m->spStatus->compOn = {comp1, false};
    m->spStatus->syrupOut = {false, false, false, false};
    m->spStatus->barrels.resize(4);
    if (barrel >= 0)
        m->spStatus->barrels[barrel].motorOn = motorOn;
    return m;
}

QString describe(const QVector<Line>& lines)
{
    QStringList out;
    for (const Line& l : lines)
        out << QStringLiteral("%1/%2/%3/%4").arg(l.severity).arg(l.mesgId).arg(l.element).arg(l.text);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestZemloResultCache : public QObject
{
    Q_OBJECT

private slots:
    void storeReportsChanges()
    {
        ZemloResultCache cache;
        bool first = false;
        QCOMPARE(cache.store(*stateResult(8, {8, 8, 8, 8}), &first), ZemloResultCache::State);
        QVERIFY(first);
        QCOMPARE(cache.store(*stateResult(8, {8, 8, 8, 8}), &first), ZemloResultCache::NoChange);
        QVERIFY(!first);
        QCOMPARE(cache.store(*stateResult(8, {8, 12, 8, 8}), &first), ZemloResultCache::State);
        QVERIFY(!first);
        QCOMPARE(cache.records().spState->barrelState.value(1), 12);

        // Options report as configuration, the error log as errors.
        SHARED_ZEMLO_MESSAGE option = ZEMLO_MESSAGE_STRUCT::create(ZCE_GET_OPTION);
        option->spOption.reset(new ZEMLO_OPTION_CLASS);
        QCOMPARE(cache.store(*option, &first), ZemloResultCache::Config);
        SHARED_ZEMLO_MESSAGE log = ZEMLO_MESSAGE_STRUCT::create(ZCE_GET_ERROR_LOG);
        log->spErrorLog.reset(new QVector<ZEMLO_ERROR_CLASS>);
        QCOMPARE(cache.store(*log, &first), ZemloResultCache::Errors);

        // A result without its record, and a command without a cached kind.
        QCOMPARE(cache.store(*ZEMLO_MESSAGE_STRUCT::create(ZCE_GET_STATUS), &first), ZemloResultCache::NoChange);
        QVERIFY(!cache.records().spStatus);
        QCOMPARE(cache.store(*ZEMLO_MESSAGE_STRUCT::create(ZCE_SET_BARREL), &first), ZemloResultCache::NoChange);

        SHARED_ZEMLO_MESSAGE errors = ZEMLO_MESSAGE_STRUCT::create(ZCE_GET_ERRORS);
        errors->spErrors.reset(new QVector<E::ZEMLO_ERROR_ENUM>{E::ZERR_LOW_VOLTAGE});
        QCOMPARE(cache.store(*errors, &first), ZemloResultCache::Errors);
        QVERIFY(cache.view().errors && cache.view().state && !cache.view().merch);
        cache.dropErrors();
        QVERIFY(!cache.view().errors);
        QCOMPARE(cache.store(*errors, &first), ZemloResultCache::Errors);
        QVERIFY(first);

        cache.setConnected(true);
        cache.clear();
        QVERIFY(!cache.isConnected());
        QVERIFY(!cache.records().spState && !cache.records().spOption && !cache.records().spErrors);
    }

    void changesAgainstTheCache()
    {
        ZemloResultCache cache;
        bool first = false;
        // Nothing cached: the system state, then the barrels from the last.
        QCOMPARE(describe(cache.changes(*stateResult(8, {8, 12, 0, 8}))),
                 QStringLiteral("2/%1/-1/ 2/%2/4/ 2/%3/3/ 2/%4/2/ 2/%2/1/")
                     .arg(ZemloStatus::sysStateMessage(8))
                     .arg(ZemloStatus::barrelStateMessage(8))
                     .arg(ZemloStatus::barrelStateMessage(0))
                     .arg(ZemloStatus::barrelStateMessage(12)));
        cache.store(*stateResult(8, {8, 12, 0, 8}), &first);
        QCOMPARE(describe(cache.changes(*stateResult(8, {8, 12, 0, 8}))), QString());
        QCOMPARE(describe(cache.changes(*stateResult(8, {8, 8, 0, 8}))),
                 QStringLiteral("2/%1/2/").arg(ZemloStatus::barrelStateMessage(8)));

        // Status: every flag the first time, then only those that changed.
        QCOMPARE(cache.changes(*statusResult(true)).size(), 2 + 4 + 4 * 8);
        cache.store(*statusResult(true), &first);
        QCOMPARE(describe(cache.changes(*statusResult(true))), QString());
        QCOMPARE(describe(cache.changes(*statusResult(false, 2, true))),
                 QStringLiteral("0/7250/1/OFF 0/7478/3/ON"));

        // Other results give no lines.
        SHARED_ZEMLO_MESSAGE versions = ZEMLO_MESSAGE_STRUCT::create(ZCE_GET_VERSION);
        versions->spVersions.reset(new ZEMLO_VERSIONS_CLASS);
        QVERIFY(cache.changes(*versions).isEmpty());
    }

    void totalsSchedule()
    {
        ZemloTotalsScheduler totals;
        totals.setIntervals(900000, 60000);
        QVERIFY(!totals.started());
        totals.start();
        QVERIFY(totals.started());
        QCOMPARE(int(totals.timeout()), 0);
        QVERIFY(totals.timer().isActive());
        QCOMPARE(totals.timer().interval(), 60000);
        // A timeout without an answer asks for the same total again.
        QCOMPARE(int(totals.timeout()), 0);
        // A total not waited for changes nothing.
        QCOMPARE(totals.received(5), -1);
        QCOMPARE(totals.index(), 0);
        for (int t = 0; t < E::ZTE_COUNT - 1; ++t) {
            QCOMPARE(totals.received(t), t + 1);
            QCOMPARE(totals.timer().interval(), 60000);
        }
        // The round is complete: the next one starts at the rate.
        QCOMPARE(totals.received(E::ZTE_COUNT - 1), -1);
        QCOMPARE(totals.timer().interval(), 900000);
        QVERIFY(totals.timer().isActive());
        QCOMPARE(int(totals.timeout()), 0);
        QCOMPARE(totals.timer().interval(), 60000);

        totals.stop();
        QVERIFY(!totals.started());
        QVERIFY(!totals.timer().isActive());
        QCOMPARE(totals.index(), int(ZemloTotalsScheduler::kIdle));
    }
};

QTEST_GUILESS_MAIN(TestZemloResultCache)
#include "tst_zemloresultcache.moc"
