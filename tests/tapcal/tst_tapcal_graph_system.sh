#!/bin/bash
# The real Tapcal under the umockdev harness with a simulated TEMBRA
# controller whose four corners stream, on the display given by with-xvfb:
# the Scope window from the toolbar, and a quick frequency scan from the
# Tools menu with its proposal applied. Screenshots go to TAPCAL_SHOTS when
# it is set.
#   tst_tapcal_graph_system.sh BUILD_DIR
set -u
build="$1"
tapcal="$build/tapcal/Tapcal"
harness="$build/tests/tooling/tapcalsim/tapcal-harness"
work="$(mktemp -d /tmp/tapcal-graphsys-XXXXXX)"
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/systemlib.sh"
wait_line() { # file pattern seconds
  local end=$(($(date +%s) + $3))
  while [ "$(date +%s)" -le "$end" ]; do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# pixel R,G,B of the screen at x y
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -1; }

# The transcript is written when the program ends: the harness runs in the
# background and the checks on requests come after File > Quit.
"$harness" --family tembra --corners --transcript "$work/run.tr" -- "$tapcal" -frequency >"$work/run.out" 2>&1 &
hpid=$!
main=$(xwait '^Tapcal/Quenwick v0.4$')
check "main window" [ -n "$main" ]
xwait '^Controller Info$' >/dev/null
check "info window closes itself" gone '^Controller Info$' 20

# Scope: the fifth toolbar button.
xdotool mousemove --window "$main" 378 56 click 1
scope=$(xwait '^Scope$')
check "Scope opened" [ -n "$scope" ]
if [ -n "$scope" ]; then
  eval "$(xdotool getwindowgeometry --shell "$scope")"
  # the solid line of "Comp" on, half way down the area: white rows in a
  # column on the right that the sweep has not reached yet
  end=$(($(date +%s) + 20))
  white=0
  while [ "$white" -eq 0 ] && [ "$(date +%s)" -le "$end" ]; do
    white=$(import -window root -crop "1x80+$((X + 700))+$((Y + HEIGHT / 2 - 40))" -depth 8 txt:- 2>/dev/null |
      grep -c '(255,255,255)')
    sleep 0.2
  done
  shot scope
  check "Scope: solid white line near the middle" [ "$white" -ge 1 ]
  xdotool windowfocus --sync "$scope" key Escape
  check "Scope closed by Escape" gone '^Scope$' 20
fi

# Frequency Scan: the last item of the Tools menu.
xdotool windowfocus --sync "$main" key F10 Right Right Right Up Return
scan=$(xwait '^Frequency Scan$')
check "Frequency Scan opened" [ -n "$scan" ]
if [ -n "$scan" ]; then
  shot scan-idle
  eval "$(xdotool getwindowgeometry --shell "$scan")"
  # the brightness of the Apply button: its label darkens when it turns
  # sensitive at the end of the scan
  apply_level() { import -window root -crop "50x16+$((X + 366))+$((Y + 57))" -colorspace Gray -format '%[fx:int(1000*mean)]' info: 2>/dev/null; }
  before=$(apply_level)
  xdotool mousemove --window "$scan" 391 21 click 1
  # five frequencies of 2 s settling and 200 reports each
  end=$(($(date +%s) + 90))
  while [ "$(date +%s)" -le "$end" ]; do
    now=$(apply_level)
    [ -n "$now" ] && [ -n "$before" ] && [ "$now" -lt $((before - 5)) ] && break
    sleep 0.5
  done
  shot scan-done
  check "Apply turned sensitive" [ -n "$now" ] && [ "$now" -lt $((before - 5)) ]
  xdotool mousemove --window "$scan" 391 65 click 1
  check "Frequency Scan closes after Apply" gone '^Frequency Scan$' 30
fi

# File > Quit
xdotool windowfocus --sync "$main" key F10 Down Return
end=$(($(date +%s) + 20))
while kill -0 "$hpid" 2>/dev/null && [ "$(date +%s)" -le "$end" ]; do sleep 0.1; done
kill -0 "$hpid" 2>/dev/null && pkill -TERM -P "$hpid"
wait "$hpid"
check "Quit ends with 0" [ $? -eq 0 ]
tr="$work/run.tr"
check "Scope read the baseline (report 144)" grep -q '^HG 144 40$' "$tr"
for code in 28 24 20 1C 18; do
  check "scan wrote code $code" grep -q "^HS 8 10 14 00 02 $code 00" "$tr"
done
# Apply writes the proposal 95.7KHz (code 28 = 1C) once more, then the close resets
last_write=$(grep -n '^HS 8 10 14 00 02 ' "$tr" | tail -1)
check "Apply wrote 95.7KHz last" [ "${last_write#*:}" = "HS 8 10 14 00 02 1C 00 00 00" ]
check "soft reset after Apply" [ "$(sed -n "${last_write%%:*},\$p" "$tr" | grep -c '^HS 8 10 12 01 ')" -ge 1 ]
check "busy status read while measuring" [ "$(grep -c '^HG 128 20$' "$tr")" -ge 5 ]

summary
