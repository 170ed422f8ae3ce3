#pragma once

#include <QObject>
#include <QString>

// One selectable entry of the crew-service page: a brand, water or flavour
// of one side (with the valve mask its pour opens and whether it is sold
// out) or a cup (with its pour time). Filled by CrewServiceController.
//
// The setters store the value and emit nothing: the page keeps its own
// selection state and reads the items again when a list signal of the
// controller says that the lists were rebuilt.
class SelectionItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(quint32 valve READ valve WRITE setValve NOTIFY ValveChanged)
    Q_PROPERTY(quint32 waterValve READ waterValve WRITE setWaterValve NOTIFY waterValveChanged)
    Q_PROPERTY(quint32 pourValve READ pourValve WRITE setPourValve NOTIFY pourValveChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool soldOut READ soldOut WRITE setSoldOut NOTIFY soldOutChanged)
    Q_PROPERTY(float pourTime READ pourTime WRITE setPourTime NOTIFY pourTimeChanged)

public:
    explicit SelectionItem(QObject* parent = nullptr);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    QString image() const { return m_image; }
    quint32 valve() const { return m_valve; }
    quint32 waterValve() const { return m_waterValve; }
    quint32 pourValve() const { return m_pourValve; }
    bool enabled() const { return m_enabled; }
    bool selected() const { return m_selected; }
    bool soldOut() const { return m_soldOut; }
    float pourTime() const { return m_pourTime; }

    void setId(const QString& id) { m_id = id; }
    void setName(const QString& name) { m_name = name; }
    void setImage(const QString& image) { m_image = image; }
    void setValve(quint32 valve) { m_valve = valve; }
    void setWaterValve(quint32 waterValve) { m_waterValve = waterValve; }
    void setPourValve(quint32 pourValve) { m_pourValve = pourValve; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setSelected(bool selected) { m_selected = selected; }
    void setSoldOut(bool soldOut) { m_soldOut = soldOut; }
    void setPourTime(float pourTime) { m_pourTime = pourTime; }

signals:
    void idChanged();
    void nameChanged();
    void imageChanged();
    void ValveChanged();
    void waterValveChanged();
    void pourValveChanged();
    void enabledChanged();
    void selectedChanged();
    void soldOutChanged();
    void pourTimeChanged();

private:
    QString m_id;
    QString m_name;
    QString m_image;
    quint32 m_valve = 0;
    quint32 m_waterValve = 0;
    quint32 m_pourValve = 0;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_soldOut = false;
    float m_pourTime = 0.0f;
};
