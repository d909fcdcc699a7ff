#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs the package's DEP-8 tests (debian/tests) with autopkgtest against a
# built .deb, on a throwaway root: an overlay over / whose changes go to a
# tmpfs, seen only from a private mount namespace. autopkgtest's null
# backend installs the package and the tests' dependencies there, with
# apt's sources emptied so that nothing is fetched; the host's packages and
# files stay as they were, and this script checks that they did.
#
#   tests/package/dep8_overlay.sh DEB SOURCE_TREE WORK_DIR
#
# WORK_DIR receives autopkgtest's output directory (autopkgtest/) and its
# log (autopkgtest.log). Needs root, autopkgtest, unshare and overlayfs;
# every dependency of the tests must already be installed on the host.
set -euo pipefail

say() { echo "dep8_overlay: $*"; }

# What installing a package changes: the packages' database and list, and
# the files under the directories that packages and apt write to.
host_packages() { dpkg -l | sort; }
host_files() {
  find /usr /etc /var/lib/dpkg /var/lib/apt /var/cache /var/log/apt /var/log/dpkg.log \
    -xdev -printf '%p %y %s %T@\n' 2>/dev/null | sort
}

if [[ ${1:-} == --in-overlay ]]; then
  deb=$2 tree=$3 work=$4 root=$5
  mount --make-rprivate /
  mount -t tmpfs overlay-changes "$root"
  mkdir "$root/upper" "$root/scratch" "$root/merged"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$root/upper,workdir=$root/scratch" "$root/merged"
  for dir in /proc /sys /dev; do mount --rbind "$dir" "$root/merged$dir"; done
  # The package, the source tree and the output directory as they are on
  # the host, also where /tmp is a file system of its own below the overlay.
  for dir in "$(dirname "$deb")" "$tree" "$work"; do
    mkdir -p "$root/merged$dir"
    mount --bind "$dir" "$root/merged$dir"
  done
  # No source but the package given: apt resolves from what is installed.
  rm -f "$root/merged/etc/apt/sources.list" "$root/merged/etc/apt/sources.list.d"/*
  exec chroot "$root/merged" autopkgtest --output-dir "$work/out/autopkgtest" \
    "$deb" "$tree" -- null
fi

deb=$(readlink -f "$1")
tree=$(readlink -f "$2")
work=$(readlink -f "$3")
((EUID == 0)) || { say "needs root"; exit 1; }
rm -rf "$work/out" "$work/overlay-root"
mkdir -p "$work/out" "$work/overlay-root"
host_packages >"$work/packages-before"
host_files >"$work/files-before"

status=0
unshare --mount -- bash "$(readlink -f "$0")" --in-overlay "$deb" "$tree" "$work" \
  "$work/overlay-root" >"$work/out/autopkgtest.log" 2>&1 || status=$?

host_packages >"$work/packages-after"
host_files >"$work/files-after"
unchanged=yes
diff -u "$work/packages-before" "$work/packages-after" || unchanged=no
diff -u "$work/files-before" "$work/files-after" || unchanged=no
rmdir "$work/overlay-root"

if ((status != 0)); then
  tail -n 60 "$work/out/autopkgtest.log"
  say "autopkgtest failed with status $status"
  exit 1
fi
[[ $unchanged == yes ]] || { say "the host's packages or files changed (- before, + after)"; exit 1; }
say "$(grep -c . "$work/packages-before") packages and $(grep -c . "$work/files-before") files the same before and after"
