# Sourced by the Drivesentry test scripts that start the program:
# ds_own_pidns "$@" runs the calling script again in a PID namespace of its
# own (with its own /proc), so the program's process lists and its "q" meet
# only this test's processes, never those of another copy of the suite.
# Without the rights for one (not root) the script goes on as it is.
ds_own_pidns() {
  [ -n "${DS_OWN_PIDNS:-}" ] && return 0
  if unshare --pid --fork --mount-proc true 2> /dev/null; then
    DS_OWN_PIDNS=1 exec unshare --pid --fork --mount-proc --kill-child bash "$0" "$@"
  fi
  echo "note: no PID namespace of its own (the machine's other Drivesentry processes are seen)"
}
