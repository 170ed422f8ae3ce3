#pragma once

#include <QElapsedTimer>
#include <QObject>

// Milliseconds elapsed on the monotonic clock, for the pages; started when
// created.
class ElapsedTimer : public QObject
{
    Q_OBJECT
public:
    explicit ElapsedTimer(QObject* parent = nullptr);

    // The milliseconds since the last start; starts again from now.
    Q_INVOKABLE qlonglong restart();
    // The milliseconds since the last start.
    Q_INVOKABLE qlonglong elapsed() const;

private:
    QElapsedTimer m_timer;
};
