#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Decides when nobody uses the dispenser: any activity restarts it, and each
// time its interval (settings key `systemIdleTime`, seconds) runs out it
// announces that the system is idle, again every interval until the next
// activity. Main connects the bus endpoint's activity signal to restart().
class IdleTimer : public QObject
{
    Q_OBJECT
public:
    // The program's one idle timer, built on first use.
    static IdleTimer* getInstance();

    // Reads `systemIdleTime` and starts counting. Main uses getInstance();
    // tests build their own.
    explicit IdleTimer(QObject* parent = nullptr);

    Q_INVOKABLE qint64 elapsed() const;
    Q_INVOKABLE bool isIdle() const { return m_idle; }

    // The idle interval in milliseconds, as the timer runs it.
    int intervalMs() const { return m_timer.interval(); }

    // Idle seconds for a `systemIdleTime` text: 120 when it is not a number
    // or below 1, capped where the timer's millisecond range ends.
    static qint64 idleSecondsFrom(const QString& text);

public slots:
    void restart();
    void idleExpired();

signals:
    void systemIdle();

private:
    QTimer m_timer;
    QElapsedTimer m_activity;
    qint64 m_idleSeconds = 120;
    bool m_idle = false;
};
