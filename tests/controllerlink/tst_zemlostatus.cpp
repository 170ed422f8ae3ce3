// The merchandiser status published to the pour program and the status
// document of the connectivity agent, from cached controller records.
#include "zemlostatus.h"

#include <QJsonDocument>
#include <QtTest>
#include <optional>

using E = ZemloEnums;
using Errors = QVector<E::ZEMLO_ERROR_ENUM>;
using ZemloStatus::MerchCodes;

namespace {

// Builds a merchandiser record with the given system code and barrel codes; every other field
// keeps its default.
MERCH_STATUS_CLASS merch(int sys, QVector<E::MERCH_BRL_STAT_ENUM> barrels)
{
    MERCH_STATUS_CLASS m;
    m.sysStatus = sys;
    m.barrels = barrels;
    return m;
}

// Expected codes for the system and the four barrels, in barrel order.
MerchCodes codes(int sys, int b1, int b2, int b3, int b4)
{
    MerchCodes c;
    c.sys = sys;
    c.barrels[0] = b1;
    c.barrels[1] = b2;
    c.barrels[2] = b3;
    c.barrels[3] = b4;
    return c;
}

// A status record with compressor 1 on and compressor 2 off, no syrup out and four default
// barrels; pulldownBarrel is zero-based and -1 sets no pulldown.
ZEMLO_STATUS_CLASS status(int pulldownBarrel = -1)
{
    ZEMLO_STATUS_CLASS s;
    s.compOn = {true, false};
    s.syrupOut = {false, false, false, false};
    s.barrels.resize(4);
    if (pulldownBarrel >= 0)
        s.barrels[pulldownBarrel].refrigPulldown = true;
    return s;
}

const auto kRun = QVector<E::MERCH_BRL_STAT_ENUM>{E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_RUN};

} // namespace

// QTest columns and QFETCH need these types registered with the meta-type system, the optionals
// included.
Q_DECLARE_METATYPE(MerchCodes)
Q_DECLARE_METATYPE(MERCH_STATUS_CLASS*)
Q_DECLARE_METATYPE(std::optional<ZEMLO_STATE_CLASS>)
Q_DECLARE_METATYPE(std::optional<ZEMLO_STATUS_CLASS>)
Q_DECLARE_METATYPE(std::optional<Errors>)

class TestZemloStatus : public QObject
{
    Q_OBJECT

private slots:
    void publication_data()
    {
        QTest::addColumn<MERCH_STATUS_CLASS>("merchStatus");
        QTest::addColumn<std::optional<ZEMLO_STATE_CLASS>>("state");
        QTest::addColumn<std::optional<ZEMLO_STATUS_CLASS>>("status");
        QTest::addColumn<std::optional<Errors>>("errors");
        QTest::addColumn<MerchCodes>("expected");

        const int R = E::MBS_BRL_RUN;
        // With only the merchandiser record cached, its codes pass through unchanged.
        QTest::newRow("nothing to correct") << merch(E::MSS_RUN_MODE, kRun) << std::optional<ZEMLO_STATE_CLASS>()
                                            << std::optional<ZEMLO_STATUS_CLASS>() << std::optional<Errors>()
                                            << codes(E::MSS_RUN_MODE, R, R, R, R);
        // A cached controller state overrides the system code the merchandiser reported; the
        // expected system code appears as a plain number.
        QTest::newRow("pre-sleep state")
            << merch(E::MSS_RUN_MODE, kRun)
            << std::optional<ZEMLO_STATE_CLASS>(ZEMLO_STATE_CLASS{E::ZSS_PRE_SLEEP_MODE, {8, 8, 8, 8}})
            << std::optional<ZEMLO_STATUS_CLASS>() << std::optional<Errors>() << codes(257, R, R, R, R);
        // The first barrel takes the calibrating code, while the second, which status(1) marks as
        // pulling down, shows start-up instead.
        QTest::newRow("motor calibration, one barrel pulling down")
            << merch(E::MSS_RUN_MODE, kRun)
            << std::optional<ZEMLO_STATE_CLASS>(ZEMLO_STATE_CLASS{E::ZSS_MOTOR_CAL, {12, 12, 8, 8}})
            << std::optional<ZEMLO_STATUS_CLASS>(status(1)) << std::optional<Errors>()
            << codes(E::MSS_CALIBRATING, E::MBS_CALIBRATING, E::MBS_BRL_STARTUP, R, R);
        // A barrel error sets that barrel's code (hot gas on barrel 2), and a system error sets
        // the system code.
        QTest::newRow("barrel and system error")
            << merch(E::MSS_RUN_MODE, kRun) << std::optional<ZEMLO_STATE_CLASS>()
            << std::optional<ZEMLO_STATUS_CLASS>()
            << std::optional<Errors>(Errors{E::ZERR_HOT_GAS_BARREL_2, E::ZERR_LOW_VOLTAGE})
            << codes(E::MSS_LOW_VOLTAGE, R, E::MBS_HOT_GAS, R, R);
        const auto supply = QVector<E::MERCH_BRL_STAT_ENUM>{E::MBS_BRL_RUN, E::MBS_BRL_RUN, E::MBS_BRL_SUPPLY_ERR,
                                                            E::MBS_BRL_RUN};
        // The syrup-out error for barrel 1 marks the first barrel and also turns the third
        // barrel's supply error into syrup out.
        QTest::newRow("syrup out turns a supply error into syrup out")
            << merch(E::MSS_RUN_MODE, supply) << std::optional<ZEMLO_STATE_CLASS>()
            << std::optional<ZEMLO_STATUS_CLASS>() << std::optional<Errors>(Errors{E::ZERR_SYRUP_OUT_BARREL_1})
            << codes(E::MSS_RUN_MODE, E::MBS_SYRUP_OUT, R, E::MBS_SYRUP_OUT, R);
        // With water out also in the list, the system shows water out and the third barrel keeps
        // its supply error.
        QTest::newRow("water out keeps the supply error")
            << merch(E::MSS_RUN_MODE, supply) << std::optional<ZEMLO_STATE_CLASS>()
            << std::optional<ZEMLO_STATUS_CLASS>()
            << std::optional<Errors>(Errors{E::ZERR_SYRUP_OUT_BARREL_1, E::ZERR_H2O_OUT})
            << codes(E::MSS_H2O_OUT, E::MBS_SYRUP_OUT, R, E::MBS_BRL_SUPPLY_ERR, R);
        QTest::newRow("no errors cached keeps the supply error")
            << merch(E::MSS_RUN_MODE, supply) << std::optional<ZEMLO_STATE_CLASS>()
            << std::optional<ZEMLO_STATUS_CLASS>() << std::optional<Errors>()
            << codes(E::MSS_RUN_MODE, R, R, E::MBS_BRL_SUPPLY_ERR, R);
        // Several of these errors concern the system code; the status board's communication error
        // is the one expected to show.
        QTest::newRow("status board error, later error wins")
            << merch(E::MSS_RUN_MODE, kRun) << std::optional<ZEMLO_STATE_CLASS>()
            << std::optional<ZEMLO_STATUS_CLASS>()
            << std::optional<Errors>(Errors{E::ZERR_TCO_OPEN, E::ZERR_STATUS_COMM, E::ZERR_COMM, E::ZERR_UNUSED_17})
            << codes(E::MSS_STATUS_COMM, R, R, R, R);
        // Unknown codes come out as -1, which the text form prints as the unknown names.
        QTest::newRow("unknown codes travel unchanged")
            << merch(E::MSS_UNKNOWN, {E::MBS_UNKNOWN, E::MBS_UNKNOWN, E::MBS_UNKNOWN, E::MBS_UNKNOWN})
            << std::optional<ZEMLO_STATE_CLASS>() << std::optional<ZEMLO_STATUS_CLASS>() << std::optional<Errors>()
            << codes(-1, -1, -1, -1, -1);
    }

    void publication()
    {
        QFETCH(MERCH_STATUS_CLASS, merchStatus);
        QFETCH(std::optional<ZEMLO_STATE_CLASS>, state);
        QFETCH(std::optional<ZEMLO_STATUS_CLASS>, status);
        QFETCH(std::optional<Errors>, errors);
        QFETCH(MerchCodes, expected);

        // Each empty optional becomes a null pointer, which is how the view marks a record as not
        // cached.
        ZemloStatus::View view;
        view.merch = &merchStatus;
        view.state = state ? &*state : nullptr;
        view.status = status ? &*status : nullptr;
        view.errors = errors ? &*errors : nullptr;
        MerchCodes got;
        QVERIFY(ZemloStatus::merchCodes(view, &got));
        // Compared as text so that a mismatch prints enum names rather than numbers.
        QCOMPARE(ZemloStatus::merchCodesText(got), ZemloStatus::merchCodesText(expected));
    }

    void publicationNeedsMerchStatus()
    {
        ZEMLO_STATE_CLASS state{E::ZSS_PRE_SLEEP_MODE, {8, 8, 8, 8}};
        ZemloStatus::View view;
        view.state = &state;
        MerchCodes got = codes(1, 2, 3, 4, 5);
        // Without a merchandiser record there is nothing to publish: the call returns false and
        // leaves got untouched.
        QVERIFY(!ZemloStatus::merchCodes(view, &got));
        QVERIFY(got == codes(1, 2, 3, 4, 5));
        QCOMPARE(ZemloStatus::merchCodesText(codes(E::MSS_RUN_MODE, 0, 8, 268, -1)),
                 QStringLiteral("MSS_RUN_MODE, MBS_BRL_OFF, MBS_BRL_RUN, MBS_SYRUP_OUT, MBS_UNKNOWN"));
    }

    void snapshotWithNothingCached()
    {
        // An empty view still yields all 74 keys: the time as a decimal string and every other
        // value "n/a".
        const QJsonObject o = ZemloStatus::snapshot(ZemloStatus::View(), 1700000000);
        QCOMPARE(o.size(), 74);
        QCOMPARE(o.value("time").toString(), QStringLiteral("1700000000"));
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() != QLatin1String("time"))
                QCOMPARE(it.value().toString(), QStringLiteral("n/a"));
        }
        for (const char* key : {"comp2high", "comp1_on", "b4_ref_pull", "b4_syrup_out", "b4_state", "error5",
                                "b4_temp", "merch_b4", "co2_out"})
            QVERIFY2(o.contains(QLatin1String(key)), key);
        // Compact, keys in order, every value a string.
        const QString text = ZemloStatus::snapshotText(ZemloStatus::View(), 1700000000);
        // QJsonObject keeps its keys sorted, so the compact text begins with the alphabetically
        // first key.
        QVERIFY(text.startsWith(QStringLiteral("{\"b1_disp_co2\":\"n/a\",")));
        QVERIFY(!text.contains(QLatin1Char(' ')));
        QVERIFY(text.contains(QStringLiteral("\"time\":\"1700000000\"")));
    }

    void snapshotErrors_data()
    {
        QTest::addColumn<Errors>("errors");
        QTest::addColumn<QStringList>("expected");
        // An empty list gives empty strings in all five slots, whereas no list at all gives "n/a",
        // as error1 in snapshotWithRecords shows.
        QTest::newRow("empty list") << Errors{} << QStringList{"", "", "", "", ""};
        QTest::newRow("barrel, system, no row")
            << Errors{E::ZERR_HOT_GAS_BARREL_2, E::ZERR_LOW_VOLTAGE, E::ZERR_COMM}
            << QStringList{"7001,2", "7015", "7000", "", ""};
        // Only the first five errors are published, in list order; the sixth and seventh are
        // dropped.
        QTest::newRow("first five of seven, status board error included")
            << Errors{E::ZERR_STATUS_COMM, E::ZERR_SYRUP_OUT_BARREL_4, E::ZERR_H2O_OUT, E::ZERR_FACTORY_CAL_BARREL_1,
                      E::ZERR_NONE, E::ZERR_CO2_OUT, E::ZERR_TCO_OPEN}
            << QStringList{"7061", "7050,4", "7048", "7055,1", "7064"};
    }

    void snapshotErrors()
    {
        QFETCH(Errors, errors);
        QFETCH(QStringList, expected);
        ZemloStatus::View view;
        view.errors = &errors;
        const QJsonObject o = ZemloStatus::snapshot(view, 0);
        QStringList got;
        for (int n = 1; n <= 5; ++n)
            got << o.value(QStringLiteral("error%1").arg(n)).toString();
        QCOMPARE(got, expected);
        // The key count stays at 74 whatever the error list holds.
        QCOMPARE(o.size(), 74);
    }

    void snapshotWithRecords()
    {
        ZEMLO_FREQ_VOLT_CLASS fv{60, 121};
        ZEMLO_COMP_CLASS comp{{true, false}, {true, true}, {310, 0}, {1250, 1300}};
        ZEMLO_STATUS_CLASS st = status(2);
        st.h2Out = true;
        st.syrupOut[3] = true;
        ZEMLO_STATE_CLASS state{42, {E::ZBS_RUN, E::ZBS_OFF, E::ZBS_MOTOR_CAL, 9}};
        // Each barrel record is viscosity then temperature, as b4_visc 255 and b1_temp -3 below
        // show.
        QVector<ZEMLO_BARREL_DATA_CLASS> data{{100, -3}, {101, 5}, {0, 0}, {255, 225}};
        MERCH_STATUS_CLASS m = merch(E::MSS_ENHANCED_STATUS, {E::MBS_BRL_RUN, E::MBS_HOT_GAS, E::MBS_ENHANCED_STATUS,
                                                             E::MBS_BRL_OFF});
        // Fields in order: frequency and voltage, compressors, status, state, errors (not cached
        // here), barrel data, merchandiser.
        ZemloStatus::View view{&fv, &comp, &st, &state, nullptr, &data, &m};
        const QJsonObject o = ZemloStatus::snapshot(view, 5);
        QCOMPARE(o.size(), 74);
        // Booleans become "1" or "0", the b3 entries come from status(2) because its index is
        // zero-based, and error1 stays "n/a" because no errors are cached.
        const QMap<QString, QString> expected{
            {"freq", "60"},        {"volt", "121"},        {"comp1low", "310"},   {"comp2high", "1300"},
            {"comp1_on", "1"},     {"comp2_on", "0"},      {"h2o_out", "1"},      {"co2_out", "0"},
            {"b4_syrup_out", "1"}, {"b3_ref_pull", "1"},   {"b3_ref_on", "0"},    {"sys_state", "7201"},
            {"b1_state", "7346"},  {"b3_state", "7358"},   {"b4_state", "7310"},  {"b1_temp", "-3"},
            {"b4_visc", "255"},    {"merch_sys", "7201"},  {"merch_b2", "7001"},  {"merch_b3", "7310"},
            {"merch_b4", "7314"},  {"error1", "n/a"},
        };
        // Only the listed keys are checked; the other values are not compared.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(o.value(it.key()).toString(), it.value());
    }
};

QTEST_GUILESS_MAIN(TestZemloStatus)
#include "tst_zemlostatus.moc"
