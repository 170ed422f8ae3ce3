/*
 * Carries out the requests of PourQueue on a worker thread. Each signalStartPour takes the next
 * request, sends it to the valve manager over D-Bus through Event, retries an answer that is not
 * confirmed, and reports every outcome through EventSignaler. For each board it remembers the
 * serial of the newest request sent, so a stale retry gives up, and which boards may still have
 * valves open. ValvekeepThread runs the worker's event loop, and once that loop ends, closeAtQuit
 * sends the stops that close those boards within a time budget.
 */
#include "valvekeep.h"

#include "pourevent.h"

#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

Valvekeep::Valvekeep(QObject* parent)
    : QObject(parent)
{
    EventSignaler* signaler = EventSignaler::createInstance();
    connect(signaler, &EventSignaler::signalStartPour, this, &Valvekeep::startPour);
    connect(signaler, &EventSignaler::signalMfvConfig, this, &Valvekeep::mfvConfig);
    // The string form connects the timer's signal with an automatic
    // connection decided when it fires, so the check runs in the worker's
    // thread even though the timer is armed here, before the move.
    QTimer::singleShot(availabilityDelayMs, this, SLOT(checkPortAvailability()));
}

void Valvekeep::startPour(uint valves, uint num)
{
    // The signal's arguments are not used: the queue decides which request goes out next.
    Q_UNUSED(valves);
    Q_UNUSED(num);
    QList<POUR_INFO> dropped;
    const POUR_INFO info = PourQueue::getInstance()->pourQueueGet(&dropped);
    // Older requests of the same board were replaced by a newer one, so each is reported as not
    // sent.
    for (const POUR_INFO& d : qAsConst(dropped))
        finish({d, 0, 0}, EventSignaler::PourNotSent);
    // The queue can be empty because an earlier call already took this signal's request together
    // with the newer ones of its board.
    if (info.kind != 0)
        return;
    take(info);
}

void Valvekeep::take(const POUR_INFO& info)
{
    Request request;
    request.info = info;
    request.serial = ++m_serial;
    // Each new request of a board makes every earlier request of that board stale for superseded
    // and finish.
    m_newest[info.num] = request.serial;
    // Once the program is ending, no pour starts any more; stops still go
    // out (and closeAtQuit makes sure of them).
    if (!isStop(info) && QThread::currentThread()->isInterruptionRequested()) {
        finish(request, EventSignaler::PourNotSent);
        return;
    }
    // A board stays listed until its newest request, a stop, is confirmed; closeAtQuit closes
    // every board still listed.
    if (!isStop(info))
        m_open.insert(info.num);
    Event::logPourCommand(info);
    send(request);
}

void Valvekeep::send(const Request& request)
{
    Event* event = Event::instance();
    if (!event) {
        finish(request, EventSignaler::PourNotSent);
        return;
    }
    // The watcher belongs to the worker and is deleted in answered once the reply is read.
    auto* call = new QDBusPendingCallWatcher(event->sendPour(request.info), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* c) { answered(c, request); });
}

bool Valvekeep::superseded(const Request& request) const
{
    // A request counts as overtaken once a later one of its board has been sent or still waits in
    // the queue.
    return m_newest.value(request.info.num) != request.serial
           || PourQueue::getInstance()->hasRequest(request.info.num);
}

void Valvekeep::answered(QDBusPendingCallWatcher* call, const Request& request)
{
    call->deleteLater();
    if (Event::pourConfirmed(call->reply())) {
        finish(request, EventSignaler::PourConfirmed);
        return;
    }
    const int attempts = isStop(request.info) ? stopAttempts : startAttempts;
    const auto failed = [this, request] {
        Event::logPourNotConfirmed();
        finish(request, EventSignaler::PourFailed);
    };
    // Stops get their own number of tries. Retrying stops early when the board has a newer
    // request, because that request will decide the valves.
    if (request.attempt >= attempts || superseded(request)) {
        failed();
        return;
    }
    // The check is repeated after the pause, because the crew may have queued a new request of the
    // board in the meantime.
    QTimer::singleShot(Event::pourRetryPauseMs, this, [this, request, failed] {
        // The crew's next request of the board goes first, and replaces this one.
        if (superseded(request)) {
            failed();
            return;
        }
        Request again = request;
        ++again.attempt;
        send(again);
    });
}

void Valvekeep::finish(const Request& request, EventSignaler::PourResult result)
{
    // Only a confirmed stop that is still the board's newest request closes the board. A stop
    // overtaken by a later start leaves the board listed as open.
    if (isStop(request.info) && result == EventSignaler::PourConfirmed
        && m_newest.value(request.info.num) == request.serial)
        m_open.remove(request.info.num);
    if (EventSignaler* signaler = EventSignaler::instance())
        signaler->reportPour(request.info, result);
}

void Valvekeep::closeAtQuit(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();

    // What is still queued: the stops are carried out below, the starts not.
    QHash<quint32, POUR_INFO> stops;
    // Starts from the boards that may be open, so each of them gets a stop even when none is
    // queued.
    QSet<quint32> boards = m_open;
    for (;;) {
        QList<POUR_INFO> dropped;
        const POUR_INFO info = PourQueue::getInstance()->pourQueueGet(&dropped);
        for (const POUR_INFO& d : qAsConst(dropped))
            finish({d, 0, 0}, EventSignaler::PourNotSent);
        if (info.kind != 0)
            break;
        if (isStop(info)) {
            stops.insert(info.num, info);
            boards.insert(info.num);
        } else {
            finish({info, 0, 0}, EventSignaler::PourNotSent);
        }
    }

    QList<quint32> order = boards.values();
    std::sort(order.begin(), order.end());
    Event* event = Event::instance();
    for (int i = 0; i < order.size(); ++i) {
        POUR_INFO stop;
        stop.kind = 0;
        stop.num = order.at(i);
        // A stop queued for the board is sent as it is; otherwise the stop built above, with no
        // valves and no time, is sent.
        stop = stops.value(stop.num, stop);
        bool confirmed = false;
        Event::logPourCommand(stop);
        for (int attempt = 1; event && !confirmed && attempt <= stopAttempts; ++attempt) {
            const qint64 left = budgetMs - clock.elapsed();
            if (left <= 0)
                break;
            // A hung manager leaves time for the other boards' stops.
            const int share = int(left / (order.size() - i));
            confirmed = event->pourOnce(stop, qBound(1, share, Event::valvekeepCallTimeoutMs));
            // Pauses only while the budget still has room for a pause.
            if (!confirmed && attempt < stopAttempts && budgetMs - clock.elapsed() > Event::pourRetryPauseMs)
                QThread::msleep(Event::pourRetryPauseMs);
        }
        if (!confirmed) {
            Event::logPourNotConfirmed();
            qWarning().noquote() << QStringLiteral("Valvekeep: the stop of board %1 at quit was not confirmed")
                                        .arg(stop.num);
        }
        Request request;
        request.info = stop;
        finish(request, confirmed ? EventSignaler::PourConfirmed : EventSignaler::PourFailed);
    }
    m_open.clear();
}

void Valvekeep::mfvConfig(uint waterDelayOn, uint waterDelayOff, uint num)
{
    // No configuration is sent once the program is quitting.
    if (QThread::currentThread()->isInterruptionRequested())
        return;
    Event* event = Event::instance();
    if (!event)
        return;
    auto* call = new QDBusPendingCallWatcher(event->sendMfvConfig(waterDelayOn, waterDelayOff, num), this);
    // The answer is only handed to Event; a configuration is never retried.
    connect(call, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        Event::mfvConfigAnswer(c->reply());
    });
}

void Valvekeep::checkPortAvailability()
{
    qDebug() << "Check mfv ports";
    Event* event = Event::instance();
    if (event)
        event->checkMFVAvailability();
}

ValvekeepThread::ValvekeepThread(Valvekeep* worker, int quitBudgetMs, QObject* parent)
    : QThread(parent), m_worker(worker), m_quitBudgetMs(quitBudgetMs)
{
    setObjectName(QStringLiteral("Valvekeep"));
    // The worker is moved here so that its automatic connections run queued in this thread.
    worker->moveToThread(this);
}

void ValvekeepThread::run()
{
    exec();
    // Runs after the event loop has ended. closeAtQuit empties the queue itself, so requests that
    // were still waiting are reported or sent as stops.
    m_worker->closeAtQuit(m_quitBudgetMs);
}
