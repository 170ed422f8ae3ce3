#pragma once

#include <QObject>

// Offers a software update while the system is idle within a window of
// hours (settings keys `autoUpdateHourMin`, `autoUpdateHourMax`, by default
// 1 and 2); the window may cross midnight. The pages switch it off while the
// service menu is open and carry out the update on startUpdate(). No update
// is offered while the program runs work (RunningWork), the update itself
// included.
//
// Settings are replaced only by work of the program (a restore), so when
// the last work ends the window is read from the store again; an updater
// the pages switched off stays off.
class AutoUpdater : public QObject
{
    Q_OBJECT
public:
    static AutoUpdater* getInstance();

    // Reads the window and listens to the idle timer. Main uses getInstance().
    explicit AutoUpdater(QObject* parent = nullptr);

    Q_INVOKABLE void enable();
    Q_INVOKABLE void disable();

signals:
    void startUpdate();

private slots:
    void checkUpdate();
    void followStore();

private:
    void readWindow();

    bool m_enabled = true; // not switched off by the pages
    int m_hourMin = -1;
    int m_hourMax = -1;
    int m_nextLogMinute = 0; // throttles the "disabled" notice to one per 10 minutes
};
