# Shared by the system tests that drive the real Tapcal on the display given
# by with-xvfb (sourced): counted checks, window waits, screenshots.
passed=0
failed=0
# check DESCRIPTION COMMAND...: counts the command's outcome, names a failure
check() {
  local what="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $what" >&2
  fi
}
# xwait TITLE-PATTERN: the first visible window of that title, waited for up
# to XWAIT_SECONDS (30)
xwait() { timeout "${XWAIT_SECONDS:-30}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
# gone TITLE-PATTERN SECONDS: no visible window of that title within the time
gone() {
  local end=$(($(date +%s) + $2))
  while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
    [ "$(date +%s)" -gt "$end" ] && return 1
    sleep 0.1
  done
}
# shot NAME: a screenshot to TAPCAL_SHOTS when it names a folder
shot() { [ -n "${TAPCAL_SHOTS:-}" ] && import -window root "$TAPCAL_SHOTS/$1.png" 2>/dev/null; return 0; }
# the summary line; the status says whether every check passed
summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
