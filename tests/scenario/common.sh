# Sourced by the system tests of this folder after they set src and build:
# a display and a bus of their own, and the helpers that print and count
# their checks.
command -v xvfb-run >/dev/null || { echo "needs xvfb-run"; exit 77; }
# Own display and bus: other tests own the programs' names on the shared bus,
# and clicks and screenshots must not meet their windows.
if [ -z "${TIDEWELL_SCENARIO_BUS:-}" ]; then
  export TIDEWELL_SCENARIO_BUS=1
  exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" dbus-run-session -- bash "$0" "$@"
fi

passed=0; failed=0
ok()   { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
check() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; return 1; fi; }
# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() { local t=$1; shift; local end=$((SECONDS + t)); while [ $SECONDS -lt $end ]; do "$@" && return 0; sleep 0.2; done; "$@"; }
