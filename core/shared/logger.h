#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

// The process-wide Qt message handler of both UI programs, installed first
// thing by main: every line of every thread is written to standard output as
// "dd-MM-yy hh:mm:ss" followed by " Debug : ", " Warning ", " Critical " or
// " Fatal " and the text (info lines write nothing). Warnings and worse are
// copied into the short system-message log when `logDevMessages` is on, and
// a flood of identical lines reboots the board. The store work of both is
// done by the store worker (StoreWorker), so no thread waits for the store
// while it logs.
void myMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

class Logger
{
public:
    // Copy warnings and worse into the short system-message log; false until
    // getLogDevMessages() has run.
    static std::atomic<bool> logDevMessages;
    // Reads the settings key `logDevMessages` ("true" in any case turns the
    // copying on). A change of the key takes effect at the next start.
    static void getLogDevMessages();
    // The same for a thread that must not wait for the store: when it is
    // locked, the key is read by the store worker, and until then every
    // warning is handed over and copied there once the key is known.
    static void getLogDevMessagesWithoutWaiting();
    // True while that read is still to come.
    static std::atomic<bool> logDevMessagesPending;

    // Called by main once the event loop has returned: from then on lines go
    // to standard output only, while the objects they would need are torn
    // down.
    static void eventLoopEnded();

    // The shell command a flood runs; found through PATH.
    static const char* const rebootCommand;
    // A line repeated more often than this in a row is a flood: the 1001st
    // identical line in a row and every further one reboots.
    static constexpr quint64 floodRepeats = 999;
};
