#!/bin/bash
# Discovery through the Linux drive layer on emulated drives (umockdev):
# sda family 0 and sdc flag 13 are listed; sdb (unknown firmware) and sdd
# (SMART 1.9) are skipped.
set -euo pipefail
bin="$1"
dir="$(mktemp -d /tmp/ds-emu-XXXXXX)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
out="$(TIDEWELL_ROOT="$dir" "$bin/ds-mockdrives" --drive sda=fam0 --drive sdb=unknown --drive sdc=flag13 \
  --drive sdd=smart19 -- "$bin/ds-listdrives")"
echo "$out"
expected="/dev/sda 0 flags=0, serial=[S1                  ] smart=2.0 capacity=549755813888 temp=35
/dev/sdc 2 flags=13, serial=[Z13                 ] smart=2.0 capacity=68719476736 temp=35
count=2"
if [ "$out" != "$expected" ]; then
  echo "FAIL: unexpected drive list; wanted:"
  echo "$expected"
  exit 1
fi
# the history went to the root's Workload.ini, one section per kept drive
if [ "$(grep -c '^\[' "$dir/Workload.ini")" != 2 ]; then
  echo "FAIL: Workload.ini"; cat "$dir/Workload.ini"; exit 1
fi
echo PASS
