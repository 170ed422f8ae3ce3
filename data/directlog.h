#pragma once

// While a DirectLog::Scope lives on a thread, every line that thread logs
// goes straight to standard output: it neither waits for the log handler's
// lock nor touches the database.
//
// The log handler opens a scope while it holds its lock, so a line logged
// from inside the handler (a new connection's notice, an SQL error of the
// short-log insert) cannot wait for the lock its own thread holds. Code that
// holds a database write transaction opens one too: a line of its own must
// not wait for a handler call of another thread that is waiting for that
// transaction to end.
namespace DirectLog {

// True while the calling thread has a scope open.
bool active();

class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace DirectLog
