/*
 * Every setter goes through one compare-store-signal helper, so all properties follow the same
 * change rule. asString formats the current values into one diagnostic line.
 */
#include "zemloconfigqml.h"

namespace {

// Stores value and emits changed() then dataChanged() when it differs.
template <typename T, typename Owner>
void assign(T& member, const T& value, Owner* owner, void (Owner::*changed)())
{
    // Uses T's operator==. QLists compare element by element, so assigning an equal list emits
    // nothing.
    if (member == value)
        return;
    member = value;
    // The property's own signal is emitted before dataChanged, so a handler of dataChanged already
    // sees the specific change.
    emit(owner->*changed)();
    emit owner->dataChanged();
}

} // namespace

ZemloConfigQml::ZemloConfigQml(QObject* parent)
    : QObject(parent)
{
}

void ZemloConfigQml::setNumBarrels(int value)
{
    assign(m_numBarrels, value, this, &ZemloConfigQml::numBarrelsChanged);
}

void ZemloConfigQml::setNumCompressors(int value)
{
    assign(m_numCompressors, value, this, &ZemloConfigQml::numCompressorsChanged);
}

void ZemloConfigQml::setCompLowSensEn(const QList<bool>& value)
{
    assign(m_compLowSensEn, value, this, &ZemloConfigQml::compLowSensEnChanged);
}

void ZemloConfigQml::setCompHighSensEn(const QList<bool>& value)
{
    assign(m_compHighSensEn, value, this, &ZemloConfigQml::compHighSensEnChanged);
}

void ZemloConfigQml::setTempFormat(ZemloEnums::ZEMOP_TEMP_ENUM value)
{
    assign(m_tempFormat, value, this, &ZemloConfigQml::tempFormatChanged);
}

void ZemloConfigQml::setTimeFormat(ZemloEnums::ZEMOP_TIME_ENUM value)
{
    assign(m_timeFormat, value, this, &ZemloConfigQml::timeFormatChanged);
}

void ZemloConfigQml::setDateFormat(ZemloEnums::ZEMOP_DATE_ENUM value)
{
    assign(m_dateFormat, value, this, &ZemloConfigQml::dateFormatChanged);
}

void ZemloConfigQml::setMerchLight(ZemloEnums::ZEMOP_MERCH_ENUM value)
{
    assign(m_merchLight, value, this, &ZemloConfigQml::merchLightChanged);
}

void ZemloConfigQml::setSyrupType(const QList<int>& value)
{
    assign(m_syrupType, value, this, &ZemloConfigQml::syrupTypeChanged);
}

void ZemloConfigQml::setMotorType(const QList<int>& value)
{
    assign(m_motorType, value, this, &ZemloConfigQml::motorTypeChanged);
}

void ZemloConfigQml::setViscositySetPoint(const QList<int>& value)
{
    assign(m_viscositySetPoint, value, this, &ZemloConfigQml::viscositySetPointChanged);
}

QString ZemloConfigQml::asString() const
{
    // QList::value returns false for a missing index, so an empty or short list prints 0.
    auto bit = [](const QList<bool>& list, int i) { return list.value(i) ? QLatin1Char('1') : QLatin1Char('0'); };
    QString text = QStringLiteral("comps: %1, barrels: %2, lo: ").arg(m_numCompressors).arg(m_numBarrels);
    text += bit(m_compLowSensEn, 0);
    text += bit(m_compLowSensEn, 1);
    text += QStringLiteral(", hi: ");
    text += bit(m_compHighSensEn, 0);
    text += bit(m_compHighSensEn, 1);
    // Only the temperature format appears; the time, date and merchandising-light settings are not
    // printed.
    text += QStringLiteral(", temp: %1, [motor,visc,syrup]: ").arg(int(m_tempFormat));
    // Always four entries, whatever m_numBarrels says; value(i) yields 0 past a list's end.
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("[%1,%2,%3],")
                    .arg(m_motorType.value(i))
                    .arg(m_viscositySetPoint.value(i))
                    .arg(m_syrupType.value(i));
    return text;
}
