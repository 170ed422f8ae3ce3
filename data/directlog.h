#pragma once

// While a DirectLog::Scope lives on a thread, every line that thread logs
// goes straight to standard output: it neither waits for the log handler's
// lock nor touches the database.
//
// Code that holds a database write transaction opens one: a line of its own
// must not wait for the handler call of another thread that holds the
// handler's lock while its short-log insert waits for that transaction.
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
