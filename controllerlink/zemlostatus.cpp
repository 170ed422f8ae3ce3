/*
 * Turns the cached controller records into message ids, merchandiser codes and a JSON status
 * document. The two error tables below feed three lookup maps (errorToMesg, sysErrorToMerch,
 * barrelErrorToMerch). The state and merchandiser maps are written out in full. Every map is a
 * function-local static, built once on first use and read-only afterwards. merchCodes starts from
 * the merchandiser record and applies overrides in a fixed order, so later steps win. snapshot
 * writes one text value per key and uses "n/a" where a record is missing, so consumers see the
 * same keys whether or not a record is cached.
 */
#include "zemlostatus.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMetaEnum>

namespace ZemloStatus {

namespace {

using E = ZemloEnums;

// A barrel error group: the codes of barrels 1 to 4, its message id and its
// merchandiser barrel code.
struct BarrelErrorGroup
{
    // Index b holds the code of barrel b + 1; errorToMesg turns that position into the element
    // number stored with the message id.
    int first[4];
    int mesgId;
    int merch;
};

// The four codes in a group share one message id and one merchandiser barrel code; only the
// element tells the barrels apart.
const BarrelErrorGroup kBarrelErrors[] = {
    {{E::ZERR_HOT_GAS_BARREL_1, E::ZERR_HOT_GAS_BARREL_2, E::ZERR_HOT_GAS_BARREL_3, E::ZERR_HOT_GAS_BARREL_4},
     7001, E::MBS_HOT_GAS},
    {{E::ZERR_HOT_BARREL_1, E::ZERR_HOT_BARREL_2, E::ZERR_HOT_BARREL_3, E::ZERR_HOT_BARREL_4}, 7005,
     E::MBS_HOT_BARREL},
    {{E::ZERR_MTR_CTL_FAIL_BARREL_1, E::ZERR_MTR_CTL_FAIL_BARREL_2, E::ZERR_MTR_CTL_FAIL_BARREL_3,
      E::ZERR_MTR_CTL_FAIL_BARREL_4},
     7009, E::MBS_MOTOR_FAIL},
    {{E::ZERR_MOTOR_POWER_BARREL_1, E::ZERR_MOTOR_POWER_BARREL_2, E::ZERR_MOTOR_POWER_BARREL_3,
      E::ZERR_MOTOR_POWER_BARREL_4},
     7020, E::MBS_MOTOR_POWER},
    {{E::ZERR_REFRIGERATION_BARREL_1, E::ZERR_REFRIGERATION_BARREL_2, E::ZERR_REFRIGERATION_BARREL_3,
      E::ZERR_REFRIGERATION_BARREL_4},
     7024, E::MBS_REFRIGERATION},
    {{E::ZERR_OUT_TEMP_BARREL_1, E::ZERR_OUT_TEMP_BARREL_2, E::ZERR_OUT_TEMP_BARREL_3, E::ZERR_OUT_TEMP_BARREL_4},
     7028, E::MBS_OUT_TEMP},
    {{E::ZERR_MOTOR_STALL_BARREL_1, E::ZERR_MOTOR_STALL_BARREL_2, E::ZERR_MOTOR_STALL_BARREL_3,
      E::ZERR_MOTOR_STALL_BARREL_4},
     7032, E::MBS_MOTOR_STALL},
    {{E::ZERR_METER_FAIL_BARREL_1, E::ZERR_METER_FAIL_BARREL_2, E::ZERR_METER_FAIL_BARREL_3,
      E::ZERR_METER_FAIL_BARREL_4},
     7036, E::MBS_METER_FAIL},
    {{E::ZERR_NO_MOTOR_BARREL_1, E::ZERR_NO_MOTOR_BARREL_2, E::ZERR_NO_MOTOR_BARREL_3, E::ZERR_NO_MOTOR_BARREL_4},
     7040, E::MBS_NO_MOTOR},
    {{E::ZERR_FILL_ERR_BARREL_1, E::ZERR_FILL_ERR_BARREL_2, E::ZERR_FILL_ERR_BARREL_3, E::ZERR_FILL_ERR_BARREL_4},
     7044, E::MBS_FILL_ERROR},
    {{E::ZERR_SYRUP_OUT_BARREL_1, E::ZERR_SYRUP_OUT_BARREL_2, E::ZERR_SYRUP_OUT_BARREL_3,
      E::ZERR_SYRUP_OUT_BARREL_4},
     7050, E::MBS_SYRUP_OUT},
    {{E::ZERR_FACTORY_CAL_BARREL_1, E::ZERR_FACTORY_CAL_BARREL_2, E::ZERR_FACTORY_CAL_BARREL_3,
      E::ZERR_FACTORY_CAL_BARREL_4},
     7055, E::MBS_CAL_ERROR},
};

// System errors: code, message id, merchandiser system code (0 for none).
struct SystemError
{
    int code;
    int mesgId;
    int merch;
};

// A row with merch 0 still gets a message id, but sysErrorToMerch skips it, so that error never
// changes the merchandiser system code.
const SystemError kSystemErrors[] = {
    {E::ZERR_MOTOR_EEPROM, 7013, E::MSS_MOTOR_EEPROM},
    {E::ZERR_HIGH_VOLTAGE, 7014, E::MSS_HIGH_VOLTAGE},
    {E::ZERR_LOW_VOLTAGE, 7015, E::MSS_LOW_VOLTAGE},
    {E::ZERR_CMP_HIGH_PRESSURE, 7016, E::MSS_CMP_HIGH_PRESSURE},
    {E::ZERR_TCO_OPEN, 7017, E::MSS_TCO_OPEN},
    {E::ZERR_UNUSED_17, 7018, 0},
    {E::ZERR_UNUSED_18, 7019, 0},
    {E::ZERR_H2O_OUT, 7048, E::MSS_H2O_OUT},
    {E::ZERR_CO2_OUT, 7049, E::MSS_CO2_OUT},
    {E::ZERR_REAL_TIME_CLOCK, 7054, E::MSS_RTC_ERROR},
    {E::ZERR_IO_COMM, 7059, E::MSS_IO_COMM},
    {E::ZERR_MOTOR_COMM, 7060, E::MSS_MOTOR_COMM},
    {E::ZERR_STATUS_COMM, 7061, E::MSS_STATUS_COMM},
    {E::ZERR_NONE, 7064, 0},
};

// Stands in for every value whose record is not cached.
const QString kNa = QStringLiteral("n/a");

// Every value in the snapshot is a string, numbers included.
QString num(qint64 v)
{
    return QString::number(v);
}

QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// QMetaEnum::fromType needs the enum registered with Qt's meta-object system. A value with no key
// prints as its decimal number instead of failing.
template <typename Enum>
QString enumName(int value)
{
    const char* key = QMetaEnum::fromType<Enum>().valueToKey(value);
    return key ? QString::fromLatin1(key) : QString::number(value);
}

} // namespace

const QMap<int, int>& sysStateToMesg()
{
    // Codes without a row fall back to kUnknownSysStateMessage in sysStateMessage.
    static const QMap<int, int> map{
        {E::ZSS_UNKNOWN, 7201},     {E::ZSS_STOP_MODE, 7202},         {E::ZSS_ERROR_MODE, 7203},
        {E::ZSS_OFF_MODE, 7204},    {E::ZSS_SLEEP_MODE, 7205},        {E::ZSS_WAKEUP_MODE, 7207},
        {E::ZSS_AUTO_DEFROST_MODE, 7208}, {E::ZSS_DEBUG_MODE, 7209},  {E::ZSS_RUN_MODE, 7210},
        {E::ZSS_PRE_SLEEP_MODE, 7206}, {E::ZSS_MOTOR_CAL, 7211},
    };
    return map;
}

const QMap<int, int>& barrelStateToMesg()
{
    static const QMap<int, int> map{
        {E::ZBS_UNKNOWN, 7310}, {E::ZBS_OFF, 7314},          {E::ZBS_COOL, 7318},   {E::ZBS_SPIN, 7322},
        {E::ZBS_AUTO_DEFROST, 7326}, {E::ZBS_ERROR, 7330},   {E::ZBS_SUPPLY_ERROR, 7334},
        {E::ZBS_PURGE, 7338},   {E::ZBS_FILL, 7342},         {E::ZBS_RUN, 7346},    {E::ZBS_STARTUP, 7350},
        {E::ZBS_BRIX, 7354},    {E::ZBS_MOTOR_CAL, 7358},
    };
    return map;
}

const QMap<int, ErrorMessage>& errorToMesg()
{
    // Barrel groups are inserted first, then system errors. QMap::insert replaces an existing key,
    // so a code listed in both tables would end with the system row and element -1.
    static const QMap<int, ErrorMessage> map = [] {
        QMap<int, ErrorMessage> m;
        for (const BarrelErrorGroup& g : kBarrelErrors) {
            // Example: ZERR_HOT_BARREL_3 sits at b = 2 in the group with id 7005, so it maps to
            // {7005, 3}.
            for (int b = 0; b < 4; ++b)
                m.insert(g.first[b], ErrorMessage{g.mesgId, b + 1});
        }
        for (const SystemError& s : kSystemErrors)
            m.insert(s.code, ErrorMessage{s.mesgId, -1});
        return m;
    }();
    return map;
}

const QMap<int, int>& sysErrorToMerch()
{
    static const QMap<int, int> map = [] {
        QMap<int, int> m;
        for (const SystemError& s : kSystemErrors) {
            // Skipping merch 0 rows keeps those errors from overwriting c.sys with a zero code.
            if (s.merch != 0)
                m.insert(s.code, s.merch);
        }
        return m;
    }();
    return map;
}

const QMap<int, int>& barrelErrorToMerch()
{
    static const QMap<int, int> map = [] {
        QMap<int, int> m;
        for (const BarrelErrorGroup& g : kBarrelErrors) {
            for (int b = 0; b < 4; ++b)
                m.insert(g.first[b], g.merch);
        }
        return m;
    }();
    return map;
}

const QMap<int, int>& merchSysToMesg()
{
    static const QMap<int, int> map{
        {E::MSS_UNKNOWN, 7201},       {E::MSS_STOP_MODE, 7202},     {E::MSS_ERROR_MODE, 7203},
        {E::MSS_OFF_MODE, 7204},      {E::MSS_SLEEP_MODE, 7205},    {E::MSS_WAKEUP_MODE, 7207},
        {E::MSS_AUTO_DEFROST_MODE, 7208}, {E::MSS_DEBUG_MODE, 7209}, {E::MSS_RUN_MODE, 7210},
        {E::MSS_PRE_SLEEP_MODE, 7206}, {E::MSS_CALIBRATING, 7211},  {E::MSS_COMM_ERROR, 7063},
        {E::MSS_MOTOR_EEPROM, 7013},  {E::MSS_HIGH_VOLTAGE, 7014},  {E::MSS_LOW_VOLTAGE, 7015},
        {E::MSS_CMP_HIGH_PRESSURE, 7016}, {E::MSS_TCO_OPEN, 7017},  {E::MSS_H2O_OUT, 7048},
        {E::MSS_CO2_OUT, 7049},       {E::MSS_RTC_ERROR, 7054},     {E::MSS_IO_COMM, 7059},
        {E::MSS_MOTOR_COMM, 7060},    {E::MSS_STATUS_COMM, 7061},
    };
    return map;
}

const QMap<int, int>& merchBarrelToMesg()
{
    static const QMap<int, int> map{
        {E::MBS_UNKNOWN, 7310},     {E::MBS_BRL_OFF, 7314},     {E::MBS_BRL_COOL, 7318},
        {E::MBS_BRL_SPIN, 7322},    {E::MBS_BRL_DEFROST, 7326}, {E::MBS_BRL_ERROR, 7330},
        {E::MBS_BRL_SUPPLY_ERR, 7334}, {E::MBS_BRL_PURGE, 7338}, {E::MBS_BRL_FILL, 7342},
        {E::MBS_BRL_RUN, 7346},     {E::MBS_BRL_STARTUP, 7350}, {E::MBS_BRL_BRIX, 7354},
        {E::MBS_CALIBRATING, 7358}, {E::MBS_HOT_GAS, 7001},     {E::MBS_HOT_BARREL, 7005},
        {E::MBS_MOTOR_FAIL, 7009},  {E::MBS_MOTOR_POWER, 7020}, {E::MBS_REFRIGERATION, 7024},
        {E::MBS_OUT_TEMP, 7028},    {E::MBS_MOTOR_STALL, 7032}, {E::MBS_METER_FAIL, 7036},
        {E::MBS_NO_MOTOR, 7040},    {E::MBS_FILL_ERROR, 7044},  {E::MBS_SYRUP_OUT, 7050},
        {E::MBS_CAL_ERROR, 7055},
    };
    return map;
}

int sysStateMessage(int state)
{
    return sysStateToMesg().value(state, kUnknownSysStateMessage);
}

int barrelStateMessage(int state)
{
    return barrelStateToMesg().value(state, kUnknownBarrelStateMessage);
}

ErrorMessage errorMessage(int error, bool* found)
{
    // The find is done once, and its result answers both found and the returned value.
    const auto it = errorToMesg().constFind(error);
    const bool has = it != errorToMesg().constEnd();
    if (found)
        *found = has;
    // A code without a row gives the default ErrorMessage, kUnknownErrorMessage with element -1,
    // so snapshot prints the bare id.
    return has ? it.value() : ErrorMessage{};
}

bool merchCodes(const View& view, MerchCodes* codes)
{
    // Without a merchandiser record, *codes is not written at all.
    if (!view.merch)
        return false;
    MerchCodes c;
    c.sys = view.merch->sysStatus;
    for (int b = 0; b < 4; ++b)
        c.barrels[b] = view.merch->barrels.value(b, E::MBS_UNKNOWN);

    // The overrides run from weakest to strongest: controller state, then status flags, then
    // active errors. So a system error that has a merchandiser code replaces the pre-sleep or
    // calibrating code set here.
    if (view.state && (view.state->sysState == E::ZSS_PRE_SLEEP_MODE || view.state->sysState == E::ZSS_MOTOR_CAL))
        c.sys = view.state->sysState + 237; // MSS_PRE_SLEEP_MODE or MSS_CALIBRATING

    for (int b = 0; b < 4; ++b) {
        // Within one barrel, motor calibration is applied first, then refrigeration on or pulldown
        // turns it into startup. An active barrel error further down overrides both.
        if (view.state && view.state->barrelState.value(b, E::ZBS_UNKNOWN) == E::ZBS_MOTOR_CAL)
            c.barrels[b] = E::MBS_CALIBRATING;
        if (view.status && b < view.status->barrels.size()) {
            const ZEMLO_BARREL_STATUS_CLASS& s = view.status->barrels.at(b);
            if (s.refrigOn || s.refrigPulldown)
                c.barrels[b] = E::MBS_BRL_STARTUP;
        }
    }

    // Errors are applied in vector order, so a later error for the same barrel, or for the system,
    // overwrites an earlier one.
    if (view.errors && !view.errors->isEmpty()) {
        bool supplyOk = true;
        for (const E::ZEMLO_ERROR_ENUM error : *view.errors) {
            // A water or CO2 outage marks the supply as failed, which blocks the syrup-out
            // substitution below.
            if (error == E::ZERR_H2O_OUT || error == E::ZERR_CO2_OUT)
                supplyOk = false;
            bool found = false;
            const ErrorMessage m = errorMessage(error, &found);
            // Only a known error with a barrel element takes this branch. Unknown codes fall to
            // the else branch, are not found in sysErrorToMerch, and so change nothing.
            if (found && m.element != -1) {
                const auto merch = barrelErrorToMerch().constFind(error);
                if (merch != barrelErrorToMerch().constEnd() && m.element >= 1 && m.element <= 4)
                    c.barrels[m.element - 1] = merch.value();
            } else {
                const auto merch = sysErrorToMerch().constFind(error);
                if (merch != sysErrorToMerch().constEnd())
                    c.sys = merch.value();
            }
        }
        // This substitution sits inside the error block, so with an empty or missing error list a
        // merchandiser supply error is reported unchanged.
        if (supplyOk) {
            for (int& code : c.barrels) {
                if (code == E::MBS_BRL_SUPPLY_ERR)
                    code = E::MBS_SYRUP_OUT;
            }
        }
    }
    *codes = c;
    return true;
}

QString merchCodesText(const MerchCodes& codes)
{
    // The result holds five names: the system code, then barrels 1 to 4 in order.
    QStringList names{enumName<E::MERCH_SYS_STAT_ENUM>(codes.sys)};
    for (int code : codes.barrels)
        names << enumName<E::MERCH_BRL_STAT_ENUM>(code);
    return names.join(QStringLiteral(", "));
}

QJsonObject snapshot(const View& view, qint64 nowUtcSecs)
{
    QJsonObject o;
    o.insert(QStringLiteral("time"), num(nowUtcSecs));

    o.insert(QStringLiteral("freq"), view.freqVolt ? num(view.freqVolt->freq) : kNa);
    o.insert(QStringLiteral("volt"), view.freqVolt ? num(view.freqVolt->volt) : kNa);

    if (view.compSensors) {
        // The number of keys follows the vector sizes; the fallback branch writes only comp1 and
        // comp2.
        for (int i = 0; i < view.compSensors->lowValue.size(); ++i)
            o.insert(QStringLiteral("comp%1low").arg(i + 1), num(view.compSensors->lowValue.at(i)));
        for (int i = 0; i < view.compSensors->highValue.size(); ++i)
            o.insert(QStringLiteral("comp%1high").arg(i + 1), num(view.compSensors->highValue.at(i)));
    } else {
        for (int n = 1; n <= 2; ++n) {
            o.insert(QStringLiteral("comp%1low").arg(n), kNa);
            o.insert(QStringLiteral("comp%1high").arg(n), kNa);
        }
    }

    // The order here must match the values array below, because the same index f pairs a key name
    // with its flag.
    static const char* const kBarrelFlags[] = {"prod_low", "disp_prod", "fill_en", "stall_rcvr",
                                               "motor_on", "disp_co2",  "ref_on",  "ref_pull"};
    if (const ZEMLO_STATUS_CLASS* s = view.status) {
        for (int i = 0; i < s->compOn.size(); ++i)
            o.insert(QStringLiteral("comp%1_on").arg(i + 1), flag(s->compOn.at(i)));
        o.insert(QStringLiteral("def_susp"), flag(s->defrostSuspend));
        o.insert(QStringLiteral("def_act"), flag(s->defrostActive));
        o.insert(QStringLiteral("ref_act"), flag(s->refrigActive));
        o.insert(QStringLiteral("factory_test"), flag(s->factoryTest));
        o.insert(QStringLiteral("h2o_out"), flag(s->h2Out));
        o.insert(QStringLiteral("co2_out"), flag(s->co2Out));
        for (int i = 0; i < s->syrupOut.size(); ++i)
            o.insert(QStringLiteral("b%1_syrup_out").arg(i + 1), flag(s->syrupOut.at(i)));
        for (int i = 0; i < s->barrels.size(); ++i) {
            const ZEMLO_BARREL_STATUS_CLASS& b = s->barrels.at(i);
            const bool values[] = {b.prodLow, b.dispensingProd, b.fillEnabled,   b.stallRecover,
                                   b.motorOn, b.dispensingCo2,  b.refrigOn,      b.refrigPulldown};
            // The count 8 is the length of both kBarrelFlags and values.
            for (int f = 0; f < 8; ++f)
                o.insert(QStringLiteral("b%1_%2").arg(i + 1).arg(QLatin1String(kBarrelFlags[f])), flag(values[f]));
        }
    } else {
        // The fallback writes two compressors and four barrels, while the cached branch writes as
        // many as the record holds.
        for (const char* key : {"comp1_on", "comp2_on", "def_susp", "def_act", "ref_act", "factory_test", "h2o_out",
                                "co2_out"})
            o.insert(QLatin1String(key), kNa);
        for (int n = 1; n <= 4; ++n) {
            o.insert(QStringLiteral("b%1_syrup_out").arg(n), kNa);
            for (const char* f : kBarrelFlags)
                o.insert(QStringLiteral("b%1_%2").arg(n).arg(QLatin1String(f)), kNa);
        }
    }

    if (view.state) {
        o.insert(QStringLiteral("sys_state"), num(sysStateMessage(view.state->sysState)));
        for (int i = 0; i < view.state->barrelState.size(); ++i)
            o.insert(QStringLiteral("b%1_state").arg(i + 1), num(barrelStateMessage(view.state->barrelState.at(i))));
    } else {
        o.insert(QStringLiteral("sys_state"), kNa);
        for (int n = 1; n <= 4; ++n)
            o.insert(QStringLiteral("b%1_state").arg(n), kNa);
    }

    // There are always exactly five error keys. Each is "n/a" with no error record, an empty
    // string for slots beyond the error count, and otherwise "id" or "id,barrel". For example,
    // ZERR_HOT_BARREL_3 gives "7005,3".
    for (int i = 0; i < 5; ++i) {
        QString text = kNa;
        if (view.errors) {
            text = QString();
            if (i < view.errors->size()) {
                const ErrorMessage m = errorMessage(view.errors->at(i));
                text = m.element == -1 ? num(m.mesgId) : num(m.mesgId) + QLatin1Char(',') + num(m.element);
            }
        }
        o.insert(QStringLiteral("error%1").arg(i + 1), text);
    }

    if (view.barrelData) {
        for (int i = 0; i < view.barrelData->size(); ++i) {
            o.insert(QStringLiteral("b%1_visc").arg(i + 1), num(view.barrelData->at(i).viscosity));
            o.insert(QStringLiteral("b%1_temp").arg(i + 1), num(view.barrelData->at(i).temperature));
        }
    } else {
        for (int n = 1; n <= 4; ++n) {
            o.insert(QStringLiteral("b%1_visc").arg(n), kNa);
            o.insert(QStringLiteral("b%1_temp").arg(n), kNa);
        }
    }

    if (view.merch) {
        // Codes missing from the merchandiser maps fall back to 7201 and 7310, the same ids as
        // kUnknownSysStateMessage and kUnknownBarrelStateMessage.
        o.insert(QStringLiteral("merch_sys"), num(merchSysToMesg().value(view.merch->sysStatus, 7201)));
        for (int i = 0; i < view.merch->barrels.size(); ++i)
            o.insert(QStringLiteral("merch_b%1").arg(i + 1),
                     num(merchBarrelToMesg().value(view.merch->barrels.at(i), 7310)));
    } else {
        o.insert(QStringLiteral("merch_sys"), kNa);
        for (int n = 1; n <= 4; ++n)
            o.insert(QStringLiteral("merch_b%1").arg(n), kNa);
    }
    return o;
}

QString snapshotText(const View& view, qint64 nowUtcSecs)
{
    // The compact form has no newlines, so each document is one line of text.
    return QString::fromUtf8(QJsonDocument(snapshot(view, nowUtcSecs)).toJson(QJsonDocument::Compact));
}

} // namespace ZemloStatus
