#pragma once

#include <QtGlobal>

class QDBusContext;

// Who may stop a program over the session bus: any client of the bus can
// call quitApp, so only the program's own user and root are obeyed.
namespace BusQuitCheck {

bool mayQuit(uint callerUid, uint ownUid);

// For a quitApp call or signal being delivered through `context`: true when
// it comes from the program itself or an allowed user (the caller is
// logged); otherwise logs the refusal, answers a method call with an
// access-denied error and returns false.
bool allowQuit(const QDBusContext& context);

// After the event loop: returns once the session bus has routed what the
// program queued on it before (the reply to the quitApp call that ended the
// loop leaves from the bus's own thread, and would otherwise be lost with the
// process). Waits one round trip to the bus, at most 1 s.
void flushReplies();

} // namespace BusQuitCheck
