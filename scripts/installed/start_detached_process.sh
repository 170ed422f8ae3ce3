#!/bin/sh
# start_detached_process.sh COMMAND [ARG...]
# Starts COMMAND with its arguments in the background, in a session of its
# own and detached from the caller's pipes, and returns at once.
[ $# -ge 1 ] || { echo "usage: start_detached_process.sh COMMAND [ARG...]" >&2; exit 2; }
setsid "$@" </dev/null >/dev/null 2>&1 &
exit 0
