// The controller tables on a real encrypted database, and the configuration
// object of the controller pages.
#include "qsqlcipherdriver.h"
#include "tablezemlo.h"
#include "testroot.h"
#include "zemloconfigqml.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

QVariantList rows(const QString& sql, const QVariantList& values = {})
{
    return DatabaseBase::genericGetMapList(sql, values).toList();
}

QVariant scalar(const QString& sql, const QVariantList& values = {})
{
    // First column of the first row, or an invalid QVariant when nothing comes back, which toInt
    // and toString read as 0 and an empty string.
    const QVariantList r = rows(sql, values);
    return r.isEmpty() ? QVariant() : r.first().toList().value(0);
}

// Every log line of the process, for the checks of the debug lines.
QStringList g_log;
// The handler in place before capture; messages are passed on to it so they still reach the usual
// output, and it is put back in cleanupTestCase.
QtMessageHandler g_previous = nullptr;
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Every message is kept; saveTotal clears g_log before each call, so its check sees only that
    // call's lines.
    g_log << text;
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

class TestZemloTables : public QObject
{
    Q_OBJECT

    TestRoot root;
    // Created in initTestCase after the driver is registered and capture is installed; root is a
    // plain member, built with the test object.
    std::unique_ptr<TableZemlo> table;

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        // Installed before any table work, so debug lines from the whole run land in g_log.
        g_previous = qInstallMessageHandler(capture);
        QSqlCipher::registerDriver();
        table.reset(new TableZemlo);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    // A fresh database: both tables come from the defaults, the 42 rows
    // are created; a second start keeps what is stored; rows with ids
    // outside 0 to 41 are not loaded.
    void initializeCreatesRowsOnce()
    {
        QVERIFY(!DatabaseBase::genericTableExists(QStringLiteral("zemloConfig")));
        QVERIFY(TableZemlo::initializeTable());
        QVERIFY(DatabaseBase::genericTableExists(QStringLiteral("zemloTotals")));
        const QVariantList all = rows(QStringLiteral("SELECT id, value, name, iot_synced FROM zemloConfig ORDER BY id"));
        QCOMPARE(all.size(), 42);
        // Row by row: the id matches the position, the value is empty, the name comes from
        // configName and iot_synced is 1.
        for (int id = 0; id < 42; ++id) {
            const QVariantList r = all.at(id).toList();
            QCOMPARE(r.at(0).toInt(), id);
            QCOMPARE(r.at(1).toString(), QString());
            QCOMPARE(r.at(2).toString(), TableZemlo::configName(id));
            QCOMPARE(r.at(3).toInt(), 1);
        }
        QCOMPARE(TableZemlo::configName(7), QStringLiteral("brl_cnt"));
        QCOMPARE(TableZemlo::configName(41), QStringLiteral("low_overrun"));

        // Three edits before the second start: a changed value, a deleted row and a stray id 50;
        // afterwards ids below 42 again number 42, id 7 keeps "3", the recreated id 9 has
        // iot_synced 1, and the cache for ZCFG_BRL_CNT (id 7) reads "3".
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE zemloConfig SET value = '3' WHERE id = 7")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM zemloConfig WHERE id = 9")));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("INSERT INTO zemloConfig VALUES(50, 'x', 'stray', 0)")));
        QVERIFY(TableZemlo::initializeTable());
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM zemloConfig WHERE id < 42")).toInt(), 42);
        QCOMPARE(scalar(QStringLiteral("SELECT value FROM zemloConfig WHERE id = 7")).toString(), QStringLiteral("3"));
        QCOMPARE(scalar(QStringLiteral("SELECT iot_synced FROM zemloConfig WHERE id = 9")).toInt(), 1);
        QCOMPARE(TableZemlo::cachedConfig(ZCFG_BRL_CNT), QStringLiteral("3"));
        // The stray row goes so later cases see only ids 0 to 41.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM zemloConfig WHERE id = 50")));
    }

    // An unchanged value issues no statement (iot_synced set back by the
    // agent stays 1); a changed one is stored exactly, quotes included.
    void saveConfig()
    {
        // Saving the int 4 stores "4" and clears iot_synced; after the flag is set back to 1,
        // saving the text "4" counts as unchanged, so the flag stays 1.
        QVERIFY(table->saveConfig(ZCFG_BRL_CNT, 4));
        QCOMPARE(scalar(QStringLiteral("SELECT value FROM zemloConfig WHERE id = 7")).toString(), QStringLiteral("4"));
        QCOMPARE(scalar(QStringLiteral("SELECT iot_synced FROM zemloConfig WHERE id = 7")).toInt(), 0);
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE zemloConfig SET iot_synced = 1 WHERE id = 7")));
        QVERIFY(table->saveConfig(ZCFG_BRL_CNT, QStringLiteral("4")));
        QCOMPARE(scalar(QStringLiteral("SELECT iot_synced FROM zemloConfig WHERE id = 7")).toInt(), 1);

        // The value holds a quote followed by what would be a second assignment and a WHERE
        // clause; it must land verbatim in row 1 (ZCFG_SW_IO) while row 0 stays empty.
        const QString odd = QStringLiteral("1.2' , iot_synced=1 where id=0 --");
        QVERIFY(table->saveConfig(ZCFG_SW_IO, odd));
        QCOMPARE(scalar(QStringLiteral("SELECT value FROM zemloConfig WHERE id = 1")).toString(), odd);
        QCOMPARE(scalar(QStringLiteral("SELECT value FROM zemloConfig WHERE id = 0")).toString(), QString());

        // A missing row is not created here, and the cache keeps its old text.
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("DELETE FROM zemloConfig WHERE id = 8")));
        // Row 8 (ZCFG_CMP_CNT) is missing, so the save fails and the cache stays empty;
        // initializeTable recreates the row, after which the same save succeeds.
        QVERIFY(!table->saveConfig(ZCFG_CMP_CNT, 2));
        QCOMPARE(TableZemlo::cachedConfig(ZCFG_CMP_CNT), QString());
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM zemloConfig WHERE id = 8")).toInt(), 0);
        QVERIFY(TableZemlo::initializeTable());
        QVERIFY(table->saveConfig(ZCFG_CMP_CNT, 2));
    }

    void saveTotal()
    {
        // Each of -1, 39 and 1000 is rejected with a debug line and no row; 38 is accepted below
        // while 39 is not.
        for (int bad : {-1, 39, 1000}) {
            g_log.clear();
            QVERIFY(!table->saveTotal(bad, 1));
            QVERIFY(g_log.join('\n').contains(QStringLiteral("Invalide total ID: ")));
        }
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM zemloTotals")).toInt(), 0);

        QVERIFY(table->saveTotal(5, 10));
        // 4294967295 is the largest unsigned 32-bit value; reading it back as a qint64 shows it is
        // stored without wrapping.
        QVERIFY(table->saveTotal(38, 4294967295UL));
        QVERIFY(DatabaseBase::genericQuery(QStringLiteral("UPDATE zemloTotals SET iot_synced = 1")));
        // Saving total 5 again updates its row and clears its iot_synced, while total 38 stays
        // synced at 1; total_name comes from the total id.
        QVERIFY(table->saveTotal(5, 11));
        const QVariantList all =
            rows(QStringLiteral("SELECT total_id, value, iot_synced, total_name FROM zemloTotals ORDER BY total_id"));
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).toList(), (QVariantList{5, 11, 0, QStringLiteral("b1_rfg")}));
        QCOMPARE(all.at(1).toList().at(1).toLongLong(), 4294967295LL);
        QCOMPARE(all.at(1).toList().at(2).toInt(), 1);
        QCOMPARE(all.at(1).toList().at(3).toString(), QStringLiteral("c2_cycles"));
        const qint64 t = scalar(QStringLiteral("SELECT time FROM zemloTotals WHERE total_id = 5")).toLongLong();
        // time holds seconds since the epoch, within five seconds of now.
        QVERIFY(qAbs(t - QDateTime::currentSecsSinceEpoch()) < 5);
    }

    void configObjectSignals()
    {
        ZemloConfigQml config;
        QStringList order;
        connect(&config, &ZemloConfigQml::numBarrelsChanged, [&] { order << "numBarrels"; });
        connect(&config, &ZemloConfigQml::syrupTypeChanged, [&] { order << "syrupType"; });
        connect(&config, &ZemloConfigQml::dataChanged, [&] { order << "data"; });

        // The first call makes 4 the current value; repeating it emits nothing, while a real
        // change emits the property's own signal before dataChanged.
        config.setNumBarrels(4);
        order.clear();
        config.setNumBarrels(4);
        QVERIFY(order.isEmpty());
        config.setNumBarrels(2);
        QCOMPARE(order, (QStringList{"numBarrels", "data"}));

        order.clear();
        // The same list twice emits once; setProperty with a QList<int> variant reaches the same
        // setter.
        config.setSyrupType({0, 1, 2, 3});
        config.setSyrupType({0, 1, 2, 3});
        QCOMPARE(order, (QStringList{"syrupType", "data"}));
        QVERIFY(config.setProperty("syrupType", QVariant::fromValue(QList<int>{0, 1, 2, 2})));
        QCOMPARE(config.syrupType(), (QList<int>{0, 1, 2, 2}));
    }

    void configObjectText()
    {
        ZemloConfigQml config;
        config.setNumCompressors(2);
        config.setNumBarrels(4);
        config.setCompLowSensEn({true, true});
        config.setCompHighSensEn({false, true});
        config.setTempFormat(ZemloEnums::ZOTEMP_C);
        config.setMotorType({1, 1, 1, 1});
        config.setViscositySetPoint({20, 20, 20, 20});
        config.setSyrupType({0, 0, 0, 0});
        // lo and hi give one digit per compressor flag, temp is 1 for ZOTEMP_C, then four
        // [motor,visc,syrup] triples, one per list position.
        QCOMPARE(config.asString(), QStringLiteral("comps: 2, barrels: 4, lo: 11, hi: 01, temp: 1, [motor,visc,syrup]: "
                                                   "[1,20,0],[1,20,0],[1,20,0],[1,20,0],"));
        // Short lists read as 0 rather than past their end.
        ZemloConfigQml empty;
        // A default object still prints two flag digits and four triples, all 0.
        QCOMPARE(empty.asString(), QStringLiteral("comps: 0, barrels: 0, lo: 00, hi: 00, temp: 0, [motor,visc,syrup]: "
                                                  "[0,0,0],[0,0,0],[0,0,0],[0,0,0],"));
    }
};

QTEST_GUILESS_MAIN(TestZemloTables)
#include "tst_tablezemlo.moc"
