/*
 * Holds the pour requests in a process-wide list behind one mutex. The pages add requests, the
 * worker takes the next one, and the checks read the list under the same lock.
 */
#include "pourqueue.h"

#include <QMutexLocker>

PourQueue* PourQueue::getInstance()
{
    // Never freed: the worker thread may still ask it while the program ends.
    static PourQueue* instance = new PourQueue;
    return instance;
}

void PourQueue::pourQueueAdd(const POUR_INFO& info)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(info);
}

POUR_INFO PourQueue::pourQueueGet(QList<POUR_INFO>* superseded)
{
    QMutexLocker lock(&m_mutex);
    if (m_queue.isEmpty())
        return POUR_INFO();

    // Example: with the queue [board 0 A, board 1 B, board 0 C], A is taken and then replaced by
    // C, A goes to superseded, and B stays as the only item left.
    POUR_INFO result = m_queue.takeFirst();
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->num == result.num) {
            if (superseded)
                superseded->append(result);
            result = *it;
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    // Marks the result as a request whatever kind was stored; only an empty queue returns the
    // default kind 1.
    result.kind = 0;
    return result;
}

bool PourQueue::hasRequest(quint32 num) const
{
    QMutexLocker lock(&m_mutex);
    for (const POUR_INFO& info : m_queue)
        if (info.num == num)
            return true;
    return false;
}

int PourQueue::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}
