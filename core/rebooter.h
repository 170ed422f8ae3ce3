#pragma once

#include <QDate>
#include <QObject>

// Reboots the board once a day at the hour of settings key `rebootHour`
// while the system is idle; a negative hour, or portion control, keeps it
// off. The pages switch it off while the service menu is open, and it waits
// while the program runs work (RunningWork). The day of the reboot is
// recorded before the board reboots: the day of the month in the store
// (`lastRebootDay`, for its readers) and the whole date in a file beside
// the store (TidewellPaths::lastRebootDateFile()). The date is state of this
// machine: a restore that brings back another `lastRebootDay` does not
// change it. An install tree without the file compares the stored day of
// the month. While either record is refused, the daily reboot waits, so
// that a start in the reboot hour does not reboot again.
//
// Settings are replaced only by work of the program (a restore), so when
// the last work ends the hour is read from the store again; a rebooter the
// pages switched off stays off.
class Rebooter : public QObject
{
    Q_OBJECT
public:
    static Rebooter* getInstance();

    // Reads the settings and listens to the idle timer. Main uses getInstance().
    explicit Rebooter(QObject* parent = nullptr);

    Q_INVOKABLE void enable();
    Q_INVOKABLE void disable();
    // Whether the stored settings allow a reboot (ignores disable()).
    Q_INVOKABLE bool isRebootValid();
    // Records the day and reboots, also when the record is refused (the
    // pages call it after an installation).
    Q_INVOKABLE void rebootNow();

private slots:
    void checkReboot();
    void followStore();

private:
    // `rebootHour` (default 2), -1 under portion control.
    void readHour();
    // Stores today as the day of the last reboot; false when refused.
    bool recordDay();
    // Whether the last recorded reboot was on `today`.
    bool rebootedOn(const QDate& today) const;

    bool m_enabled = true; // not switched off by the pages
    int m_rebootHour = -1;
    int m_lastRebootDay = 0;
    QDate m_lastRebootDate; // invalid: no date recorded, the day of the month counts
    int m_nextLogMinute = 0; // throttles the "disabled" notice to one per 10 minutes
};
