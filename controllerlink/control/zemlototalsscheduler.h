#pragma once

#include "zemloenums.h"

#include <QTimer>

// Which controller total to read next, and when. While the controller is
// connected the totals are read one after the other, each after the one
// before has arrived; a total that does not arrive is asked for again after
// the retry time, and after the last one the round starts over at the rate.
// The owner connects timer() to its own slot, which calls timeout() and
// requests the total it returns.
class ZemloTotalsScheduler
{
public:
    static constexpr int kIdle = ZemloEnums::ZTE_COUNT;

    QTimer& timer() { return m_timer; }
    void setIntervals(int rateMs, int retryMs)
    {
        m_rateMs = rateMs;
        m_retryMs = retryMs;
    }
    int rateMs() const { return m_rateMs; }
    int retryMs() const { return m_retryMs; }

    bool started() const { return m_started; }
    // The controller connected: the next timeout() starts a new round.
    void start()
    {
        m_index = kIdle;
        m_started = true;
    }
    // The controller disconnected: no more requests until start().
    void stop()
    {
        m_started = false;
        m_timer.stop();
        m_index = kIdle;
    }

    // The time has come (or a round starts): the total to ask for.
    ZemloEnums::ZEMLO_TOTALS_ENUM timeout()
    {
        if (m_index == kIdle) {
            m_index = 0;
            m_timer.setSingleShot(false);
            m_timer.start(m_retryMs);
        }
        return ZemloEnums::ZEMLO_TOTALS_ENUM(m_index);
    }

    // A total arrived: the next one to ask for at once, or -1 when it was
    // not the one waited for or the round is complete.
    int received(int total)
    {
        if (total != m_index)
            return -1;
        ++m_index;
        if (m_index > ZemloEnums::ZTE_COUNT - 1) {
            m_timer.setSingleShot(false);
            m_timer.start(m_rateMs);
            return -1;
        }
        m_timer.start(m_retryMs);
        return m_index;
    }

    int index() const { return m_index; }

private:
    QTimer m_timer;
    int m_index = kIdle;
    bool m_started = false;
    int m_retryMs = 60000;
    int m_rateMs = 15 * 60000;
};
