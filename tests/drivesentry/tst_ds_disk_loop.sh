#!/bin/bash
# Disk tests of the Drivesentry program on loop devices (root): quick and
# full scan, erase to 0xFF, the answers, a missing device, a drive of 4 KiB
# sectors, the erase refused on a mounted device, on one another program
# holds and on a plain file, the data compare refused on a 5 GiB tmpfs,
# completed on a bigger ext4 and stopped part way on a 6 GiB tmpfs, all
# mounts in a private mount namespace.
set -uo pipefail
build="$1"
ds="$build/drivesentry/Drivesentry"
if [ "$(id -u)" != 0 ]; then echo "SKIP: loop devices and mounts need root"; exit 77; fi
for tool in losetup mkfs.ext4 unshare mount; do
  command -v $tool > /dev/null || { echo "SKIP: no $tool"; exit 77; }
done
dir="$(mktemp -d /tmp/ds-loop-XXXXXX)"
loops=()
holder_PID=""
cleanup() {
  [ -z "$holder_PID" ] || { kill "$holder_PID"; wait "$holder_PID"; } 2>/dev/null
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir"
unset TIDEWELL_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() { grep -qF -- "$2" <<< "$1" || fail "$3: no [$2] in: $1"; }
hasnt() { ! grep -qF -- "$2" <<< "$1" || fail "$3: [$2] in: $1"; }

truncate -s 64M disk.img
loop="$(losetup --find --show disk.img)" || { echo "SKIP: no loop device"; exit 77; }
loops+=("$loop")

out="$(printf 'y\n' | "$ds" qs "$loop")"
has "$out" $'\t[Quick Scan]' "qs"
has "$out" "Progress : 100% [=========================]" "qs"
has "$out" "Status   : Finish" "qs"
out="$(printf 'yes\nY\n' | "$ds" fs "$loop")"
has "$out" "Please enter 'y' to continue or enter 'n' to leave: " "fs yes"
has "$out" $'\t[Full Scan]' "fs"
has "$out" "Status   : Finish" "fs"
out="$("$ds" qs "$loop" < /dev/null)"
hasnt "$out" "Status" "end of input"
out="$(printf 'y\nn\n' | "$ds" de "$loop")"
has "$out" "WARNING: Once Drive Erase starts" "de n"
hasnt "$out" "Status" "de n"
cmp -s disk.img <(head -c 64M /dev/zero) || fail "de n wrote"
out="$(printf 'y\ny\n' | "$ds" de "$loop")"
has "$out" $'\t[Drive Erase]' "de"
has "$out" "Status   : Finish" "de"
cmp -s "$loop" <(head -c 64M /dev/zero | tr '\0' '\377') || fail "de: not all 0xFF"
out="$(printf 'y\n' | "$ds" qs /dev/ds-no-such-disk)"
has "$out" "Status   : Open file error fail" "missing device"

# 4 KiB logical sectors: direct reads and writes start on one
truncate -s 64M four.img
four="$(losetup --find --show --sector-size 4096 four.img)" || fail "loop of 4 KiB sectors"
loops+=("$four")
[ "$(cat "/sys/block/${four#/dev/}/queue/logical_block_size")" = 4096 ] || fail "sectors not of 4 KiB"
out="$(printf 'y\n' | "$ds" qs "$four")"
has "$out" "Status   : Finish" "qs 4 KiB"
hasnt "$out" "Read Error" "qs 4 KiB"
out="$(printf 'y\ny\n' | "$ds" de "$four")"
has "$out" "Status   : Finish" "de 4 KiB"
cmp -s "$four" <(head -c 64M /dev/zero | tr '\0' '\377') || fail "de 4 KiB: not all 0xFF"

# the erase takes only a block device that nothing else holds; it refuses
# before asking, exits with 1 and leaves the image as it was
refused() { # case, reason, output ending in "exit <status>"
  has "$3" "$2: Drive Erase refused." "$1"
  has "$3" "exit 1" "$1"
  hasnt "$3" "Do you want to continue" "$1"
}
truncate -s 32M used.img
mkfs.ext4 -q -F used.img || fail "mkfs used"
cp used.img used.orig
cp used.img plain.img
used="$(losetup --find --show used.img)" || fail "loop for used"
loops+=("$used")
unshare -m --propagation private bash -s "$ds" "$used" <<'INNER' > mounted.out 2>&1
ds="$1"; dev="$2"
mkdir usedfs
mount -o ro "$dev" usedfs || { echo "FAIL: mount"; exit 1; }
{ printf 'y\ny\n' | "$ds" de "$dev"; echo "exit $?"; } > mounted-de.out
# the reading scans go on
printf 'y\n' | "$ds" qs "$dev"
INNER
refused mounted "$used is mounted or in use by another program" "$(cat mounted-de.out)"
out="$(cat mounted.out)"
has "$out" "Status   : Finish" "qs mounted"
hasnt "$out" "FAIL" "mounted"
coproc holder { exec python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL)
print("held", flush=True)
sys.stdin.read()' "$used"; }
read -r -t 60 line <&"${holder[0]}" && [ "$line" = held ] || fail "no program holds $used"
out="$(printf 'y\ny\n' | "$ds" de "$used"; echo "exit $?")"
refused held "$used is mounted or in use by another program" "$out"
exec {holder[1]}>&-
wait "$holder_PID"
holder_PID=""
out="$(printf 'y\ny\n' | "$ds" de "$dir/plain.img"; echo "exit $?")"
refused "plain file" "$dir/plain.img is not a block device" "$out"
cmp -s used.img used.orig || fail "the erase wrote a device in use"
cmp -s plain.img used.orig || fail "the erase wrote a plain file"
# let go, the same device is erased
out="$(printf 'y\ny\n' | "$ds" de "$used"; echo "exit $?")"
has "$out" "Status   : Finish" "de released"
has "$out" "exit 0" "de released"

# data compare, in a mount namespace of its own
truncate -s 6G ext.img
mkfs.ext4 -q -F ext.img || fail "mkfs"
big="$(losetup --find --show ext.img)" || fail "loop for ext4"
loops+=("$big")
mkdir five bigfs
unshare -m --propagation private bash -s "$ds" "$big" <<'INNER' > dc.out 2>&1
ds="$1"; big="$2"
mount -t tmpfs -o size=5G dsfivegib five || { echo "FAIL: tmpfs"; exit 1; }
echo "free: $(stat -f -c '%S %f' five)"
printf 'y\n' | "$ds" dc dsfivegib
mount "$big" bigfs || { echo "FAIL: mount ext4"; exit 1; }
printf 'y\n' | "$ds" dc "$big"
echo "left: $(ls bigfs | grep -c DataCompare)"
printf 'y\n' | "$ds" dc /dev/ds-not-mounted
INNER
out="$(cat dc.out)"
has "$out" "free: 4096 1310720" "tmpfs of 5 GiB"
has "$out" "The partition space is not enough." "dc on 5 GiB"
has "$out" $'\t[Data Compare]' "dc"
has "$out" "Status   : Finish" "dc"
has "$out" "left: 0" "dc file"
has "$out" "Error while checking free space of partition, please check the partition is mounted." "dc unmounted"
hasnt "$out" "FAIL" "namespace"
[ "$(grep -c "Data Compare: A file" <<< "$out")" = 1 ] || fail "dc asked on the refused tmpfs"

# a data compare stopped part way (Ctrl-C, SIGTERM, the terminal closed, "q"
# from another shell) leaves nothing on the partition, as one run to its
# end; in a PID namespace of its own, which "q" alone sees
unshare -m --pid --fork --mount-proc --propagation private bash -s "$ds" <<'INNER' > stop.out 2>&1
ds="$1"
mkdir six
mount -t tmpfs -o size=6G dssixgib six || { echo "FAIL: tmpfs"; exit 1; }
used() { echo $(( $(stat -f -c '%b - %f' six) )); } # blocks in use
wait_for() { for _ in $(seq 1200); do eval "$1" && return 0; sleep 0.05; done; return 1; }
# a command started in the background ignores SIGINT: Ctrl-C reaches the
# program in the foreground, which does not
dfl() { exec python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$@"; }
for how in INT TERM HUP q end; do
  printf 'y\n' | dfl "$ds" dc dssixgib > "dc-$how.out" &
  pid=$!
  if [ $how != end ]; then
    # under way: 64 MiB written
    wait_for '[ "$(used)" -ge 16384 ] || ! kill -0 $pid 2> /dev/null' || echo "FAIL: $how: nothing written"
    if [ $how = q ]; then "$ds" q > /dev/null; else kill -$how $pid; fi
  fi
  wait $pid
  echo "$how: left [$(ls -A six | tr '\n' ' ')], $(used) blocks in use, $(grep -c 'Status   : Finish' "dc-$how.out") Finish"
  rm -rf six/* six/.[!.]*
done
INNER
out="$(cat stop.out)"
for how in INT TERM HUP q; do
  has "$out" "$how: left [], 0 blocks in use, 0 Finish" "dc stopped by $how"
done
has "$out" "end: left [], 0 blocks in use, 1 Finish" "dc to its end"
hasnt "$out" "FAIL" "dc stopped"

[ $failures -eq 0 ] && echo PASS
exit $((failures > 0))
