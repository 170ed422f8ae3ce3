#pragma once

#include "scriptlauncher.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

// The daily screen-sleep window. Outside it the X11 screen saver and power
// management are off, so the screen never blanks; inside it they are on and
// the screen blanks after 60 s without touches. The start timer arms the
// sleep, the end timer ends it, and each arms the other; each waits until
// the wall clock shows its time of day, also across a daylight-saving
// change. While the program runs work (RunningWork) the screen does not
// blank, also inside the window.
//
// The board has no battery clock: the wall clock is set after start
// (network time), days or years away, and may be set back. A clock watch
// compares the wall clock with the monotonic clock every 10 s; when their
// difference moves by more than a few seconds the wall clock was set, and
// the schedule follows it: the sleep starts or ends when the new time is on
// the other side of the window, otherwise the waiting timer waits anew.
//
// The settings store holds the schedule. Settings are replaced only by work
// of the program (a restore of the defaults or of a configuration), so when
// the last work ends the schedule follows the store: a schedule that differs
// from the armed one is armed afresh, and the blanking the schedule wants at
// that moment comes back.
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
    // The first local date-time at or after `now` at which the wall clock
    // shows `t`; a time the day skips (the daylight-saving gap) gives the
    // first moment after the gap.
    static QDateTime nextShowing(const QTime& t, const QDateTime& now);
    // Seconds from now until the wall clock next shows `t` (0 when it shows
    // it now).
    static int getSecsToSleep(const QTime& t);

    // The timers, for the pages' tests of the schedule.
    const QTimer& startTimer() const { return m_startTimer; }
    const QTimer& endTimer() const { return m_endTimer; }
    // How often the clock watch looks at the wall clock (10 s unless set).
    void setClockWatchInterval(int ms) { m_clockWatch.setInterval(ms); }

public slots:
    void startSleepAction();
    void endSleepAction();
    void onSleepModeChange(bool enabled, QString start, QString end);

private:
    void sleepOff();
    void sleepOn();
    // Inside the window: blanking off while some work runs; when the last
    // work ends, the schedule follows the store and the blanking comes back.
    void onWorkChanged();
    // Arms the stored schedule when it differs from the armed one; true when
    // it did.
    bool followStore();
    // The watch's look at the clocks: follows a wall clock that was set;
    // true when it was.
    bool checkClock();
    // Wall clock minus monotonic clock, in ms.
    static qint64 clockOffsetMs();
    // Starts `timer` to fire when the wall clock next shows `t`.
    static void startAt(QTimer& timer, const QTime& t);
    void endIdleSleepScript() { sleepOff(); }
    // Runs the display commands of m_blanking, one caller at a time.
    void showBlanking();

    ScriptLauncher m_launcher;
    QTimer m_startTimer;
    QTimer m_endTimer;
    QTimer m_clockWatch;
    QString m_startText;
    QString m_endText;
    bool m_enabled = false; // the armed schedule is on
    bool m_inWindow = false; // between the start and the end action
    bool m_blanking = false; // blanking wanted on (the display commands follow)
    bool m_showing = false;  // display commands are running (showBlanking)
    bool m_showAgain = false; // m_blanking was set again while they ran
    qint64 m_clockOffsetMs = 0; // clockOffsetMs() at the watch's last look
};
