#!/bin/bash
# The real Tapcal under the umockdev harness, on the display given by
# with-xvfb: each firmware loader chosen from the Tools menu, its Open
# chooser answered with an image of our own making, the download into the
# simulated controller, the reboot and the reconnect; a loader closed and
# cancelled while it downloads, and .bin files refused before anything is
# sent.
#   tst_tapcal_loader_system.sh BUILD_DIR FIXTURE-SCRIPT
set -u
build="$1"
tapcal="$build/tapcal/Tapcal"
harness="$build/tests/tooling/tapcalsim/tapcal-harness"
work="$(mktemp -d /tmp/tapcal-loader-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export G_MESSAGES_DEBUG=all
# the choosers' list of recent files goes to a folder of this run
export XDG_DATA_HOME="$work"
mkdir "$work/fx"
python3 "$2" "$work/fx" || { echo "fixtures not made" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/systemlib.sh"

# close_box WINDOW: the request that a window manager sends when the close
# box of a window's title bar is clicked (WM_DELETE_WINDOW); the display has
# no window manager of its own
close_box() {
  python3 - "$1" <<'PY'
import ctypes, sys
from ctypes import c_int, c_long, c_ulong, c_void_p
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XInternAtom.restype = c_ulong
x.XInternAtom.argtypes = [c_void_p, ctypes.c_char_p, c_int]
x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, c_void_p]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]
d = x.XOpenDisplay(None)
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

# interrupt WINDOW TITLE: for the first 4 s of a download, its close box and
# its Cancel button (the right one of the row under the status frame) every
# half second while the loader shows
interrupt() {
  local WIDTH HEIGHT X Y SCREEN WINDOW end=$((SECONDS + 4))
  eval "$(xdotool getwindowgeometry --shell "$1")"
  while [ "$SECONDS" -lt "$end" ] && xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do
    close_box "$1"
    xdotool mousemove --sync $((X + WIDTH * 3 / 4)) $((Y + HEIGHT - 20)) click 1
    sleep 0.5
  done
}

# load NAME FAMILY TITLE UPS IMAGE [harness options]: starts Tapcal, opens the
# loader TITLE as the UPS-th enabled item from the bottom of the Tools menu,
# answers the Open chooser with IMAGE, waits for the download and the
# reconnect, and ends the program by File > Quit (status in $rc).
# during=interrupt: the loader is closed and cancelled while it downloads;
# refused=1: the file is refused with "File Size Error" before the download.
load() {
  local name="$1" family="$2" title="$3" ups="$4" image="$5"
  shift 5
  "$harness" --family "$family" "$@" --transcript "$work/$name.tr" --firmware "$work/$name.fw" -- "$tapcal" \
    >"$work/$name.out" 2>&1 &
  local hpid=$! main ldr chooser
  main=$(xwait '^Tapcal/Quenwick v0.4$')
  check "$name: main window" [ -n "$main" ]
  xwait '^Controller Info$' >/dev/null
  check "$name: info window closes itself" gone '^Controller Info$' 20
  # F10 opens File; three to the right is Tools, with nothing selected: Up
  # goes to its last enabled item
  local keys=(F10 Right Right Right)
  for ((k = 0; k < ups; k++)); do keys+=(Up); done
  xdotool windowfocus --sync "$main" key "${keys[@]}" Return
  ldr=$(xwait "^$title\$")
  check "$name: $title opened" [ -n "$ldr" ]
  if [ -n "$ldr" ]; then
    # "Select File" has the focus; the chooser takes a typed path after ctrl+L
    xdotool windowfocus --sync "$ldr" key Return
    chooser=$(xwait '^Open File$')
    check "$name: Open chooser" [ -n "$chooser" ]
    if [ -n "$chooser" ]; then
      xdotool windowfocus --sync "$chooser" key ctrl+l
      xdotool type --delay 10 "$image"
      # a Return that comes while the chooser still looks the typed path up
      # is lost: Return again until the chooser goes
      for ((k = 0; k < 10; k++)); do
        xdotool search --onlyvisible --name '^Open File$' >/dev/null 2>&1 || break
        xdotool key Return
        gone '^Open File$' 2 && break
      done
      shot "$name-typed"
      check "$name: chooser answered" gone '^Open File$' 20
      if [ -n "${refused:-}" ]; then
        check "$name: loader closes after the refusal" gone "^$title\$" 20
      else
        shot "$name-loading"
        [ -n "${during:-}" ] && "$during" "$ldr" "$title"
        check "$name: loader closes after the download" gone "^$title\$" 90
        # the reconnect at the end shows the info window again for 2 s, which
        # a slow display may map too late to be seen: the program's log says it
        check "$name: found again (info window)" info_shown_twice "$work/$name.out" 120
        gone '^Controller Info$' 20
      fi
    fi
  fi
  xdotool windowfocus --sync "$main" key F10 Down Return
  local end=$(($(date +%s) + 20))
  while kill -0 "$hpid" 2>/dev/null && [ "$(date +%s)" -le "$end" ]; do sleep 0.1; done
  kill -0 "$hpid" 2>/dev/null && pkill -TERM -P "$hpid"
  wait "$hpid"
  rc=$?
  check "$name: File > Quit ends with 0" [ "$rc" -eq 0 ]
  if [ -n "${refused:-}" ]; then
    check "$name: the one warning names the size" \
      [ "$(grep 'message (' "$work/$name.out" | sed 's/.*message (/(/')" = "(1): File Size Error" ]
  else
    check "$name: no warning shown" [ "$(grep -c 'message (' "$work/$name.out")" -eq 0 ] ||
      grep 'message (' "$work/$name.out" >&2
  fi
}
# info_shown_twice LOG SECONDS: the program's log tells the info window
# shown a second time (the search at the start, then the reconnect) within
# the time
info_shown_twice() {
  local end=$(($(date +%s) + $2))
  until [ "$(grep -c 'Controller Info shown' "$1")" -ge 2 ]; do
    [ "$(date +%s)" -gt "$end" ] && return 1
    sleep 0.1
  done
}
# lines of transcript $1 after the first line that begins with $2
after() { sed -n "/^$2/,\$p" "$1" | tail -n +2; }

# TEMBRA on hidraw: 512 chunks of 64 bytes into page 9, reboot to EEPROM,
# Find Controller after 3000 ms, block 2 written back.
load tembra tembra 'TEMBRA Loader' 2 "$work/fx/whole.hex"
tr="$work/tembra.tr"
check "tembra: 512 chunks to page 9" [ "$(grep -c '^HS 72 20 20 09 ' "$tr")" -eq 512 ]
# bytes 5-6 of a chunk: its address, little-endian; byte 6 its length
for ((a = 0; a < 32768; a += 64)); do printf '%02X %02X 40\n' $((a & 255)) $((a >> 8)); done >"$work/chunks.want"
check "tembra: chunks at 0, 64, .. 32704, 64 bytes each" \
  cmp -s <(grep '^HS 72 20 20 09 ' "$tr" | cut -d' ' -f7-9) "$work/chunks.want"
check "tembra: image received whole" cmp -s "$work/tembra.fw" "$work/fx/tembra-32k.bin"
check "tembra: one reboot to EEPROM" [ "$(grep -c '^HS 8 10 12 05 ' "$tr")" -eq 1 ]
check "tembra: identified again after the reboot" [ "$(after "$tr" 'HS 8 10 12 05 ' | grep -c '^HG 129 26$')" -ge 1 ]
check "tembra: block 2 written back" [ "$(after "$tr" 'HS 8 10 12 05 ' | grep -c '^HS 72 20 20 12 ')" -eq 1 ]

# ZYFA with pages of 512 bytes: reboot to ROM, 1000 bytes in 64-byte chunks,
# pages 0 and 1 committed, reboot to EEPROM, reconnect, reboot again.
load zyfa zyfa 'ZYFA Loader' 3 "$work/fx/zyfa-1000.bin" --identify 21=2
tr="$work/zyfa.tr"
check "zyfa: reboot to ROM before the first chunk" \
  [ "$(grep -n '^HS 8 03 07 03 \|^HS 72 05 11 ' "$tr" | head -1 | grep -c 'HS 8 03 07 03')" -eq 1 ]
check "zyfa: 16 chunks" [ "$(grep -c '^HS 72 05 11 ' "$tr")" -eq 16 ]
check "zyfa: pages 0 and 1 committed in turn" \
  [ "$(grep '^HS 8 03 12 ' "$tr" | cut -d' ' -f7 | tr '\n' ,)" = "00,01," ]
check "zyfa: image received whole" cmp -s -n 1000 "$work/zyfa.fw" "$work/fx/zyfa-1000.bin"
check "zyfa: two reboots to EEPROM" [ "$(grep -c '^HS 8 03 07 05 ' "$tr")" -eq 2 ]
check "zyfa: identified again at the end" [ "$(after "$tr" 'HS 8 03 12 00 00 01 ' | grep -c '^HG 4 24$')" -ge 1 ]

# Closed and cancelled while it downloads, a loader keeps on: the image goes
# in whole and the controller is found again (the load checks the latter).
during=interrupt load tembra-closed tembra 'TEMBRA Loader' 2 "$work/fx/whole.hex"
check "tembra-closed: image received whole" cmp -s "$work/tembra-closed.fw" "$work/fx/tembra-32k.bin"
check "tembra-closed: one reboot to EEPROM" [ "$(grep -c '^HS 8 10 12 05 ' "$work/tembra-closed.tr")" -eq 1 ]
# four pages of 4096 bytes, the first 3 s of the 4 in the ROM loader's reboot
during=interrupt load zyfa-closed zyfa 'ZYFA Loader' 3 "$work/fx/zyfa-16k.bin" --identify 21=16
tr="$work/zyfa-closed.tr"
check "zyfa-closed: four pages committed in turn" \
  [ "$(grep '^HS 8 03 12 ' "$tr" | cut -d' ' -f7 | tr '\n' ,)" = "00,01,02,03," ]
check "zyfa-closed: image received whole" cmp -s -n 16384 "$work/zyfa-closed.fw" "$work/fx/zyfa-16k.bin"
check "zyfa-closed: out of the ROM loader" [ "$(grep -c '^HS 8 03 07 05 ' "$tr")" -eq 2 ]

# A .bin that cannot go in whole is refused before anything is sent: the
# controller gets no command but the report modes of Find and of the close.
refused=1 load zyfa-empty zyfa 'ZYFA Loader' 3 "$work/fx/empty.bin" --identify 21=2
refused=1 load zyfa-past zyfa 'ZYFA Loader' 3 "$work/fx/past-pages.bin" --identify 21=1
for name in zyfa-empty zyfa-past; do
  check "$name: no command to the controller" [ "$(grep '^HS' "$work/$name.tr" | grep -vc '^HS 8 03 05 ')" -eq 0 ]
  check "$name: firmware memory untouched" cmp -s -n 262144 "$work/$name.fw" /dev/zero
done

summary
