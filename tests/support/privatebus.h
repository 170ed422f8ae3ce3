#pragma once

// Runs the calling program on a session bus of its own.
//
// Tests that own the programs' well-known bus names cannot share a bus with
// other tests running at the same time, so each one re-executes itself under
// dbus-run-session (once: the child sees TIDEWELL_PRIVATE_BUS set). Call it
// first thing in main, before any Qt object exists. Returns only in the
// child, or when dbus-run-session cannot be started (the program then goes on
// with the bus of its environment, with a warning).
//
// configFile, when given, is the bus daemon's configuration instead of the
// standard session bus's (for example one that lets other users connect).
namespace PrivateBus {
void ensure(int argc, char** argv, const char* configFile = nullptr);
}
