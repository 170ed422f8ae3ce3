/*
 * Counts open scopes per thread; active() is true while any scope is open.
 */
#include "directlog.h"

namespace {
thread_local int depth = 0;
}

namespace DirectLog {

bool active()
{
    return depth > 0;
}

Scope::Scope()
{
    ++depth;
}

Scope::~Scope()
{
    --depth;
}

} // namespace DirectLog
