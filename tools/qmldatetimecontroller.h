#pragma once

#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The Date & Time page's controller: the offered time zones (every zone
// file of the Europe and US folders of the zone directory, Europe first,
// each in case-insensitive order), the system's zone (the target of the
// localtime link, less the zone directory) and setTime, which moves the
// localtime link to a zone and sets the clock through "sudo".
class QMLDateTimeController : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QVariantList zones READ zones NOTIFY zonesChanged)
    Q_PROPERTY(QString systemZone READ systemZone NOTIFY datetimeUpdated)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit QMLDateTimeController(QQuickItem* parent = nullptr);

    QVariantList zones() const { return m_zones; }
    QString systemZone() const { return m_systemZone; }
    // setTime's commands are running.
    bool busy() const { return m_run != nullptr; }

    // Sets zone, date and time: "sudo rm <localtime link>", "sudo ln -sf
    // <zone directory><zone> <localtime link>", then "sudo date
    // MMDDhhmmYYYY.00", one after the other, without waiting: false when a
    // setting is already under way, else true, and timeSet() tells the end.
    // Success only when the date command started, ended within its limit
    // with exit status 0 and did not complain of an invalid date; a failure
    // of rm or ln does not stop the later steps.
    Q_INVOKABLE bool setTime(const QString& year, const QString& month, const QString& day, const QString& hour,
                             const QString& min, const QString& zone);

    // How long one command may take, from its start to its end (30000 ms);
    // one still running then is killed with what it started.
    int commandLimitMs() const { return m_commandLimitMs; }
    // Test seam: a shorter limit, so that a hanging command fails quickly.
    void setCommandLimitMs(int ms) { m_commandLimitMs = ms; }

signals:
    void zonesChanged();
    void datetimeUpdated();
    void busyChanged();
    void timeSet(bool succeeded);

private:
    void listZones(const QString& folder, bool takeFiles);
    void readSystemZone();
    // Starts the next of m_steps, or ends the setting when none is left.
    void runNextStep();
    void finish(bool succeeded);

    QVariantList m_zones;
    QString m_systemZone;
    QList<QStringList> m_steps;
    class CommandRun* m_run = nullptr;
    int m_commandLimitMs = 30000;
};
