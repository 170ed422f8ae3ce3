#pragma once

#include "scriptlauncher.h"

#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

// The daily screen-sleep window. Outside it the X11 screen saver and power
// management are off, so the screen never blanks; inside it they are on and
// the screen blanks after 60 s without touches. The start timer arms the
// sleep, the end timer ends it, and each arms the other. While the program
// runs work (RunningWork) the screen does not blank, also inside the window;
// the blanking comes back when the last work ends.
class TimerControl : public QObject
{
    Q_OBJECT
public:
    explicit TimerControl(QObject* parent = nullptr);

    // Reads `sleepModeEnabled`, `sleepStartTime` and `sleepEndTime` and
    // arms the schedule; called once by main.
    void initializeSleepMode();

    // "7:30 PM", "12:00 AM", "19:30" or "19:0" as a time of day; a part that
    // is not a number counts as 0.
    static QTime returnQTimeObject(const QString& text);
    // Seconds from now until the next occurrence of `t`: 0 to 86399.
    static int getSecsToSleep(const QTime& t);

    // The timers, for the pages' tests of the schedule.
    const QTimer& startTimer() const { return m_startTimer; }
    const QTimer& endTimer() const { return m_endTimer; }

public slots:
    void startSleepAction();
    void endSleepAction();
    void onSleepModeChange(bool enabled, QString start, QString end);

private:
    void sleepOff();
    void sleepOn();
    // Inside the window: blanking on once no work runs, off while some does.
    void onWorkChanged();
    void endIdleSleepScript() { sleepOff(); }

    ScriptLauncher m_launcher;
    QTimer m_startTimer;
    QTimer m_endTimer;
    QString m_startText;
    QString m_endText;
    bool m_inWindow = false; // between the start and the end action
    bool m_blanking = false; // the last display command turned blanking on
};
