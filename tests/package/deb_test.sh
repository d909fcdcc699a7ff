#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package from a copy of the source tree in a temporary
# directory, checks it with lintian and dpkg, checks that it needs the C
# library alone (Depends, and the binary's NEEDED entries), runs its DEP-8
# tests (debian/tests) with autopkgtest on a throwaway root over the
# host's, unpacks it, and runs the unpacked binary beside the build tree's
# in one throwaway world: both must write the same report.
#
#   tests/package/deb_test.sh SOURCE_DIR BUILD_TREE_BINARY
#
# Needs root (the world is made with unshare --net --mount and ip netns) and
# Debian's dpkg-dev, debhelper, lintian, autopkgtest and man-db. Without them it skips (status
# 77) with the reason; under CI=true it fails instead.
set -euo pipefail

source_dir=$(readlink -f "$1")
binary=$(readlink -f "$2")

say() { echo "deb_test: $*"; }
unavailable() {
  if [[ -n ${CI:-} ]]; then say "$1"; exit 1; fi
  say "skipped: $1"
  exit 77
}
fail() {
  say "FAILED: $*"
  exit 1
}

((EUID == 0)) || unavailable "needs root (dpkg-buildpackage is fine without it, the world is not)"
packages="dpkg-dev, debhelper, lintian, autopkgtest, man-db, binutils, util-linux, iproute2"
for tool in dpkg-buildpackage dh lintian autopkgtest man readelf unshare ip; do
  command -v "$tool" >/dev/null || unavailable "$tool not found (Debian packages $packages)"
done

work=$(mktemp -d /tmp/vethdiag-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# The source as it stands, tracked and new files alike, without build trees
# or anything ignored, so that nothing is built in the working tree.
mkdir "$work/vethdiag"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    xargs -0 -r cp --parents -t "$work/vethdiag")
else
  (cd "$source_dir" && tar --exclude=./build -cf - .) | tar -xf - -C "$work/vethdiag"
fi

say "building the package in $work"
if ! (cd "$work/vethdiag" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
  tail -n 80 "$work/build.log"
  fail "dpkg-buildpackage -us -uc -b"
fi

version=$(cd "$work/vethdiag" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb=$work/vethdiag_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $deb; the build left: $(ls "$work")"

# lintian at its most talkative: not one tag, informational and pedantic
# ones included, but those overridden in debian/ with their reason. Its
# temporary files go to the test's own directory.
lintian_status=0
TMPDIR=$work lintian --pedantic -I --fail-on error,warning,info,pedantic "$deb" \
  >"$work/lintian.txt" 2>"$work/lintian.err" || lintian_status=$?
if ((lintian_status != 0)) || [[ -s $work/lintian.txt ]]; then
  cat "$work/lintian.txt" "$work/lintian.err"
  fail "lintian --pedantic -I reports tags (status $lintian_status)"
fi
say "lintian --pedantic -I: no tag"

# The package holds the program, its manual page and what debhelper adds
# to every package's doc directory, nothing else of the build.
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sort >"$work/contents.txt"
cat >"$work/expected.txt" <<LIST
drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/vethdiag
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/vethdiag/
-rw-r--r-- root/root ./usr/share/doc/vethdiag/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/vethdiag/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/vethdiag
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man8/
-rw-r--r-- root/root ./usr/share/man/man8/vethdiag.8.gz
LIST
sort -o "$work/expected.txt" "$work/expected.txt"
if ! diff -u "$work/expected.txt" "$work/contents.txt"; then
  fail "package contents (- expected, + found)"
fi

[[ $(dpkg-deb -f "$deb" Package) == vethdiag ]] || fail "Package field"
[[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "Architecture field"
# The program needs the C library alone: no C++ runtime at run time.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $(sed 's/ *([^)]*)//g' <<<"$depends") == libc6 ]] || fail "Depends is not libc6 alone: $depends"

# The package as Debian tests it: installed with its dependencies, then its
# DEP-8 tests run, on an overlay that the host never sees.
"$source_dir/tests/package/dep8_overlay.sh" "$deb" "$work/vethdiag" "$work/dep8" ||
  fail "the DEP-8 tests (log: autopkgtest.log above)"

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
needed=$(readelf -d "$work/root/usr/bin/vethdiag" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | paste -sd' ')
[[ $needed == libc.so.6 ]] || fail "the packaged binary's NEEDED entries are not libc.so.6 alone: $needed"
zcat "$work/root/usr/share/man/man8/vethdiag.8.gz" | cmp -s - "$source_dir/man/vethdiag.8" ||
  fail "the packaged manual page is not man/vethdiag.8"
cmp -s "$work/root/usr/share/doc/vethdiag/copyright" "$source_dir/debian/copyright" ||
  fail "the packaged copyright is not debian/copyright"

# One world, both binaries, each with an explicit environment.
cat >"$work/world.sh" <<'WORLD'
set -euo pipefail
out=$1 built=$2 packaged=$3
source "$4"
private_netns_dir vethdiag-deb
ip link set lo up
ip netns add peer
ip link add veth0 address 02:00:00:00:00:01 type veth peer name eth0 address 02:00:00:00:00:02 netns peer
ip addr add 10.0.0.1/24 dev veth0
ip link set veth0 up
ip -n peer addr add 10.0.0.2/24 dev eth0
ip -n peer link set eth0 up
ip -n peer route add default via 10.0.0.1
path=/usr/sbin:/usr/bin:/sbin:/bin
set +e
env -i PATH="$path" "$built" >"$out/built.out" 2>"$out/built.err"
echo $? >"$out/built.status"
env -i PATH="$path" "$packaged" >"$out/packaged.out" 2>"$out/packaged.err"
echo $? >"$out/packaged.status"
exit 0
WORLD
unshare --net --mount bash "$work/world.sh" "$work" "$binary" "$work/root/usr/bin/vethdiag" \
  "$source_dir/scripts/private-netns-dir.sh" ||
  fail "the world could not be built"

for way in built packaged; do
  [[ $(<"$work/$way.status") == 0 ]] || fail "$way binary: exit status $(<"$work/$way.status")"
  [[ ! -s $work/$way.err ]] || fail "$way binary wrote to standard error: $(<"$work/$way.err")"
done
grep -qx '   Peer in namespace: peer as eth0' "$work/built.out" ||
  { cat "$work/built.out"; fail "the build tree's binary did not find the peer"; }
if ! cmp -s "$work/built.out" "$work/packaged.out"; then
  diff -u "$work/built.out" "$work/packaged.out" || true
  fail "the packaged binary's report differs from the build tree's"
fi
say "vethdiag_${version}_${arch}.deb: built, lint-clean, $(wc -l <"$work/contents.txt") entries," \
  "DEP-8 tests passed with the host unchanged, same report"
