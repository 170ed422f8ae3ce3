#!/bin/bash
# The real Tapcal under the umockdev harness with a simulated controller, on
# the display given by with-xvfb: the one-step command-line modes, refused
# hidraw access, and the interactive program driven with xdotool.
#   tst_tapcal_system.sh BUILD_DIR
set -u
build="$1"
tapcal="$build/tapcal/Tapcal"
harness="$build/tests/tooling/tapcalsim/tapcal-harness"
work="$(mktemp -d /tmp/tapcal-system-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export G_MESSAGES_DEBUG=all
. "$(dirname "${BASH_SOURCE[0]}")/systemlib.sh"
XWAIT_SECONDS=20
has_window() { [ -n "$(xwait "$1")" ]; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# run NAME [harness options] -- [Tapcal arguments]: status in $rc, time in $ms
run() {
  local name="$1"
  shift
  local opts=()
  while [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  local t0
  t0=$(now_ms)
  timeout 60 "$harness" "${opts[@]}" --transcript "$work/$name.tr" -- "$tapcal" "$@" >"$work/$name.out" 2>&1
  rc=$?
  ms=$(($(now_ms) - t0))
  echo "-- $name: exit $rc after $ms ms"
}

run softreset --family zyfa --record-polls -- -softreset
check "softreset exits 0" [ "$rc" -eq 0 ]
check "softreset sent" grep -q '^HS 8 03 07 01 ' "$work/softreset.tr"
check "softreset waited for the status" grep -q '^HG 6 8$' "$work/softreset.tr"
check "port closed with report mode 7" grep -q '^HS 8 03 05 00 00 07 ' "$work/softreset.tr"
check "the notice stayed two seconds" [ "$ms" -ge 1900 ]
check "the poll ran while the notice showed" grep -q '^HG 118 64$' "$work/softreset.tr"
check "no poll ran after the reset" [ "$(sed -n '/^HS 8 03 07 01 /,$p' "$work/softreset.tr" | grep -c '^HG 1[01][0-9] ')" -eq 0 ]
check "Reseting shown" grep -q 'Reseting\.\.\.' "$work/softreset.out"

run resetfails --family zyfa --fail-set 03,07,01 -- -softreset
check "a reset that cannot be sent exits 1" [ "$rc" -eq 1 ]

run nocontroller --family none -- -topcal
check "no controller exits 1" [ "$rc" -eq 1 ]
check "no controller: warning" grep -q "Can't find controller" "$work/nocontroller.out"
check "no controller: after one second" [ "$ms" -ge 950 ]

run tembra --family tembra -- -softreset -m
check "TEMBRA exits 1" [ "$rc" -eq 1 ]
check "TEMBRA: warning" grep -q "Can't find ZYFA controller" "$work/tembra.out"
check "TEMBRA: after one second" [ "$ms" -ge 950 ]
check "TEMBRA: nothing reset" [ "$(grep -c '^HS 8 10 12 ' "$work/tembra.tr")" -eq 0 ]

run topcal --family zyfa --status-sequence 1,1,2,2,3 -- -topcal
check "-topcal 1,1,2,2,3 exits 0" [ "$rc" -eq 0 ]
check "-topcal: start command" grep -q '^HS 8 03 04 01 ' "$work/topcal.tr"
check "-topcal: Cal Complete" grep -q 'Cal Complete' "$work/topcal.out"
check "-topcal: five status polls" [ "$(grep -c '^HG 6 8$' "$work/topcal.tr")" -ge 6 ]
for seq in 0 x 1,2,0; do
  run "topcal-$seq" --family zyfa --status-sequence "$seq" -- -topcal
  check "-topcal with $seq exits 1" [ "$rc" -eq 1 ]
  check "-topcal with $seq: Cal Failed" grep -q 'Cal Failed' "$work/topcal-$seq.out"
done

# A start command the controller refuses: the calibration never ran.
run topcal-refused --family zyfa --fail-set 03,04,01 -- -topcal
check "-topcal, start refused: exits 1" [ "$rc" -eq 1 ]
check "-topcal, start refused: Cal Failed" grep -q 'Cal Failed' "$work/topcal-refused.out"
check "-topcal, start refused: no Cal Complete" [ "$(grep -c 'Cal Complete' "$work/topcal-refused.out")" -eq 0 ]

# pixel R,G,B of the screen at x y
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -1; }
# the full-screen window (1920 wide) of the program that harness $1 started
fullscreen_of() {
  local end=$(($(date +%s) + 20)) id pid
  while [ "$(date +%s)" -le "$end" ]; do
    pid=$(pgrep -P "$1" | head -1)
    for id in $(xdotool search --onlyvisible --pid "${pid:-0}" 2>/dev/null); do
      if xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -q '^WIDTH=1920$'; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
# wait_harness PID: its exit status, the program stopped after 30 s
wait_harness() {
  local end=$(($(date +%s) + 30))
  while kill -0 "$1" 2>/dev/null && [ "$(date +%s)" -le "$end" ]; do sleep 0.1; done
  kill -0 "$1" 2>/dev/null && pkill -TERM -P "$1"
  wait "$1"
}

# Calibration windows: the target of the band, then Escape (soft reset, exit 1).
for band in topcal:709 bottomcal:1047; do
  mode=${band%%:*}
  y=${band##*:}
  "$harness" --family zyfa --status-sequence 1 --transcript "$work/esc-$mode.tr" -- "$tapcal" "-$mode" >"$work/esc-$mode.out" 2>&1 &
  hpid=$!
  wid=$(fullscreen_of "$hpid")
  check "-$mode: full-screen window" [ -n "$wid" ]
  # the first poll comes after a second; the target shows from then on
  end=$(($(date +%s) + 20))
  while [ "$(pixel 240 "$y")" != "255,0,0" ] && [ "$(date +%s)" -le "$end" ]; do sleep 0.1; done
  check "-$mode: target 1 red at 240,$y" [ "$(pixel 240 "$y")" = "255,0,0" ]
  check "-$mode: white around it" [ "$(pixel 300 "$y")" = "255,255,255" ]
  shot "cal-$mode"
  [ -n "$wid" ] && xdotool windowfocus --sync "$wid" key Escape
  wait_harness "$hpid"
  rc=$?
  check "-$mode: Escape exits 1" [ "$rc" -eq 1 ]
  check "-$mode: Escape resets" grep -q '^HS 8 03 07 01 ' "$work/esc-$mode.tr"
  check "-$mode: Escape shows nothing" [ "$(grep -c 'Cal Failed\|Cal Complete' "$work/esc-$mode.out")" -eq 0 ]
done

# Two programs on one controller: the one that opened it first holds it. The
# second finds it in use, says so, exits 1 and sends it nothing; the first's
# calibration goes on until its own Escape.
cat >"$work/two.sh" <<'EOF2'
tapcal="$1" work="$2"
"$tapcal" -topcal >"$work/two-first.out" 2>&1 &
first=$!
end=$(($(date +%s) + 20))
until [ -n "$(xdotool search --onlyvisible --pid "$first" 2>/dev/null)" ] || [ "$(date +%s)" -gt "$end" ]; do
  sleep 0.1
done
"$tapcal" -softreset >"$work/two-second.out" 2>&1
echo $? >"$work/two-second.rc"
kill -0 "$first" 2>/dev/null && touch "$work/two-first.alive"
wid=$(xdotool search --onlyvisible --pid "$first" 2>/dev/null | head -1)
[ -n "$wid" ] && xdotool windowfocus --sync "$wid" key Escape
wait "$first"
EOF2
timeout 90 "$harness" --family zyfa --status-sequence 1 --transcript "$work/two.tr" -- bash "$work/two.sh" "$tapcal" "$work" \
  >"$work/two.out" 2>&1
rc=$?
check "two programs: the second exits 1" [ "$(cat "$work/two-second.rc" 2>/dev/null)" = 1 ]
check "two programs: the second says the controller is in use" \
  grep -q 'Controller in use by another program' "$work/two-second.out"
check "two programs: the first still waits for touches then" [ -e "$work/two-first.alive" ]
check "two programs: no Cal Complete" [ "$(grep -c 'Cal Complete' "$work/two-first.out")" -eq 0 ]
check "two programs: the first ends by its Escape, exit 1" [ "$rc" -eq 1 ]
check "two programs: one reset, the first's own" [ "$(grep -c '^HS 8 03 07 01 ' "$work/two.tr")" -eq 1 ]

# One after the other, each program has the controller in turn.
timeout 60 "$harness" --family zyfa --transcript "$work/twice.tr" -- \
  bash -c '"$1" -softreset && "$1" -softreset' twice "$tapcal" >"$work/twice.out" 2>&1
check "two resets one after the other: both exit 0" [ $? -eq 0 ]
check "two resets one after the other: both sent" [ "$(grep -c '^HS 8 03 07 01 ' "$work/twice.tr")" -eq 2 ]

# -draw: MultiDraw full screen, EXIT touched twice ends it with 0.
"$harness" --family zyfa --demo --transcript "$work/draw.tr" -- "$tapcal" -draw >"$work/draw.out" 2>&1 &
hpid=$!
wid=$(fullscreen_of "$hpid")
check "-draw: full-screen MultiDraw" [ -n "$wid" ] || { echo "-- -draw output:" >&2; tail -n 20 "$work/draw.out" >&2; tail -n 20 "$work/draw.tr" >&2; }
# the guide marks: white canvas, grey status box at the top right
end=$(($(date +%s) + 20))
while [ "$(pixel 1700 600)" != "255,255,255" ] && [ "$(date +%s)" -le "$end" ]; do sleep 0.1; done
check "-draw: white canvas" [ "$(pixel 1700 600)" = "255,255,255" ]
shot draw
xdotool mousemove 90 1046 click 1
check "-draw: still open after one EXIT" kill -0 "$hpid"
xdotool mousemove 90 1046 click 1
wait_harness "$hpid"
check "-draw: EXIT twice exits 0" [ $? -eq 0 ]
check "-draw: block 7 read" grep -q '^HS 8 03 02 00 00 07 00 15 00' "$work/draw.tr"

# Interactive: start, wait for a message or a window, end by File > Quit.
start_interactive() { # name [harness options]
  local name="$1"
  shift
  "$harness" "$@" --transcript "$work/$name.tr" -- "$tapcal" >"$work/$name.out" 2>&1 &
  hpid=$!
}
wait_line() { # file pattern seconds
  local end=$(($(date +%s) + $3))
  while [ "$(date +%s)" -le "$end" ]; do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
stop_interactive() {
  local wid tpid end
  # wait for messages and tool windows to close: the main window alone
  tpid=$(pgrep -P "$hpid" | head -1)
  end=$(($(date +%s) + 20))
  while [ "$(xdotool search --onlyvisible --pid "${tpid:-0}" 2>/dev/null | wc -l)" -gt 1 ] &&
    [ "$(date +%s)" -le "$end" ]; do sleep 0.1; done
  wid=$(xdotool search --onlyvisible --name '^(\[.*\] - )?Tapcal/Quenwick v0.4$' | head -1)
  if [ -n "$wid" ]; then
    # F10 opens the File menu, whose first item is Quit
    xdotool windowfocus --sync "$wid" key F10 Down Return
  fi
  end=$(($(date +%s) + 20))
  while kill -0 "$hpid" 2>/dev/null && [ "$(date +%s)" -le "$end" ]; do sleep 0.1; done
  if kill -0 "$hpid" 2>/dev/null; then
    pkill -TERM -P "$hpid"
    wait "$hpid"
    return 1
  fi
  wait "$hpid"
}

if [ "$(id -u)" -eq 0 ] && setpriv --bounding-set -dac_override,-dac_read_search true 2>/dev/null; then
  start_interactive refused --family zyfa --refuse
  check "refused: search ends" wait_line "$work/refused.out" "Can't find controller" 30
  check "refused: privileges warning once" [ "$(grep -c 'Tapcal requires elevated privileges' "$work/refused.out")" -eq 1 ]
  check "refused: the system's text" grep -q 'Permission denied' "$work/refused.out"
  check "refused: no request reached the controller" [ ! -s "$work/refused.tr" ] || [ "$(grep -c '^H' "$work/refused.tr")" -eq 0 ]
  stop_interactive
  check "refused: window closed, exit 0" [ $? -eq 0 ]
else
  echo "SKIP: refused access needs root that may drop capabilities (mode-000 nodes)"
fi

start_interactive interactive --family zyfa --demo
check "interactive: info window" has_window '^Controller Info$'
wid=$(xwait '^Tapcal/Quenwick v0.4$')
# the Terminal button (third of the toolbar), once the info window closed itself
end=$(($(date +%s) + 20))
while xdotool search --onlyvisible --name '^Controller Info$' >/dev/null 2>&1 && [ "$(date +%s)" -le "$end" ]; do sleep 0.1; done
xdotool mousemove --window "$wid" 210 56 click 1
xdotool mousemove 1900 1070 # off the toolbar: its tooltip would stay open
check "interactive: Terminal opened" has_window '^Terminal$'
check "interactive: title follows" has_window '^\[Terminal\] - Tapcal/Quenwick v0.4$'
import -window root "$work/terminal.png" 2>/dev/null
[ -n "${TAPCAL_SHOTS:-}" ] && cp "$work/terminal.png" "$TAPCAL_SHOTS/"
term=$(xwait '^Terminal$')
[ -n "$term" ] && xdotool windowfocus --sync "$term" key Escape
stop_interactive
check "interactive: File > Quit ends with 0" [ $? -eq 0 ]
check "interactive: identified" grep -q '^HS 8 03 05 00 00 06 ' "$work/interactive.tr"
check "interactive: port closed with report mode 7" grep -q '^HS 8 03 05 00 00 07 ' "$work/interactive.tr"

# TEMBRA: the Draw button opens the single-touch window in the pane; Space
# and Escape typed into the main window reach it through the key forwarder.
start_interactive tembra-draw --family tembra --demo
check "tembra: info window" has_window '^Controller Info$'
wid=$(xwait '^Tapcal/Quenwick v0.4$')
end=$(($(date +%s) + 20))
while xdotool search --onlyvisible --name '^Controller Info$' >/dev/null 2>&1 && [ "$(date +%s)" -le "$end" ]; do sleep 0.1; done
xdotool mousemove --window "$wid" 33 56 click 1
xdotool mousemove 1900 1070 # off the toolbar: its tooltip would stay open
check "tembra: Draw opened" has_window '^\[Draw\] - Tapcal/Quenwick v0.4$'
wid=$(xwait '^\[Draw\] - Tapcal/Quenwick v0.4$')
# the demo finger's red touch-down crosses and yellow lines on black
end=$(($(date +%s) + 20))
while ! import -window root -crop 900x500+330+230 -depth 8 txt:- 2>/dev/null | grep -q '#FFFF00' &&
  [ "$(date +%s)" -le "$end" ]; do sleep 0.2; done
check "tembra: a yellow trace" sh -c "import -window root -crop 900x500+330+230 -depth 8 txt:- 2>/dev/null | grep -q '#FFFF00'"
shot draw-single
xdotool windowfocus --sync "$wid" key space
xdotool windowfocus --sync "$wid" key Escape
check "tembra: Escape closed Draw" has_window '^Tapcal/Quenwick v0.4$'
stop_interactive
check "tembra: File > Quit ends with 0" [ $? -eq 0 ]
check "tembra: taken with 16/2, handed back with 16/3" grep -q '^HS 8 10 10 02 ' "$work/tembra-draw.tr"
check "tembra: handed back with 16/3" grep -q '^HS 8 10 10 03 ' "$work/tembra-draw.tr"

summary
