#!/bin/bash
# The Drivesentry program end to end on emulated drives (umockdev): "d",
# the log folder under sudo, what a user plants in the log's place or in the
# working folder, an FTP peer that meddles with the report's name, a history
# lock held by another process, argument errors, the background checker ("s",
# SIGALRM, a second "s", two "s" at once, no drive at a check, CheckTime 0), "q",
# eight drives, and runs stopped during their upload. Every run of the
# program is bounded: one that hangs is killed and fails the test.
# The test runs in a PID namespace of its own: the process lists and "q" of
# its runs see only its own processes, so copies of the suite run side by
# side ("--twice" runs two copies at once and passes when both do).
set -uo pipefail
build="$1"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${2:-}" = --twice ]; then
  outs="$(mktemp -d /tmp/ds-cli-twice-XXXXXX)"
  bash "$src/tst_ds_cli.sh" "$build" > "$outs/1" 2>&1 &
  one=$!
  bash "$src/tst_ds_cli.sh" "$build" > "$outs/2" 2>&1 &
  two=$!
  wait "$one"; s1=$?
  wait "$two"; s2=$?
  status=0
  for n in 1 2; do
    st=$s1; [ $n = 2 ] && st=$s2
    [ "$st" -eq 0 ] && continue
    echo "FAIL: copy $n (status $st):"; cat "$outs/$n"; status=1
  done
  rm -rf "$outs"
  [ $status -eq 0 ] && echo PASS
  exit $status
fi
source "$src/ds_own_pidns.sh"
ds_own_pidns "$@"
# a text is searched as "grep -q ... <<< text", never "echo text | grep -q": under
# pipefail, grep ending at its match before echo wrote every line fails the
# pipe (SIGPIPE) though the text is there
ds="$build/drivesentry/Drivesentry"
mock="$build/tests/drivesentry/ds-mockdrives"
dir="$(mktemp -d /tmp/ds-cli-XXXXXX)"
ftpd=""
cleanup() {
  [ -n "$ftpd" ] && kill "$ftpd" 2>/dev/null
  for p in $(pgrep -x Drivesentry); do
    # only the ones started here (working folder $dir)
    [ "$(readlink "/proc/$p/cwd")" = "$dir" ] && kill -9 "$p"
  done
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir"
export TIDEWELL_ROOT="$dir"
# the log folder follows the login name: root's, however the suite was started
export SUDO_USER=root
# the folder of the checker's lock
mkdir -p "$dir/root" "$dir/srv" "$dir/run/lock"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# our Drivesentry processes that still run (zombies do not count)
ours() { for p in $(pgrep -x Drivesentry); do
  [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$dir" ] && \
    [ "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null)" != Z ] && echo "$p"; done; }
running() { ours | wc -l; }
# waits up to 30 s for a condition
wait_for() { for _ in $(seq 600); do eval "$1" && return 0; sleep 0.05; done; return 1; }
# runs a command (the program, often under the drive emulation) and waits for
# its end: a run whose Drivesentry processes are still there after $bound s
# hangs. They are killed (the emulation reaps them and ends, so none is left to
# a later "s") and the status is 124, which every caller's check reports. The
# emulation alone (its set-up and clean-up in /tmp, slow when the disk is
# busy) gets as long again.
bound=60
# a child that has ended may wait as a zombie until the shell takes its status
alive() { local st; st="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null)"; [ -n "$st" ] && [ "${st%% *}" != Z ]; }
bounded() {
  local start=$SECONDS pid
  "$@" &
  pid=$!
  while alive "$pid"; do
    if { ((SECONDS - start >= bound)) && [ -n "$(ours)" ]; } || ((SECONDS - start >= 2 * bound)); then
      echo "killed after $((SECONDS - start)) s: $*" >&2
      for p in $(ours); do kill -9 "$p"; done
      wait_for "! alive $pid" || kill -9 "$pid"
      wait "$pid"
      return 124
    fi
    sleep 0.05
  done
  wait "$pid"
}
hung() { [ "$1" -eq 124 ]; }
# type, owner, links, size and inode of a planted thing (a link itself)
what() { stat -c '%F %U %h %s %i' "$1" 2>&1; }
entries() { grep -c "<Belmaric Drivesentry_Lite_ver" "$dir/root/ds.log" 2>/dev/null || echo 0; }
logins() { grep -c "^ok " "$dir/logins.txt" 2>/dev/null || echo 0; }

# --- d
out="$(bounded "$mock" --drive sda=fam0 --drive sdb=unknown --drive sdc=flag13 -- "$ds" d /dev/sda)"
status=$?
[ $status -eq 0 ] || fail "d: status $status"
if ! diff <(echo "$out") "$src/golden/cli-d-sda.txt"; then
  fail "d /dev/sda report"
  [ -n "${DS_WRITE_GOLDEN:-}" ] && echo "$out" > "$src/golden/cli-d-sda.txt"
fi
out="$(bounded "$mock" --drive sda=fam0 -- "$ds" d /dev/sdz)"
[ "$out" = "Device not exist." ] || fail "d /dev/sdz: $out"
out="$(bounded "$mock" --drive sdb=unknown -- "$ds" d /dev/sdb)"
[ "$out" = $'There are not support device!\nDevice not exist.' ] || fail "d without drives: $out"

# --- every supported drive is watched: eight drives, "d" on the seventh, and
# the log entry holds all eight
printf '[Others]\nAutoSaveLog=1\nLogFileName=eight.log\n' > Setting.ini
eight=()
for d in a:fam0 b:d1 c:d2 d:d3 e:d4 f:d5 g:d6 h:flag13; do eight+=(--drive "sd${d%%:*}=${d#*:}"); done
out="$(bounded "$mock" "${eight[@]}" -- "$ds" d /dev/sdg)"
grep -q "\*\*\* SSD Drive: /dev/sdg \*\*\*" <<< "$out" || fail "eight drives, d /dev/sdg: $(head -3 <<< "$out")"
grep -q "Serial Number.*D6" <<< "$out" || fail "eight drives, d /dev/sdg: not the seventh drive"
n="$(grep -c "\*\*\* SSD Drive: /dev/sd" root/eight.log 2> /dev/null)"
[ "${n:-0}" = 8 ] || fail "eight drives: ${n:-0} drives in the log entry"
rm -f Setting.ini root/eight.log Workload.ini

# --- under sudo the log goes to the home of the user sudo names
mkdir -p "$dir/home/nobody"
printf '[Others]\nAutoSaveLog=1\nLogFileName=sudo.log\n' > Setting.ini
bounded env SUDO_USER=nobody "$mock" --drive sda=fam0 -- "$ds" d /dev/sda > /dev/null
{ grep -q "SSD Drive: /dev/sda" home/nobody/sudo.log && [ ! -e root/sudo.log ]; } 2>/dev/null || \
  fail "sudo: the log is not in the sudo user's home"
rm Setting.ini

# --- the log in a user's folder, which the user controls: what the user planted
# in the log's place is refused ("Save file failed !!", the report goes on) and
# nothing outside the folder changes; a log made here belongs to the user.
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP part: the planted-log cases need root (files of other owners)"
else
  user=daemon
  home="$dir/home/$user"
  log="$home/planted.log"
  out_dir="$dir/outside"
  mkdir -p "$home" "$out_dir"
  chown "$user:" "$home"
  printf 'root data\n' > "$out_dir/victim"
  cp -p "$out_dir/victim" "$dir/victim.orig"
  printf '[Others]\nAutoSaveLog=1\nLogFileName=planted.log\n[FTPSetting]\nGroup=G\nPlatform=P\n' > Setting.ini
  # what lies outside the user's folder: names, owners, sizes, contents
  outside() { (cd "$out_dir" && find . -printf '%p %U %s %y\n' | sort && sha256sum victim); }
  before="$(outside)"
  run_as() { bounded env SUDO_USER="$1" "$mock" --drive sda=fam0 -- "$ds" d /dev/sda; }
  # label | what is planted in the log's place
  planted=(
    "symlink to a file|ln -s '$out_dir/victim' '$log'"
    "symlink to a missing path|ln -s '$out_dir/missing' '$log'"
    "hard link to a file of another owner|ln '$out_dir/victim' '$log'"
    "file of another owner|printf 'x\n' > '$log'"
    "folder|mkdir '$log'"
    "FIFO|mkfifo '$log' && chown $user: '$log'"
    "file of the user's with a second link in the home|printf 'x\n' > '$log' && chown $user: '$log' && ln '$log' '$home/second'"
  )
  for c in "${planted[@]}"; do
    label="${c%%|*}"
    rm -rf "$log" "$home/second" "$out_dir"/*
    cp -p "$dir/victim.orig" "$out_dir/victim"
    eval "${c#*|}"
    was="$(what "$log")"
    got="$(run_as "$user")"; st=$?
    hung $st && fail "planted $label: the run hangs (killed after $bound s)"
    [ $st -eq 0 ] && grep -q "SSD Drive: /dev/sda" <<< "$got" || fail "planted $label: report ($st)"
    [ "$(what "$log")" = "$was" ] || fail "planted $label: now $(what "$log"), was $was"
    grep -qx "Save file failed !!" <<< "$got" || fail "planted $label: no refusal"
    cmp -s "$out_dir/victim" "$dir/victim.orig" || fail "planted $label: the target changed"
    [ "$(outside)" = "$before" ] || fail "planted $label: outside the folder changed"
    if [ -d "$log" ]; then
      [ -z "$(ls -A "$log")" ] || fail "planted $label: written into the folder"
    elif [ ! -L "$log" ] && [ -f "$log" ] && [ ! "$log" -ef "$out_dir/victim" ]; then
      [ "$(cat "$log")" = x ] || fail "planted $label: the file changed"
    fi
  done
  # the plain case: the log is made for the user, then appended to
  rm -rf "$log" "$home/second"
  for n in 1 2; do
    got="$(run_as "$user")"
    grep -q "Save file failed" <<< "$got" && fail "plain log $n: refused"
    [ "$(grep -c "<Belmaric Drivesentry_Lite_ver" "$log" 2>/dev/null)" = $n ] || fail "plain log $n: no entry"
    [ "$(stat -c %U "$log" 2>/dev/null)" = "$user" ] || fail "plain log $n: owner $(stat -c %U "$log" 2>/dev/null)"
  done
  # a sudo name of no user of the system is passed over like a bad name
  ghost=ds-no-such-user
  mkdir -p "$dir/home/$ghost"
  if ! getent passwd "$ghost" > /dev/null; then
    run_as "$ghost" > /dev/null
    [ -z "$(ls -A "$dir/home/$ghost")" ] || fail "unknown sudo user: log in its folder"
    # without a login name of the terminal the effective user's folder follows
    if ! logname > /dev/null 2>&1; then
      grep -q "SSD Drive: /dev/sda" root/planted.log 2>/dev/null || fail "unknown sudo user: not passed over"
    fi
  else
    echo "SKIP part: $ghost is a user here"
  fi
  [ "$(outside)" = "$before" ] || fail "outside the folder changed"
  rm -f Setting.ini
fi

# --- the working folder may be a user's too: a FIFO, a link to a readable
# file in a folder only root enters, or a second name (hard link) of a file
# only root may read or write, put under the name of a file the program
# opens there is refused at once and left as it is; the run goes on with what
# it has (defaults for the settings, no history, no other instance) and ends.
# The link's target stays as it was and its text gets into no file of the
# working folder.
sealed="$dir/sealed"
mkdir -m 0700 "$sealed"
printf '[Others]\nAutoSaveLog=1\nLogFileName=folder.log\n[FTPSetting]\nGroup=sealed-text\n' > "$sealed/readable.ini"
chmod 0644 "$sealed/readable.ini"
# the sealed text in a file of the working folder (outside its own folder;
# a second name of the sealed file is that file)
leaked() { grep -rlF sealed-text "$dir" --exclude-dir=sealed | while read -r f; do
  [ "$f" -ef "$sealed/root-only.ini" ] || echo "$f"; done; }
# file | planted (fifo, link, hardlink) | arguments | text of the output | log entries written
folder_planted=(
  "process.temp|fifo|s|CheckTime value is invalid in Setting.ini.|1"
  "process.temp|hardlink|s|CheckTime value is invalid in Setting.ini.|1"
  "Setting.ini|fifo|d /dev/sda|*** SSD Drive: /dev/sda ***|0"
  "Workload.ini|fifo|d /dev/sda|Save history failed !! (serial \"S1\" in Workload.ini)|1"
  "Setting.ini|link|d /dev/sda|*** SSD Drive: /dev/sda ***|0"
  "Workload.ini|link|d /dev/sda|Save history failed !! (serial \"S1\" in Workload.ini)|1"
  "Setting.ini|hardlink|d /dev/sda|*** SSD Drive: /dev/sda ***|0"
  "Workload.ini|hardlink|d /dev/sda|Save history failed !! (serial \"S1\" in Workload.ini)|1"
  "process.temp|link|s|CheckTime value is invalid in Setting.ini.|1"
  "Workload.ini.lock|fifo|d /dev/sda|*** SSD Drive: /dev/sda ***|1"
  "Workload.ini.lock|link|d /dev/sda|*** SSD Drive: /dev/sda ***|1"
  "Workload.ini.lock|hardlink|d /dev/sda|*** SSD Drive: /dev/sda ***|1"
)
for c in "${folder_planted[@]}"; do
  IFS='|' read -r name how args text logged <<< "$c"
  label="$how as $name"
  rm -f process.temp Workload.ini root/folder.log
  printf '[Others]\nCheckTime=0\nAutoSaveLog=1\nLogFileName=folder.log\n' > Setting.ini
  rm -f "$name"
  target="$sealed/readable.ini"
  case "$how" in
    fifo) mkfifo "$name" ;;
    link) ln -s "$target" "$name" ;;
    # root makes the link whatever fs.protected_hardlinks says; a user may
    # where it is 0
    hardlink) target="$sealed/root-only.ini"
      rm -f "$target" && cp "$sealed/readable.ini" "$target" && chmod 0600 "$target" && ln "$target" "$name" ;;
  esac
  [ "$how" != hardlink ] || [ "$(stat -c '%h %U %a' "$target")" = "2 root 600" ] || {
    fail "$label: no second name of a root-only file made ($(what "$target"))"; continue; }
  target_sum="$(sha256sum < "$target")"
  was="$(what "$name")"
  # shellcheck disable=SC2086
  got="$(bounded "$mock" --drive sda=fam0 -- "$ds" $args)"; st=$?
  hung $st && fail "$label: the run hangs (killed after $bound s)"
  [ $st -eq 0 ] || fail "$label: status $st"
  grep -qF "$text" <<< "$got" || fail "$label: no \"$text\""
  [ "$(what "$name")" = "$was" ] || fail "$label: now $(what "$name"), was $was"
  n="$(grep -c "<Belmaric Drivesentry_Lite_ver" root/folder.log 2>/dev/null)"
  [ "${n:-0}" = "$logged" ] || fail "$label: ${n:-0} log entries, not $logged"
  [ "$(sha256sum < "$target")" = "$target_sum" ] || fail "$label: the link's target changed: $(head -c 60 "$target" | tr "\n" " ")"
  [ -z "$(leaked)" ] || fail "$label: the target's text is in $(leaked)"
  rm -f "$name" Setting.ini root/folder.log
done
[ "$(running)" = 0 ] || fail "working folder FIFOs: a checker stays"

# --- the report is uploaded as it was written. A peer that refuses the first
# upload and meanwhile puts something under the report's name (a link to a
# root-only file, a FIFO) gets nothing but the report's bytes, under its name,
# and the run ends; a curl set-up in the environment's home (under sudo HOME
# may be the user's) does not choose what is sent either.
printf 'sealed-text, root only\n' > "$sealed/root-only"
chmod 0600 "$sealed/root-only"
mkdir -p "$dir/home-plain" "$dir/home-curlrc"
printf 'upload-file = "%s"\n' "$sealed/root-only" > "$dir/home-curlrc/.curlrc"
# label | what the peer plants at the first upload (none: it takes the first) | HOME
ftp_planted=(
  "link to a root-only file|link:$sealed/root-only|$dir/home-plain"
  "FIFO|fifo|$dir/home-plain"
  "curl set-up in HOME|none|$dir/home-curlrc"
)
for c in "${ftp_planted[@]}"; do
  IFS='|' read -r label plant home_dir <<< "$c"
  label="upload, $label"
  rm -rf srv-once port-once && mkdir srv-once
  peer=("$dir/srv-once" uploader pw "$dir/logins-once.txt")
  [ "$plant" != none ] && peer+=("$dir" "$plant")
  /usr/bin/python3 "$src/ds_ftpd.py" "${peer[@]}" > port-once 2>> ftpd.log &
  ftpd=$!
  if wait_for '[ -s port-once ]'; then
    printf '[Others]\nAutoSaveLog=0\n[FTPSetting]\nEnableFTPConnection=1\nIP=127.0.0.1\nport=%s\nUserName=uploader\nPassword=pw\n' \
      "$(cat port-once)" > Setting.ini
    got="$(bounded env HOME="$home_dir" "$mock" --drive sda=fam0 -- "$ds" d /dev/sda)"; st=$?
    hung $st && fail "$label: the run hangs (killed after $bound s)"
    [ $st -eq 0 ] && grep -q "SSD Drive: /dev/sda" <<< "$got" || fail "$label: report ($st)"
    grep -q "Uploading failed" <<< "$got" && fail "$label: the upload failed"
    sent="$(ls srv-once)"
    if [[ "$sent" =~ ^S1_[0-9]{6}_[0-9]{4}\.json$ ]]; then
      /usr/bin/python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["SSDInfo"]["Device"]["SerialNo"].strip() == "S1"' \
        "srv-once/$sent" 2> /dev/null || fail "$label: what arrived is no report: $(head -c 80 "srv-once/$sent")"
    else
      fail "$label: arrived: $(echo $sent)"
    fi
    ! grep -rqF sealed-text srv-once || fail "$label: the root-only file arrived"
    # the report is removed, what the peer put under its name is not
    [ "$plant" = none ] || [ -L "$sent" ] || [ -p "$sent" ] || fail "$label: the planted ${plant%%:*} is gone"
  else
    fail "$label: FTP peer did not start"
  fi
  kill "$ftpd"; wait "$ftpd" 2> /dev/null; ftpd=""
  # a curl still held by a planted FIFO is let go
  for f in S1_*.json; do [ -p "$f" ] && : <> "$f"; done
  rm -f S1_*.json Setting.ini
done

# --- a run stopped during its upload leaves no report behind: the peer takes
# the connection and never answers, the run is stopped once it connected
silent_peer() {
  /usr/bin/python3 - "$1" "$2" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
held = []
while True:
    c, _ = s.accept()
    held.append(c)
    with open(sys.argv[2], "a") as f:
        f.write("connected\n")
PY
  ftpd=$!
}
# label | the run | how it is stopped
stopped_uploads=(
  "SIGTERM to d|d /dev/sda|kill -TERM"
  "Ctrl-C (SIGINT) to d|d /dev/sda|kill -INT"
  "q during the check of s|s|q"
)
for c in "${stopped_uploads[@]}"; do
  IFS='|' read -r label args how <<< "$c"
  rm -f port-silent connections *.json
  silent_peer "$dir/port-silent" "$dir/connections"
  if ! wait_for '[ -s port-silent ]'; then
    fail "$label: silent peer did not start"; kill "$ftpd"; ftpd=""; continue
  fi
  printf '[Others]\nCheckTime=1\nAutoSaveLog=0\n[FTPSetting]\nEnableFTPConnection=1\nIP=127.0.0.1\nport=%s\nUserName=u\nPassword=p\n' \
    "$(cat port-silent)" > Setting.ini
  # SIGINT as at a terminal: not ignored as for a background job
  # shellcheck disable=SC2086
  env --default-signal=INT "$mock" --drive sda=fam0 -- "$ds" $args > stopped.out &
  mockpid=$!
  wait_for '[ -s connections ]' || fail "$label: no upload began"
  victim="$(ours | head -1)"
  if [ "$how" = q ]; then
    bounded "$ds" q > /dev/null
  elif [ -n "$victim" ]; then
    $how "$victim"
  fi
  wait_for '[ -z "$(ours)" ]' || fail "$label: the run goes on"
  left="$(ls "$dir" | grep '\.json$')"
  [ -z "$left" ] || fail "$label: left $(echo $left)"
  # the peer goes: a curl still connected ends, and the harness with it
  kill "$ftpd"; wait "$ftpd" 2> /dev/null; ftpd=""
  wait_for '! kill -0 "$mockpid" 2>/dev/null' || fail "$label: harness stays"
  wait "$mockpid" 2> /dev/null
  rm -f Setting.ini Workload.ini *.json
done

# --- another process's shared lock on the history (its lock file is readable
# by all): the run waits for it a few seconds at most, then keeps the history
# as without the lock
rm -f Workload.ini
: >> Workload.ini.lock
exec 9< Workload.ini.lock
flock -s 9
got="$(bounded "$mock" --drive sda=fam0 -- "$ds" d /dev/sda 9<&-)"; st=$?
exec 9<&-
hung $st && fail "shared lock held: the run hangs (killed after $bound s)"
[ $st -eq 0 ] && grep -q "SSD Drive: /dev/sda" <<< "$got" || fail "shared lock held: report ($st)"
grep -q "^curTodayTime0=" Workload.ini 2> /dev/null || fail "shared lock held: no history"
rm -f Workload.ini Workload.ini.lock

# --- the history file is replaced by one of the program's own: set-id bits of
# the one the user left are not taken over
printf '[kept]\nkey=1\n' > Workload.ini
chmod 6755 Workload.ini
bounded "$mock" --drive sda=fam0 -- "$ds" d /dev/sda > /dev/null
grep -q "^curTodayTime0=" Workload.ini || fail "set-id history: not replaced"
[ "$(stat -c %a Workload.ini)" = 755 ] || fail "set-id history: mode $(stat -c %a Workload.ini)"
rm -f Workload.ini Workload.ini.lock

# --- arguments
check_args() {
  local want="$1"; shift
  local got; got="$(bounded "$ds" "$@")"; local st=$?
  [ "$got" = "$want" ] && [ $st -eq 0 ] || fail "arguments [$*]: status $st, $got"
}
check_args "There are incorrect input of arguments!" x
check_args "There are incorrect number of arguments!"
check_args "There are incorrect input of arguments!" zz /dev/sda
check_args "There are incorrect number of arguments!" d /dev/sda extra
check_args "There are incorrect input of arguments!" d "/dev/$(printf 'a%.0s' $(seq 130))"

# --- two "s" at once whose process lists are made at the same moment (a ps
# that answers once both asked, or after 5 s): one checker runs, the other
# start says so; never both, never none. So too where the lock file cannot be
# had: its folder missing, or another user's file under its name (the folder
# open to all, as /run/lock). The program runs from a copy of its own there,
# so that a copy of this test running beside it shares nothing with it.
mkdir -p "$dir/ps-both" "$dir/bin"
cp "$ds" "$dir/bin/Drivesentry"
cat > "$dir/ps-both/ps" <<'PS'
#!/bin/bash
here="${0%/*}"
: > "$here/asked.$$"
end=$((SECONDS + 5))
while ((SECONDS < end)); do
  asked=("$here"/asked.*)
  ((${#asked[@]} >= 2)) && break
  sleep 0.05
done
exec /bin/ps "$@"
PS
chmod +x "$dir/ps-both/ps"
printf '[Others]\nCheckTime=1\nAutoSaveLog=0\n[FTPSetting]\nEnableFTPConnection=0\n' > Setting.ini
# the checkers: ours with a SIGALRM handler (a start before its fork has none)
armed() { for p in $(ours); do
  (( 0x$(awk '/^SigCgt/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0) & 1 << 13 )) && echo "$p"; done; }
said() { grep -l "Drivesentry is running." two-1.out two-2.out 2> /dev/null | wc -l; }
for lock in folder "no folder" "another user's file"; do
  case "$lock" in
    "no folder") rm -rf "$dir/run/lock" ;;
    "another user's file")
      [ "$(id -u)" = 0 ] || { echo "SKIP part: another user's lock file needs root"; continue; }
      chmod 1777 "$dir/run/lock"
      : > "$dir/run/lock/Drivesentry.lock"
      chown 65534:65534 "$dir/run/lock/Drivesentry.lock" ;;
  esac
  for round in 1 2 3; do
    rm -f "$dir"/ps-both/asked.* two-*.out
    pids=()
    for n in 1 2; do
      PATH="$dir/ps-both:$PATH" "$mock" --drive sda=fam0 -- "$dir/bin/Drivesentry" s > "two-$n.out" &
      pids+=($!)
    done
    # until both starts have told (one runs, one says so) or both have ended:
    # under load the emulation may not have started either program yet
    wait_for '[ $(( $(said) + $(armed | wc -l) )) -ge 2 ] || ! { alive "${pids[0]}" || alive "${pids[1]}"; }'
    [ "$(said)" = 1 ] && [ "$(armed | wc -l)" = 1 ] || \
      fail "two s ($lock), round $round: $(said) said it runs, $(armed | wc -l) checker(s)"
    bounded "$ds" q > /dev/null
    wait_for '[ -z "$(ours)" ]' || fail "two s ($lock), round $round: q left a checker"
    for p in "${pids[@]}"; do
      wait_for "! alive $p" || { fail "two s: harness stays"; pkill -KILL -f "$dir/bin/Drivesentry"; kill -KILL "$p"; }
      wait "$p"
    done
  done
  rm -f "$dir/run/lock/Drivesentry.lock"
  mkdir -p "$dir/run/lock"
  chmod 755 "$dir/run/lock"
done
rm -f Setting.ini Workload.ini two-*.out

# --- another user takes the checker's lock where it can: the lock file a
# checker left is no file another user may open, so no lock of theirs keeps
# the next checker out
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  printf '[Others]\nCheckTime=1\nAutoSaveLog=0\n[FTPSetting]\nEnableFTPConnection=0\n' > Setting.ini
  chmod 755 "$dir"; chmod 1777 "$dir/run/lock"
  for left in checker older; do
    rm -f "$dir/held" "$dir/run/lock/Drivesentry.lock"
    if [ $left = checker ]; then
      "$mock" --drive sda=fam0 -- "$ds" s > /dev/null &
      mockpid=$!
      wait_for '[ "$(running)" = 1 ]' || fail "lock of another user: first checker"
      bounded "$ds" q > /dev/null
      wait_for '! kill -0 "$mockpid" 2>/dev/null' || fail "lock of another user: harness stays"
    else
      # one an earlier version left readable by all
      : > "$dir/run/lock/Drivesentry.lock"; chmod 644 "$dir/run/lock/Drivesentry.lock"
    fi
    setpriv --reuid=65534 --regid=65534 --clear-groups \
      flock -o -x -n "$dir/run/lock/Drivesentry.lock" -c "touch '$dir/held'; exec sleep 60" 2> /dev/null &
    holder=$!
    wait_for '[ -f "$dir/held" ] || ! kill -0 $holder 2>/dev/null'
    "$mock" --drive sda=fam0 -- "$ds" s > other.out &
    mockpid=$!
    wait_for '[ "$(running)" = 1 ]' || fail "lock of another user ($left): no checker: $(tr '\n' ' ' < other.out)"
    # the other user lets go: the checker running keeps the next start out
    kill "$holder" 2> /dev/null; wait "$holder" 2> /dev/null
    "$mock" --drive sda=fam0 -- "$ds" s > second.out &
    second=$!
    wait_for 'grep -q "Drivesentry is running" second.out || [ "$(running)" -ge 2 ]'
    [ "$(running)" = 1 ] && grep -q "Drivesentry is running" second.out ||
      fail "lock of another user ($left), let go: $(running) checker(s): $(tr '\n' ' ' < second.out)"
    bounded "$ds" q > /dev/null
    wait_for '! kill -0 "$second" 2>/dev/null' || fail "lock of another user ($left): second harness stays"
    wait_for '! kill -0 "$mockpid" 2>/dev/null' || fail "lock of another user ($left): harness stays"
    kill "$holder" 2> /dev/null; wait "$holder" 2> /dev/null
  done
  chmod 700 "$dir"; chmod 755 "$dir/run/lock"
  rm -f Setting.ini Workload.ini other.out second.out "$dir/held" "$dir/run/lock/Drivesentry.lock" process.temp
else
  echo "SKIP part: another user's lock needs root and setpriv"
fi

# --- s: one check in the foreground, then one checker; uploads and log
port_file="$dir/port"
/usr/bin/python3 "$src/ds_ftpd.py" "$dir/srv" uploader 'se"cr;et' "$dir/logins.txt" > "$port_file" 2> "$dir/ftpd.log" &
ftpd=$!
wait_for '[ -s "$port_file" ]' || { fail "FTP peer did not start"; exit 1; }
port="$(cat "$port_file")"
cat > Setting.ini <<INI
[Others]
CheckTime=1
AutoSaveLog=1
LogFileName=ds.log
[FTPSetting]
EnableFTPConnection=1
IP=127.0.0.1
port=$port
UserName=uploader
Password=se"cr;et
INI
"$mock" --drop-file "$dir/drop" --drive sda=fam0 --drive sdc=flag13 -- "$ds" s > s.out &
mockpid=$!
wait_for '[ "$(entries)" = 1 ] && [ "$(logins)" = 2 ] && [ "$(running)" = 1 ]' || fail "s: first check ($(entries) $(logins) $(running))"
[ "$(ls "$dir"/*.json 2>/dev/null | wc -l)" = 0 ] || fail "s: JSON files left"
out="$(bounded "$ds" s)"
[ "$out" = $'\nDrivesentry is running.' ] || fail "second s: $out"
[ "$(running)" = 1 ] || fail "second s changed the checkers"
# SIGALRM runs a check at once
checker="$(for p in $(pgrep -x Drivesentry); do [ "$(readlink /proc/$p/cwd)" = "$dir" ] && echo $p; done | head -1)"
kill -ALRM "$checker"
wait_for '[ "$(entries)" = 2 ] && [ "$(logins)" = 4 ]' || fail "SIGALRM: no check ($(entries) $(logins))"
grep -q "FTP Connection		:	Connected" root/ds.log || fail "log: FTP status"
# an edited CheckTime re-arms the alarm (seen by strace on the checker)
if command -v strace > /dev/null; then
  strace -q -p "$checker" -e trace=alarm,clock_nanosleep,nanosleep -o "$dir/alarm.trace" 2> "$dir/strace.err" &
  tracer=$!
  # the checker's one-second sleeps show once strace is attached
  wait_for 'grep -q "sleep(" "$dir/alarm.trace" 2>/dev/null || ! kill -0 $tracer 2>/dev/null'
  if kill -0 "$tracer" 2>/dev/null; then
    sed -i 's/^CheckTime=1/CheckTime=2/' Setting.ini
    wait_for 'grep -q "alarm(7200)" "$dir/alarm.trace"' || fail "CheckTime 2 not armed"
    kill "$tracer" 2>/dev/null; wait "$tracer" 2>/dev/null
    sed -i 's/^CheckTime=2/CheckTime=1/' Setting.ini
  else
    echo "SKIP part: strace cannot attach here ($(cat "$dir/strace.err"))"
  fi
else
  echo "SKIP part: no strace for the re-arm check"
fi
# no drive at a check ends the checker
touch "$dir/drop"
wait_for '[ -f "$dir/drop.done" ]' || fail "drives not dropped"
kill -ALRM "$checker"
wait_for '[ "$(running)" = 0 ]' || fail "no drive: checker still runs"
wait_for '! kill -0 "$mockpid" 2>/dev/null' || fail "harness stays"
grep -q "There are not support device!" s.out || fail "no drive: message"
grep -q "Drivesentry has been quit." s.out || fail "no drive: quit message"

# --- CheckTime 0 at s: one foreground check, then the checker stops
sed -i 's/^CheckTime=1/CheckTime=0/' Setting.ini
out="$(bounded "$mock" --drive sda=fam0 -- "$ds" s)"
grep -q "CheckTime value is invalid in Setting.ini." <<< "$out" || fail "CheckTime 0: $out"
[ "$(running)" = 0 ] || fail "CheckTime 0: a checker stays"
[ "$(entries)" = 3 ] || fail "CheckTime 0: no foreground check"

# --- q ends the checker and returns 0
sed -i 's/^CheckTime=0/CheckTime=5/; s/^EnableFTPConnection=1/EnableFTPConnection=0/' Setting.ini
"$mock" --drive sda=fam0 -- "$ds" s > /dev/null &
mockpid=$!
wait_for '[ "$(entries)" = 4 ] && [ "$(running)" = 1 ]' || fail "s again"
out="$(bounded "$ds" q)"
status=$?
[ $status -eq 0 ] || fail "q: status $status"
[ "$out" = $'\nDrivesentry has been quit.' ] || fail "q: $out"
wait_for '[ "$(running)" = 0 ]' || fail "q: a checker stays"
wait_for '! kill -0 "$mockpid" 2>/dev/null' || fail "harness stays"
grep -q "FTP Connection		:	Disconnected" root/ds.log || fail "log: FTP off"
[ -f process.temp ] || fail "process.temp"
# the FTP password shows nowhere: not in the log, not on the console
! grep -rqF 'se"cr;et' root s.out || fail "password shown"

[ $failures -eq 0 ] && echo PASS
exit $((failures > 0))
