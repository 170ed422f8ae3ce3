/*
 * Turns a statistics row's flavour text and pour time into ounces. Water, brand syrup and each
 * flavour add the flow rate divided by their ratio, per second of pour.
 */
#include "statpour.h"

#include <QStringList>

namespace {
const QString kNoWater = QStringLiteral("NW");
}

void StatPour::setFlavorCombination(const QString& combination)
{
    const QStringList parts = combination.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("0"))
            continue;
        m_flavorCombination.append(part.toInt());
    }
}

void StatPour::genOunces(const QHash<int, double>& ratios, bool withWater, bool withBrandSyrup)
{
    const double f = m_waterFlowRate;
    double ounces = withWater ? f : 0.0;
    const bool noWater = (m_waterType == kNoWater);
    if (withBrandSyrup && m_ratio != 0.0 && !noWater)
        ounces += f / m_ratio;
    for (int id : qAsConst(m_flavorCombination)) {
        const double r = ratios.value(id, 0.0);
        if (r > 0.0)
            ounces += f / r;
        if (noWater)
            ounces = 3.0 / (r + 1.0);
    }
    // For example, flow 1.0, water on, brand ratio 5, one flavour of ratio 10 and 2000 ms give (1
    // + 0.2 + 0.1) × 2 = 2.6 oz.
    m_ounces = ounces * sec();
}
