#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

// One request for a valve board, handed from the pages to the Valvekeep
// worker. A stop is a request with no valves and no time.
struct POUR_INFO
{
    quint8 kind = 1;      // 0 a request; 1 no request (an empty queue)
    quint32 num = 0;      // valve board: 0 the left board, 1 the right board
    quint32 valves = 0;   // bit mask of the valves to open; 0 closes them
    quint32 pourTime = 0; // tenths of a second; 0 with a stop
    quint32 id = 0;       // the request's number, for its result (0: none)
};

// The pour requests waiting for the Valvekeep worker, in arrival order.
// Process-wide, created on first use and never freed; every list access
// holds the queue's own mutex, and only for the list operation.
class PourQueue : public QObject
{
    Q_OBJECT
public:
    static PourQueue* getInstance();

    void pourQueueAdd(const POUR_INFO& info);

    // The next request to carry out: the oldest request's board, with the
    // newest request of that board (the older ones of that board are
    // dropped, the other board's stay in order). Kind 1 when empty. The
    // dropped requests are added to `superseded` when it is given.
    POUR_INFO pourQueueGet(QList<POUR_INFO>* superseded = nullptr);

    // Whether a request of that board waits.
    bool hasRequest(quint32 num) const;

    // Requests waiting now.
    int count() const;

private:
    PourQueue() = default;
    Q_DISABLE_COPY(PourQueue)

    mutable QMutex m_mutex;
    QList<POUR_INFO> m_queue;
};
