#pragma once

#include <QString>

class QSqlError;

// Whether the live database can be used, for both programs.
//
// check() runs once at a program's start, before anything reads the store:
// it opens the file with the key on a connection of its own and asks SQLite
// for a quick check. A file that cannot be used (damaged, cut short, another
// key, no key) is said in one critical line and kept as the store fault;
// from then on no statement of the process runs on the file, so nothing is
// written over it and nothing repeats the failure statement by statement.
// A missing or empty file is no fault: the program creates it.
//
// While the programs run, failures of the store itself (a full card, a
// damaged file) are said once here, in the one place statements are logged,
// not by every statement and caller.
namespace StoreHealth {

// Checks the live database; returns the fault (empty when it can be used).
QString check();
// The fault found by check(), empty when the store can be used.
QString fault();
// Sets or clears the fault (check() does; tests put a state back).
void setFault(const QString& reason);

// Takes the error of a failed statement. True when it is a failure of the
// store itself (full, damaged, not a database by SQLite's own code): it has
// been said once, and the caller says nothing more about it.
bool noteFailure(const QSqlError& error);
// True when `error` is such a failure of the store itself (said once by
// noteFailure).
bool isStoreFailure(const QSqlError& error);
// A write reached the file: a full store takes writes again.
void noteWriteDone();
// True from a write refused for a full store until a write succeeds.
bool full();
// True when a statement of the calling thread was refused for a full store
// since the last call; clears it.
bool takeFullFailure();
// True while a failure of a statement is no news for its caller to log:
// the store was found unusable at the start, or it is full (both said once).
bool failureSaid();
// True when `error` is SQLite's "database or disk is full".
bool isFull(const QSqlError& error);

} // namespace StoreHealth
