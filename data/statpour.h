#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Value records of the pour statistics and the sales-data export.
//
// Units: flow rates are ounces per second of the water line, ratios are
// parts of water per part of syrup, pour times are milliseconds, volumes are
// US fluid ounces. Millisecond totals are 64-bit: a few years of pours add up
// to more than 2^31 ms.

// The working record that turns one statistics row into drink volumes.
class StatPour
{
public:
    QString name() const { return m_name; }
    QString waterType() const { return m_waterType; }
    QList<int> flavorCombination() const { return m_flavorCombination; }
    QString date() const { return m_date; }
    int syrupId() const { return m_syrupId; }
    qint64 msec() const { return m_msec; }
    int count() const { return m_count; }
    double ratio() const { return m_ratio; }
    const double& ounces() const { return m_ounces; }
    const double& waterFlowRate() const { return m_waterFlowRate; }
    double sec() const { return m_msec / 1000.0; }

    void setName(const QString& name) { m_name = name; }
    void setDate(const QString& date) { m_date = date; }
    void setWaterType(const QString& waterType) { m_waterType = waterType; }
    void setSyrupId(int id) { m_syrupId = id; }
    void setMsec(qint64 msec) { m_msec = msec; }
    void setCount(int count) { m_count = count; }
    void setRatio(double ratio) { m_ratio = ratio; }
    void setWaterFlowRate(double rate) { m_waterFlowRate = rate; }

    // Appends the ids of a stored combination text ("10,2"); "0" parts mean
    // "no flavour" and add nothing, a part that is not a number adds 0.
    void setFlavorCombination(const QString& combination);

    // Computes ounces() from the flow rate, the brand ratio, the flavours'
    // ratios (`ratios`, by syrup id) and the pour time. The water line "NW"
    // (no water) values a drink with flavours at 3 / (r + 1) oz per second,
    // r being its last flavour's ratio.
    void genOunces(const QHash<int, double>& ratios, bool withWater, bool withBrandSyrup);

private:
    QString m_name;
    QString m_waterType;
    QList<int> m_flavorCombination;
    QString m_date;
    int m_syrupId = -1;
    qint64 m_msec = 0;
    int m_count = 0;
    double m_ratio = 0.0;
    double m_ounces = 0.0;
    double m_waterFlowRate = 0.0;
};

// One exported or charted row.
struct StatData
{
    QString name;
    QStringList flavors;
    QString ounces;
    QString count;
    QString msec;
    QString date;
    QString waterType;
};

// One line of the per-drink or per-flavour totals.
struct StatPourData
{
    int syrupId = -1;
    double ounces = 0.0;
    QString name;
    int count = 0;
    qint64 msec = 0;
    QString extra;
};

// The water of one syrup: the water line's user name, flow rate and code.
struct WaterData
{
    QString name;
    QString userDefinedName;
    QString flowRate;
    QString waterType;
};
