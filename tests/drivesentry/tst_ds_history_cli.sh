#!/bin/bash
# The history file (Workload.ini) kept by the program on emulated drives
# (umockdev): the background checker across three days of a moved clock with
# log and upload off; serial numbers that the section syntax cannot hold; a
# history that cannot be saved.
# The test runs in a PID namespace of its own: no other copy of the suite
# sees its checker, nor it theirs.
set -uo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/ds_own_pidns.sh"
ds_own_pidns "$@"
ds="$build/drivesentry/Drivesentry"
mock="$build/tests/drivesentry/ds-mockdrives"
fakeclock="$build/tests/drivesentry/libds-fakeclock.so"
dir="$(mktemp -d /tmp/ds-hist-XXXXXX)"
ours() { for p in $(pgrep -x Drivesentry); do
  [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$dir" ] && \
    [ "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null)" != Z ] && echo "$p"; done; }
cleanup() { for p in $(ours); do kill -9 "$p"; done; rm -rf "$dir"; }
trap cleanup EXIT
cd "$dir"
# the folder of the checker's lock
mkdir -p "$dir/run/lock"
export TIDEWELL_ROOT="$dir" TZ=UTC DS_FAKE_TIME_FILE="$dir/clock"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# waits up to 30 s for a condition
wait_for() { local end=$((SECONDS + 30)); while ((SECONDS < end)); do eval "$1" && return 0; sleep 0.05; done
  eval "$1"; }
# files replaced whole, never seen half-written
put() { printf "$2" > "$1.new" && mv "$1.new" "$1"; }
key() { sed -n "s/^$1=//p" Workload.ini 2>/dev/null; }
# seconds of a UTC time on the program's 360-day calendar
cal() { local y m d H M; read -r y m d H M <<< "$(date -u -d "$1" '+%Y %-m %-d %-H %-M')"
  echo $((y * 31104000 + m * 2592000 + d * 86400 + H * 3600 + M * 60)); }

# --- the background checker computes each check at its own time
cat > Setting.ini <<INI
[Others]
CheckTime=1
AutoSaveLog=0
[FTPSetting]
EnableFTPConnection=0
INI
start="2025-03-10 10:00"
put clock "$(date -u -d "$start" +%s)"
put attrs "241 2048000\n164 30\n"
LD_PRELOAD="$fakeclock" "$mock" --attr-file "$dir/attrs" --drive sda=fam0 -- "$ds" s > s.out &
# the background checker: ours with a SIGALRM handler (the process that ran
# the first check ends without one)
armed() { for p in $(ours); do
  (( 0x$(awk '/^SigCgt/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0) & 1 << 13 )) && echo "$p"; done; }
wait_for '[ "$(key curTodayTime0)" = "$(cal "$start")" ] && [ -n "$(armed)" ]' || fail "s: first check"
checker="$(armed | head -1)"
# time, sectors written, average erase count | last day, ChangeDay, today,
# days counted, seconds since the start and remaining lifetime (the start's
# is over the cap; a day's erase growth g gives duration / g x (3000 - E))
steps=(
  "2025-03-10 18:00|2049000|30|10 0 1000 0 - 93312000"
  "2025-03-11 09:00|2051000|2030|11 1 0 1 82800.000000 40158"
  "2025-03-11 20:00|2051500|2030|11 0 500 1 82800.000000 40158"
  "2025-03-12 09:00|2052000|2530|12 1 0 2 169200.000000 31809"
)
for step in "${steps[@]}"; do
  IFS='|' read -r when sectors erase want <<< "$step"
  put attrs "241 $sectors\n164 $erase\n"
  put clock "$(date -u -d "$when" +%s)"
  kill -ALRM "$checker"
  if ! wait_for '[ "$(key curTodayTime0)" = "$(cal "$when")" ]'; then
    fail "check at $when not computed at its time (curTodayTime0 $(key curTodayTime0))"
    continue
  fi
  got="$(for k in lastDay0 ChangeDay TodayWorkLoad0 TotalDayCnt0 duration0 lifetime0; do
    v="$(key $k)"; echo "${v:-none}"; done)"
  read -r -a w <<< "$want"; read -r -d '' -a g <<< "$got"; got="${g[*]}"
  for i in "${!w[@]}"; do
    [ "${w[$i]}" = - ] || [ "${w[$i]}" = "${g[$i]:-}" ] || { fail "check at $when: got [$got], want [$want]"; break; }
  done
done
for p in $(ours); do kill -9 "$p"; done
wait_for '[ -z "$(ours)" ]' || fail "checker stays"
wait

# --- serials holding "]", CR, LF or nothing: one section each, the file stays small
rm -f Workload.ini Setting.ini
put clock "$(date -u -d "2025-03-10 10:00" +%s)"
drives=(--drive sda=fam0 --drive sdb=brace --drive sdc=cr --drive sdd=lf --drive sde=noserial)
for run in $(seq 20); do
  LD_PRELOAD="$fakeclock" "$mock" "${drives[@]}" -- "$ds" d /dev/sda > d.out || fail "run $run: status $?"
  # the first run starts the measurements, the second adds the computed values
  [ "$run" = 2 ] && second_size="$(stat -c %s Workload.ini)"
done
size="$(stat -c %s Workload.ini)"
[ "$size" = "$second_size" ] || fail "Workload.ini grew from $second_size to $size bytes in 18 runs"
[ "$(grep -c '^\[' Workload.ini)" = 5 ] || fail "$(grep -c '^\[' Workload.ini) sections for 5 drives"
[ "$(grep -c '^iniYear0=2025$' Workload.ini)" = 5 ] || fail "not every drive has its history"
# a serial that was always safe keeps its section (existing files still match)
grep -qx '\[S1                  \]' Workload.ini || fail "S1's section renamed"
grep -q "Serial Number		:	S1  " d.out || fail "report: $(cat d.out)"

# --- a history that cannot be saved is reported; the report still comes
rm -f Workload.ini && mkdir Workload.ini
"$mock" --drive sda=fam0 -- "$ds" d /dev/sda > d.out || fail "folder: status $?"
grep -q 'Save history failed !! (serial "S1" in Workload.ini)' d.out || fail "folder: no message: $(head -3 d.out)"
grep -q "Serial Number" d.out || fail "folder: no report"
rmdir Workload.ini
# a file at the size limit (64 KiB) takes no more history
for _ in $(seq 7300); do echo ";comment"; done > Workload.ini
"$mock" --drive sda=fam0 -- "$ds" d /dev/sda > d.out || fail "full: status $?"
grep -q 'Save history failed !! (serial "S1" in Workload.ini)' d.out || fail "full: no message: $(head -3 d.out)"

[ $failures -eq 0 ] && echo PASS
exit $((failures > 0))
