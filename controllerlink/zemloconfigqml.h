/*
 * Declares a QML-facing holder with eleven notifying properties, each with its own signal, plus
 * the shared dataChanged() and asString().
 */
#pragma once

#include "zemloenums.h"

#include <QList>
#include <QObject>
#include <QString>

// The controller's configuration and options as a QML object (QML type
// `ZemloConfig`): a page creates one and hands it to zemloCon.getConfig(),
// which copies the cached values into it. It is a copy, not a live view.
// Writing a property with a new value emits its change signal, then
// dataChanged(); writing the value it already holds emits nothing.
class ZemloConfigQml : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int numBarrels READ numBarrels WRITE setNumBarrels NOTIFY numBarrelsChanged)
    Q_PROPERTY(int numCompressors READ numCompressors WRITE setNumCompressors NOTIFY numCompressorsChanged)
    Q_PROPERTY(QList<bool> compLowSensEn READ compLowSensEn WRITE setCompLowSensEn NOTIFY compLowSensEnChanged)
    Q_PROPERTY(QList<bool> compHighSensEn READ compHighSensEn WRITE setCompHighSensEn NOTIFY compHighSensEnChanged)
    Q_PROPERTY(ZemloEnums::ZEMOP_TEMP_ENUM tempFormat READ tempFormat WRITE setTempFormat NOTIFY tempFormatChanged)
    Q_PROPERTY(ZemloEnums::ZEMOP_TIME_ENUM timeFormat READ timeFormat WRITE setTimeFormat NOTIFY timeFormatChanged)
    Q_PROPERTY(ZemloEnums::ZEMOP_DATE_ENUM dateFormat READ dateFormat WRITE setDateFormat NOTIFY dateFormatChanged)
    Q_PROPERTY(ZemloEnums::ZEMOP_MERCH_ENUM merchLight READ merchLight WRITE setMerchLight NOTIFY merchLightChanged)
    Q_PROPERTY(QList<int> syrupType READ syrupType WRITE setSyrupType NOTIFY syrupTypeChanged)
    Q_PROPERTY(QList<int> motorType READ motorType WRITE setMotorType NOTIFY motorTypeChanged)
    Q_PROPERTY(QList<int> viscositySetPoint READ viscositySetPoint WRITE setViscositySetPoint
                   NOTIFY viscositySetPointChanged)

public:
    explicit ZemloConfigQml(QObject* parent = nullptr);

    int numBarrels() const { return m_numBarrels; }
    int numCompressors() const { return m_numCompressors; }
    // Lists are returned by value; QList's implicit sharing makes this a cheap reference copy
    // until someone modifies it.
    QList<bool> compLowSensEn() const { return m_compLowSensEn; }
    QList<bool> compHighSensEn() const { return m_compHighSensEn; }
    ZemloEnums::ZEMOP_TEMP_ENUM tempFormat() const { return m_tempFormat; }
    ZemloEnums::ZEMOP_TIME_ENUM timeFormat() const { return m_timeFormat; }
    ZemloEnums::ZEMOP_DATE_ENUM dateFormat() const { return m_dateFormat; }
    ZemloEnums::ZEMOP_MERCH_ENUM merchLight() const { return m_merchLight; }
    QList<int> syrupType() const { return m_syrupType; }
    QList<int> motorType() const { return m_motorType; }
    QList<int> viscositySetPoint() const { return m_viscositySetPoint; }

    // The same setters back both the QML WRITE accessors and C++ code, so both paths keep the
    // emit-only-on-change rule.
    void setNumBarrels(int value);
    void setNumCompressors(int value);
    void setCompLowSensEn(const QList<bool>& value);
    void setCompHighSensEn(const QList<bool>& value);
    void setTempFormat(ZemloEnums::ZEMOP_TEMP_ENUM value);
    void setTimeFormat(ZemloEnums::ZEMOP_TIME_ENUM value);
    void setDateFormat(ZemloEnums::ZEMOP_DATE_ENUM value);
    void setMerchLight(ZemloEnums::ZEMOP_MERCH_ENUM value);
    void setSyrupType(const QList<int>& value);
    void setMotorType(const QList<int>& value);
    void setViscositySetPoint(const QList<int>& value);

    // One diagnostic line, e.g. "comps: 2, barrels: 4, lo: 11, hi: 01,
    // temp: 1, [motor,visc,syrup]: [1,20,0],[1,20,0],[1,20,0],[1,20,0],".
    // Entries missing from a list read as 0.
    Q_INVOKABLE QString asString() const;

signals:
    void numBarrelsChanged();
    void numCompressorsChanged();
    void compLowSensEnChanged();
    void compHighSensEnChanged();
    void tempFormatChanged();
    void timeFormatChanged();
    void dateFormatChanged();
    void merchLightChanged();
    void syrupTypeChanged();
    void motorTypeChanged();
    void viscositySetPointChanged();
    // Emitted once per changed property, so filling several changed fields in a row fires it
    // several times, not once per fill.
    void dataChanged();

private:
    // Counts start at zero and lists start empty, so a fresh object's asString shows zeros
    // everywhere.
    int m_numBarrels = 0;
    int m_numCompressors = 0;
    // asString reads only indices 0 and 1 of these two lists.
    QList<bool> m_compLowSensEn;
    QList<bool> m_compHighSensEn;
    // These enum values are what the object reports until a configuration is copied into it.
    ZemloEnums::ZEMOP_TEMP_ENUM m_tempFormat = ZemloEnums::ZOTEMP_F;
    ZemloEnums::ZEMOP_TIME_ENUM m_timeFormat = ZemloEnums::ZOTIME_12;
    ZemloEnums::ZEMOP_DATE_ENUM m_dateFormat = ZemloEnums::ZOD_USA;
    ZemloEnums::ZEMOP_MERCH_ENUM m_merchLight = ZemloEnums::ZOM_OFF;
    // asString reads indices 0 to 3 of these three lists.
    QList<int> m_syrupType;
    QList<int> m_motorType;
    QList<int> m_viscositySetPoint;
};
