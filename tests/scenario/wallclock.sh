#!/bin/bash
# The service program on a board without a battery clock: it starts with the
# wall clock at 1970-01-01 00:00, inside the sleep window 22:00-06:00, so the
# screen sleeps; then the network sets the clock to noon and the screen wakes.
# Only the program's wall clock is faked (libfaketime, an offset read from a
# file the test rewrites; its monotonic clock is the real one). The display
# commands are recorded by a fake "xset" first on PATH, and a fake "reboot"
# stands in for the daily reboot.
set -u
src="${TIDEWELL_SOURCE_DIR:?}"
build="${TIDEWELL_BUILD_DIR:?}"
. "$src/tests/scenario/common.sh"
faketime_lib=""
for f in /usr/lib/*/faketime/libfaketimeMT.so.1 /usr/lib/faketime/libfaketimeMT.so.1; do
  [ -e "$f" ] && { faketime_lib=$f; break; }
done
[ -n "$faketime_lib" ] || { echo "needs libfaketime"; exit 77; }

work="$(mktemp -d /tmp/twwc-XXXXXX)"
root="$work/r"
logs="$work/logs"
mkdir -p "$logs" "$work/bin"
program=""
finish() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  wait 2>/dev/null
  echo "logs kept in $logs"
  echo "$passed passed, $failed failed"
}
trap finish EXIT

TIDEWELL_BUILD_DIR="$build" "$src/scripts/make-root" "$root" >/dev/null || { fail "make-root"; exit 1; }
passphrase="$(sed -n 's/^database_passphrase=//p' "$root/opt/Tidewell/Database/secrets.ini")"
db="$root/opt/Tidewell/Database/tidewell_database_enc.db"
printf "PRAGMA key = '%s';\n%s\n" "$passphrase" \
  "CREATE TABLE dictionary (id INTEGER PRIMARY KEY, name TEXT, value TEXT);
   INSERT INTO dictionary (name, value) VALUES ('language', 'english'), ('setupCustomized', 'true'),
     ('sleepModeEnabled', 'true'), ('sleepStartTime', '22:00'), ('sleepEndTime', '6:00'),
     ('rebootHour', '-1');" | sqlcipher -batch "$db" >/dev/null 2>&1

calls="$logs/xset.calls"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$calls" >"$work/bin/xset"
printf '#!/bin/sh\necho reboot >>"%s"\n' "$logs/reboot.calls" >"$work/bin/reboot"
chmod +x "$work/bin/xset" "$work/bin/reboot"
: >"$calls"

# set_clock EPOCH: the program's wall clock shows EPOCH (seconds, UTC) now.
# The offset always carries its sign: libfaketime reads an unsigned number
# as a date, fails to parse it and ends the program (a run before noon).
clockfile="$work/faketime"
set_clock() { printf '%+d\n' "$(($1 - $(date +%s)))" >"$clockfile.new" && mv "$clockfile.new" "$clockfile"; }
set_clock 0

wd="$logs/wrenchdeck.log"
TZ=UTC PATH="$work/bin:$PATH" TIDEWELL_ROOT="$root" \
  LD_PRELOAD="$faketime_lib" FAKETIME_TIMESTAMP_FILE="$clockfile" FAKETIME_CACHE_DURATION=1 \
  FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 \
  "$build/Wrenchdeck/Wrenchdeck" </dev/null >"$wd" 2>&1 &
program=$!

# last_call IS: the last display command recorded is IS.
last_call() { [ "$(tail -1 "$calls")" = "$1" ]; }
check "the program starts at 1970" wait_for 120 grep -q "Wrenchdeck v" "$wd"
check "at 1970 00:00 the screen sleeps" wait_for 60 last_call "s 60 60"
grep -q "+dpms s on" "$calls" || fail "sleep was turned on"

set_clock "$(date -u -d "$(date -u +%F) 12:00:00" +%s)"
before=$(wc -l <"$calls")
woke() { [ "$(wc -l <"$calls")" -gt "$before" ] && last_call "-dpms s off"; }
# The program looks at its clock every 10 s; a loaded machine gets room.
check "the clock set to noon wakes the screen" wait_for 60 woke
check "no reboot" test ! -e "$logs/reboot.calls"

dbus-send --session --print-reply --dest=org.tidewell.wrenchdeck / org.tidewell.wrenchdeck.quitApp >/dev/null 2>&1
# Gone, or a zombie waiting for this shell.
ended() { [ ! -r "/proc/$program/stat" ] || awk '{exit ($3 == "Z") ? 0 : 1}' "/proc/$program/stat"; }
check "the program ends" wait_for 30 ended
program=""
[ "$failed" -eq 0 ]
