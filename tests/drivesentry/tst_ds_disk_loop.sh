#!/bin/bash
# Disk tests of the Drivesentry program on loop devices (root): quick and
# full scan, erase to 0xFF, the answers, a missing device, and the data
# compare refused on a 5 GiB tmpfs and completed on a bigger ext4, both
# mounted in a private mount namespace.
set -uo pipefail
build="$1"
ds="$build/drivesentry/Drivesentry"
if [ "$(id -u)" != 0 ]; then echo "SKIP: loop devices and mounts need root"; exit 77; fi
for tool in losetup mkfs.ext4 unshare mount; do
  command -v $tool > /dev/null || { echo "SKIP: no $tool"; exit 77; }
done
dir="$(mktemp -d /tmp/ds-loop-XXXXXX)"
loops=()
cleanup() {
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

[ $failures -eq 0 ] && echo PASS
exit $((failures > 0))
