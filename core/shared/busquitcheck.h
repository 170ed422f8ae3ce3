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

} // namespace BusQuitCheck
