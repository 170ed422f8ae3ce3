#pragma once

#include <QString>

#include <functional>

// Store work handed over by a thread that must not wait for the store: the
// pour program's GUI thread (a locked database would freeze its screen and
// its bus endpoint for as long as the lock lasts) and the log handler (whose
// lock every thread needs for its next line). The jobs run one after the
// other, in the order they were handed over, in one thread of their own on
// that thread's connection; a locked database is waited out there.
//
// The thread starts with the first job and runs until stop(). The
// application object's destruction stops it too, for a program that did not.
namespace StoreWorker {

using Job = std::function<void()>;

// Queues `job`. After stop() it is not run: `what` is logged as dropped.
void post(const QString& what, Job job);

// Waits until every job queued before the call has run; false when that
// took longer than timeoutMs. For callers that must see the result.
bool waitIdle(int timeoutMs = 10000);

// Runs what is still queued and ends the thread. A locked database is then
// waited for at most stopLockWaitMs from the request on (a job that still
// cannot write says what it dropped), so the call returns within about that
// bound; false when the thread did not end in time (it is then left alone).
bool stop();

// Longest wait for a locked database once stop() was called.
constexpr int stopLockWaitMs = 2000;

// True in the worker's thread.
bool isWorkerThread();

} // namespace StoreWorker
