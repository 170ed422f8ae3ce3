#!/bin/bash
# The whole system, started as scripts/run starts it but without its random
# barrel changes (simulated controller board, stand-ins for the hardware
# manager and the video player, Wrenchdeck and Pourdeck on one private bus and
# one install tree), then used
# as a technician would: board changes reach the pour screen and the snapshot
# client, the hidden button opens the service menu, leaving it brings the pour
# screen back, a technician maps a brand card and turns a barrel on through
# the controller pages, both serial ports are unplugged and replugged, quitApp ends
# both programs. Finally no secret may stand in any log.
set -u
src="${TIDEWELL_SOURCE_DIR:?}"
build="${TIDEWELL_BUILD_DIR:?}"
. "$src/tests/scenario/common.sh"
count() { grep -c -F -- "$2" "$1" 2>/dev/null || true; }

work="$(mktemp -d /tmp/twsc-XXXXXX)"
root="$work/r"
logs="$work/logs"
mkdir -p "$logs"
helpers=()
finish() {
  for p in "${helpers[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "${session:-}" ] && kill "$session" 2>/dev/null
  wait 2>/dev/null
  echo "logs kept in $logs"
  echo "$passed passed, $failed failed"
}
trap finish EXIT

TIDEWELL_BUILD_DIR="$build" "$src/scripts/make-root" "$root" >/dev/null || { fail "make-root"; exit 1; }

# Secrets this run must never log: the database passphrase, a Wi-Fi key, the
# level passwords and the engineering prefix.
prefix=90417
sed -i "s/^engineering_prefix=.*/engineering_prefix=$prefix/" "$root/opt/Tidewell/Database/secrets.ini"
passphrase="$(sed -n 's/^database_passphrase=//p' "$root/opt/Tidewell/Database/secrets.ini")"
wifikey="Wk-7c1e-scenario"; pw1="Lv1-a8f3"; pw2="Lv2-b9e4"; pw3="Lv3-c0d5"
# The engineering login of this machine (an override in the settings) and a
# set-up that is finished.
engpw="qk7wz3m9"
db="$root/opt/Tidewell/Database/tidewell_database_enc.db"
# The programs write to the store while the scenario reads it: a read that
# meets another connection's commit waits for it (up to 10 s) rather than
# failing with "database is locked".
sql() { printf ".timeout 10000\nPRAGMA key = '%s';\n%s\n" "$passphrase" "$1" | sqlcipher -batch "$db" 2>&1 | grep -v '^ok$'; }
sql "CREATE TABLE dictionary (id INTEGER PRIMARY KEY, name TEXT, value TEXT);
     INSERT INTO dictionary (name, value) VALUES ('SSID', 'ScenarioNet'), ('wifiKey', '$wifikey'),
       ('wifiEnabled', '1'), ('passwordLevel1', '$pw1'), ('passwordLevel2', '$pw2'),
       ('passwordLevel3', '$pw3'), ('language', 'english'), ('ep', '$engpw'),
       ('setupCustomized', 'true');" >/dev/null

export TIDEWELL_ROOT="$root" TIDEWELL_BUILD_DIR="$build" TIDEWELL_RUN_LOGS="$logs"
export TIDEWELL_RUN_SECONDS=0 TIDEWELL_RUN_SCREENSHOT=""
# The scenario alone sets barrel states: the session's random barrel changes
# would undo them (a "barrel 1 cool" right after "barrel 1 off").
export TIDEWELL_RUN_BARREL_CHANGES=0
"$src/scripts/run-session" >"$logs/session.log" 2>&1 &
session=$!

wd="$logs/wrenchdeck.log"; pd="$logs/pourdeck.log"
check "the controller connects" wait_for 60 grep -q "ZemloThread::CONNECTED" "$wd"
check "the merchandiser link runs" wait_for 30 grep -q "ZemloThread::merchandiserRunning" "$wd"

# A listener for the service program's signals, and the connectivity agent's
# snapshot client.
mkfifo "$work/listen.in"
"$build/tests/tooling/peer/tidewell-testpeer" --listen wrenchdeck <"$work/listen.in" >"$logs/listener.log" 2>&1 &
helpers+=($!)
exec 7>"$work/listen.in"
/usr/bin/python3 "$src/tests/scenario/snapshot_client.py" "$root/dev/shm/snapshot" "$logs/snapshots.txt" &
helpers+=($!)
check "snapshots arrive" wait_for 30 test -s "$logs/snapshots.txt"

# window NAME: prints the first top-level window of that name; fails when there is none.
window() {
  local id
  id=$(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": (\"$1\" \"$1\").*/\1/p" | head -1)
  [ -n "$id" ] && echo "$id"
}
# xwininfo without an id waits for a mouse click: every call below names one.
mapped() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; }
# Any window of the pour program on screen (showing it again may give it a
# new window).
pour_shown() {
  local id
  for id in $(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Pourdeck": ("Pourdeck" "Pourdeck").*/\1/p'); do
    mapped "$id" && return 0
  done
  return 1
}
pour_hidden() { ! pour_shown; }
geometry() { [ -n "$1" ] || { echo "0 0 0 0"; return 1; }; xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}'; }
# While the store is locked at start (the service program starting beside
# it writes), the pour program shows a loading page in a window of its own
# first. That window is closed before start-up goes on, but the display hears
# of it only once the program's event loop runs again (a loaded machine may
# take seconds): the pour window is picked once the program, past its
# start-up, has answered on the bus.
check "the pour program has started" wait_for 60 grep -q "Pourdeck v" "$pd"
# The bus endpoint's answers come from the program's GUI thread.
answers() { grep -q "Pourdeck v" "$pd" && dbus-send --session --print-reply --reply-timeout=5000 \
  --dest=org.tidewell.pourdeck / org.freedesktop.DBus.Introspectable.Introspect >/dev/null 2>&1; }
check "the pour program answers" wait_for 60 answers
has_window() { window "$1" >/dev/null; }
pour=""
check "the pour program's window exists" wait_for 60 has_window Pourdeck && pour="$(window Pourdeck)"
check "the pour screen is shown" wait_for 20 mapped "$pour"
[ -n "$pour" ] || exit 1

# A barrel state changed on the board reaches the pour screen's card (the
# state arrives over the bus and the card is redrawn) and the snapshot.
control="$root/tmp/zemlo-sim.control"
read -r px py pw ph <<<"$(geometry "$pour")"
shot() { import -window root -crop "${pw}x${ph}+${px}+${py}" "$1"; }
pixels_apart() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1; }
# The screen has settled once two shots a second apart are alike.
settled() { shot "$logs/pour-a.png"; sleep 1; shot "$logs/pour-before.png"
  [ "$(pixels_apart "$logs/pour-a.png" "$logs/pour-before.png")" -le 100 ]; }
check "the pour screen settles" wait_for 30 settled
states_before=$(count "$pd" "onQmlZemloState")
snaps_before=$(tail -1 "$logs/snapshots.txt")
echo "barrel 2 defrost" >"$control"
check "the new state reaches the pour program" wait_for 30 bash -c "[ \$(grep -c onQmlZemloState '$pd') -gt $states_before ] && tail -1 '$pd' | grep -q ."
check "the listener hears zemloState" wait_for 10 grep -q "zemloState" "$logs/listener.log"
redrawn() { shot "$logs/pour-after.png"; [ "$(pixels_apart "$logs/pour-before.png" "$logs/pour-after.png")" -gt 100 ]; }
check "the pour screen's cards changed" wait_for 15 redrawn
check "a later snapshot differs" wait_for 15 bash -c "[ \"\$(tail -1 '$logs/snapshots.txt')\" != '$snaps_before' ]"

# For two minutes the barrels stay as they are while the board's readings
# change every second (the compressor cycling among them); the service
# program sends the unchanged state again as they change. None of that is
# news to the pour program: its log holds no run of identical lines (the time
# stamp aside), the kind that ends in the flood reboot.
echo "vary 1000" >"$control"
sleep 120
echo "vary 5000" >"$control"
longest_run() { cut -c18- "$1" | awk '{ run = ($0 == prev) ? run + 1 : 1; prev = $0; if (run > max) max = run } END { print max + 0 }'; }
longest=$(longest_run "$pd")
check "no run of more than two identical lines in the pour log (longest: $longest)" test "$longest" -le 2

# The hidden button, held five seconds in the middle of the pour screen,
# hands the screen to the service program and its login. Held as a
# technician holds it: until the pour program has taken the hold (its five
# seconds count from when it sees the press, which a loaded machine delivers
# late), 15 s at most.
hold_pour() {
  local held
  read -r px py pw ph <<<"$(geometry "$(window Pourdeck)")"
  held=$(count "$pd" "load service menu")
  xdotool mousemove $((px + pw / 2)) $((py + ph / 2)) mousedown 1
  sleep 5
  wait_for 10 bash -c "[ \$(grep -c 'load service menu' '$pd') -gt $held ]" >/dev/null
  xdotool mouseup 1
}
hold_pour
check "the service menu is called up" wait_for 10 grep -q "Load the Service menu" "$wd"
check "the pour screen hides" wait_for 10 pour_hidden
wdw=""
check "the service window is shown" wait_for 10 bash -c "$(declare -f window mapped); mapped \$(window Wrenchdeck)" && wdw="$(window Wrenchdeck)"
import -window root "$logs/login.png"

# Leaving the login (Cancel on its keyboard, at the position in
# cancel-position for the 1920x1080 service window) shows the pour screen again.
read -r wx wy ww wh <<<"$(geometry "$wdw")"
if [ -f "$src/tests/scenario/cancel-position" ]; then
  read -r cx cy <"$src/tests/scenario/cancel-position"
  xdotool mousemove $((wx + cx)) $((wy + cy)) click 1
  check "leaving the menu shows the pour screen" wait_for 15 pour_shown
fi

# A technician maps a card and turns a barrel on through the controller
# pages: the positions of keys and buttons in the 1920x1080 service window
# are in page-positions (tst_zemlopages checks them against the pages).
at() { awk -v n="$1" '$1 == n { print $2, $3 }' "$src/tests/scenario/page-positions"; }
# Taps an item; pages slide in within 250 ms.
tap() { local x y; read -r x y <<<"$(at "$1")"; xdotool mousemove $((wx + x)) $((wy + y)) click 1; sleep 0.6; }
echo "barrel 1 off" >"$control"
check "barrel 1 is off on the pour screen" wait_for 30 bash -c \
  "grep onQmlZemloState '$pd' | tail -1 | awk '{exit (\$8 == 0) ? 0 : 1}'"
loads=$(count "$wd" "Load the Service menu")
hold_pour
check "the service menu is called up again" wait_for 10 bash -c "[ \$(grep -c 'Load the Service menu' '$wd') -gt $loads ]"
wait_for 10 pour_hidden >/dev/null
check "the service window is shown again" wait_for 10 bash -c "$(declare -f window mapped); mapped \$(window Wrenchdeck)"
# The password keyboard slides in.
sleep 1
for ((i = 0; i < ${#engpw}; i++)); do tap "key_${engpw:i:1}"; done
tap key_enter
tap menu_brandMapping
tap card_1
import -window root "$logs/brand-chooser.png"
# The first of the installed cards by name: berry_blast.png.
tap image_1
check "the page maps the card" wait_for 10 grep -q "Brand mapping: barrel 1 = .*/berry_blast.png" "$wd"
check "the mapping is in the database" test "$(sql "SELECT position FROM brands WHERE imageName LIKE '%/berry_blast.png';")" = "1,3"
import -window root "$logs/brand-mapping.png"
tap mapping_back
tap menu_controllerSystem
tap fn_barrel_1_on
check "barrel on succeeds on the page" wait_for 60 grep -q "Controller System: Barrel 1: Barrel On - Done" "$wd"
import -window root "$logs/controller-system.png"
check "barrel 1 runs again on the pour screen" wait_for 30 bash -c \
  "grep onQmlZemloState '$pd' | tail -1 | awk '{exit (\$8 != 0) ? 0 : 1}'"
tap system_back
reloads=$(count "$pd" "barrel 1 = ")
tap menu_logOut
check "logging out shows the pour screen" wait_for 15 pour_shown
check "the pour screen shows the new card on barrel 1" wait_for 15 bash -c \
  "[ \$(grep -c 'barrel 1 = ' '$pd') -gt $reloads ] && grep 'barrel 1 = ' '$pd' | tail -1 | grep -q berry_blast.png"
sleep 2
import -window root "$logs/pour-mapped.png"

# Unplugging and replugging both serial ports recovers.
echo "unplug ui" >"$control"
check "the UI port's loss is seen" wait_for 40 grep -q "ZemloThread::DISCONNECTED" "$wd"
echo "plug ui" >"$control"
check "the UI port reconnects" wait_for 90 bash -c "[ \$(grep -c 'ZemloThread::CONNECTED' '$wd') -ge 2 ]"
runs_before=$(count "$wd" "ZemloThread::merchandiserRunning")
echo "unplug merch" >"$control"
# Unplugged long enough for the link to give the port up (its silence time-out).
sleep 7
echo "plug merch" >"$control"
check "the merchandiser port recovers" wait_for 90 bash -c "[ \$(grep -c 'ZemloThread::merchandiserRunning' '$wd') -gt $runs_before ]"

# quitApp from the same user ends both programs with exit code 0.
dbus-send --session --print-reply --dest=org.tidewell.pourdeck / org.tidewell.pourdeck.quitApp >/dev/null 2>&1
dbus-send --session --print-reply --dest=org.tidewell.wrenchdeck / org.tidewell.wrenchdeck.quitApp >/dev/null 2>&1
# A program that does not end leaves its threads' stacks in the logs.
stacks() { local p; p=$(cat "$logs/$1.pid"); kill -0 "$p" 2>/dev/null && command -v gdb >/dev/null &&
  gdb -p "$p" -batch -ex "thread apply all bt 12" >"$logs/$1-stacks.txt" 2>&1; }
check "Pourdeck ends with exit code 0" wait_for 20 grep -qx 0 "$logs/pourdeck.exit" || stacks pourdeck
check "Wrenchdeck ends with exit code 0" wait_for 30 grep -qx 0 "$logs/wrenchdeck.exit" || stacks wrenchdeck
wait_for 15 bash -c "! kill -0 $session 2>/dev/null" >/dev/null
alive=""
# A process counts as running unless it is gone or a zombie.
running() { [ -r "/proc/$1/stat" ] && ! awk '{exit ($3 == "Z") ? 0 : 1}' "/proc/$1/stat"; }
for f in "$logs"/*.pid; do running "$(cat "$f")" && alive="$alive $(basename "$f" .pid)"; done
pgrep -f -- "$root/tmp/zemlo-sim" >/dev/null && alive="$alive zemlo-sim"
check "nothing left running${alive:+ (still:$alive)}" test -z "$alive"
session=""

# No secret in any log of the run.
for secret in "$passphrase" "$wifikey" "$pw1" "$pw2" "$pw3" "$prefix" "$engpw"; do
  hits=$(grep -l -F -- "$secret" "$logs"/*.log 2>/dev/null | tr '\n' ' ')
  check "no log holds the secret ${secret:0:3}… ${hits:+(found in $hits)}" test -z "$hits"
done

[ "$failed" -eq 0 ]
