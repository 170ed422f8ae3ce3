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
public:
    explicit QMLDateTimeController(QQuickItem* parent = nullptr);

    QVariantList zones() const { return m_zones; }
    QString systemZone() const { return m_systemZone; }

    // Sets zone, date and time: "sudo rm <localtime link>", "sudo ln -sf
    // <zone directory><zone> <localtime link>", then "sudo date
    // MMDDhhmmYYYY.00". True only when the date command started, ended
    // within its limit with exit status 0 and did not complain of an
    // invalid date; a failure of rm or ln does not stop the later steps.
    Q_INVOKABLE bool setTime(const QString& year, const QString& month, const QString& day, const QString& hour,
                             const QString& min, const QString& zone);

    // How long a command may take to start and to finish (30000 ms each).
    int startLimitMs() const { return m_startLimitMs; }
    int finishLimitMs() const { return m_finishLimitMs; }
    // Test seam: shorter limits, so that a hanging command fails quickly.
    void setCommandLimitsMs(int startMs, int finishMs);

signals:
    void zonesChanged();
    void datetimeUpdated();

private:
    struct Outcome
    {
        bool started = false;
        bool finished = false;
        bool exitedNormally = false;
        int exitCode = -1;
        QString standardError;
    };

    void listZones(const QString& folder, bool takeFiles);
    void readSystemZone();
    Outcome runCommand(const QStringList& args) const;

    QVariantList m_zones;
    QString m_systemZone;
    int m_startLimitMs = 30000;
    int m_finishLimitMs = 30000;
};
