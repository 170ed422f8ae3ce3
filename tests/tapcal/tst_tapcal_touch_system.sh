#!/bin/bash
# The real Tapcal ("-linearize", TEMBRA on hidraw) under the umockdev harness,
# on the display given by with-xvfb, driven through its own toolbar and menus
# with xdotool, while the simulator touches the screen on demand: the toolbar's
# two-point calibration, then the four-point prove from Tools > 4pt Prove,
# three times (four good touches; a touch 4.9 % off the second target; Escape).
#   tst_tapcal_touch_system.sh BUILD_DIR
set -u
build="$1"
tapcal="$build/tapcal/Tapcal"
harness="$build/tests/tooling/tapcalsim/tapcal-harness"
work="$(mktemp -d /tmp/tapcal-touch-system-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export G_MESSAGES_DEBUG=all
. "$(dirname "${BASH_SOURCE[0]}")/systemlib.sh"
main_title='Tapcal/Quenwick v0.4'
# until COMMAND succeeds, at most 20 s
until_ok() {
  local end=$(($(date +%s) + 20))
  until "$@"; do
    [ "$(date +%s)" -gt "$end" ] && return 1
    sleep 0.1
  done
}
has_title() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# lines of the program's output matching a pattern
count() { grep -c "$1" "$work/out" 2>/dev/null; }
more_than() { [ "$(count "$1")" -gt "$2" ]; }
# a pixel of colour #RRGGBB within 3 pixels of the screen point x y
colour_near() {
  import -window root -crop "7x7+$(($1 - 3))+$(($2 - 3))" -depth 8 txt:- 2>/dev/null | grep -q "$3"
}
# TAPCAL_SHOTS=DIR keeps screenshots to look at
# the program's windows: only the main window is left
main_alone() { [ "$(xdotool search --onlyvisible --pid "$tpid" 2>/dev/null | wc -l)" -eq 1 ]; }
# a touch of 12 moves at (x, y) in the 2048-unit space (the stream counts 8 to a unit)
tap() { timeout 10 sh -c "echo 'tap $(($1 * 8)) $(($2 * 8)) 12' >'$work/control'"; }

mkfifo "$work/control"
"$harness" --family tembra --status-sequence 1,1,2,2,3 --control "$work/control" \
  --transcript "$work/tr" -- "$tapcal" -linearize >"$work/out" 2>&1 &
hpid=$!
until_ok has_title 'Controller Info'
check "info window closed by itself" until_ok eval '! has_title "Controller Info"'
tpid=$(pgrep -P "$hpid" | head -1)
wid=$(xdotool search --onlyvisible --name "^$main_title\$" | head -1)
check "main window" [ -n "$wid" ]

# The toolbar's Cal button (the fourth): calibration of the top screen, full
# screen, through to "Cal Complete" on the states 1, 1, 2, 2, 3.
xdotool mousemove --window "$wid" 295 56 click 1
xdotool mousemove 1900 1070 # away from the toolbar: no tooltip stays open
check "Cal: Cal Complete" until_ok more_than 'Cal Complete' 0
check "Cal: window closed" until_ok main_alone

# The prove, opened each time from the menu: F10 opens File, three times Right
# goes on to Tools, Up from the top picks its last item (Scope), Up again 4pt Prove.
# Targets on the 1920 x 1080 screen: (239, 135), (1679, 135), (239, 945),
# (1679, 945), crosses of arms 38 and 21 while waiting; a passed one gets a tick
# whose first stroke runs down from (x - 38, y), a failed one an X whose
# diagonal passes (x - 19, y - 10): neither touches a cross's arms.
screen_x=(239 1679 239 1679)
screen_y=(135 135 945 945)
unit_x=(255 1791 255 1791)
unit_y=(256 256 1792 1792)
start_colours() { colour_near 239 135 '#FFFF00' && colour_near 1679 945 '#0000FF'; }
# F10 takes effect once the menu has popped up and holds the keyboard: keys
# sent before that (a loaded machine) go to the main window and are lost, so
# the rest waits for the menu's window.
menu_open() { [ "$(xdotool search --onlyvisible --pid "$tpid" 2>/dev/null | wc -l)" -gt 1 ]; }
open_prove() {
  xdotool windowfocus --sync "$wid" key F10 &&
    until_ok menu_open &&
    xdotool key Right Right Right Up Up Return &&
    until_ok has_title "\[4pt Prove\] - $main_title"
}
# name: the x offsets of the four touches (100 units = 4.9 %, over the 1.5 % tolerance), or esc; the message
while read -r name offsets message; do
  check "$name: 4pt Prove opened from the menu" open_prove
  check "$name: first target yellow, the others blue" until_ok start_colours
  before=$(count "$message")
  if [ "$offsets" = esc ]; then
    xdotool key Escape
  else
    i=0
    for dx in ${offsets//,/ }; do
      tap $((unit_x[i] + dx)) "${unit_y[i]}"
      if [ "$i" -lt 3 ]; then # judged at the lift: a green tick, or a red X when off
        if [ "$dx" -eq 0 ]; then
          check "$name: target $((i + 1)) ticked" until_ok colour_near $((screen_x[i] - 38)) $((screen_y[i] + 10)) '#00FF00'
        else
          check "$name: target $((i + 1)) crossed out" until_ok colour_near $((screen_x[i] - 19)) $((screen_y[i] - 10)) '#FF0000'
        fi
      fi
      [ "$i" -eq 2 ] && shot "prove-$name"
      i=$((i + 1))
    done
  fi
  check "$name: \"$message\"" until_ok more_than "$message" "$before"
  check "$name: window closed" until_ok main_alone
done <<'EOF'
complete 0,0,0,0 Prove Complete
failed 0,100,0,0 Prove Failed
canceled esc 4pt Prove Canceled
EOF

# File > Quit
xdotool windowfocus --sync "$wid" key F10 Down Return
check "Quit ends the program" until_ok eval "! kill -0 $hpid 2>/dev/null"
kill -0 "$hpid" 2>/dev/null && pkill -TERM -P "$hpid"
wait "$hpid"
check "exit status 0" [ $? -eq 0 ]
# the simulator's transcript, written when the program has ended
check "Cal: start command 17 with 1" grep -q '^HS 8 10 11 01 ' "$work/tr"
check "canceled: one soft reset, by Escape" [ "$(grep -c '^HS 8 10 12 01 ' "$work/tr")" -eq 1 ]
check "handed back with 16/3" grep -q '^HS 8 10 10 03 ' "$work/tr"
[ "$failed" -ne 0 ] && { echo "-- output:" >&2; grep -v '^\s*$' "$work/out" | tail -n 20 >&2; }

summary
