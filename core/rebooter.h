#pragma once

#include <QObject>

// Reboots the board once a day at the hour of settings key `rebootHour`
// while the system is idle; a negative hour, or portion control, keeps it
// off. The pages switch it off while the service menu is open, and it waits
// while the program runs work (RunningWork).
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
    Q_INVOKABLE void rebootNow();

private slots:
    void checkReboot();

private:
    int m_rebootHour = -1;
    int m_lastRebootDay = 0;
    int m_nextLogMinute = 0; // throttles the "disabled" notice to one per 10 minutes
};
