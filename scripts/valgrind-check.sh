#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs the report of a throwaway world with veth peers under valgrind's
# memcheck, three ways: as root, as an unprivileged user (every namespace
# then refuses entry) and with standard output closed. Fails on any memory
# error, on any leak of any kind, on any descriptor other than 0, 1 and 2
# that the program left open at exit, on anything written to standard error
# and when the report under valgrind differs from the report without it.
#
#   scripts/valgrind-check.sh [BINARY]
#
# Without BINARY it builds one in build/valgrind. Needs root (the world is
# made with unshare --net --mount and ip netns): without it the check is
# skipped with the reason, and under CI=true it fails instead.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "valgrind-check: $*"; }

unavailable() {
  if [[ -n ${CI:-} ]]; then say "$1" >&2; exit 1; fi
  say "skipped: $1"
  exit 0
}

(( EUID == 0 )) || unavailable "needs root (unshare --net --mount, ip netns)"
command -v valgrind >/dev/null || unavailable "valgrind is not installed (Debian package valgrind)"

if (( $# > 0 )); then
  binary=$(realpath "$1")
else
  # shellcheck source=job-count.sh
  source scripts/job-count.sh
  cmake -S . -B build/valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
  cmake --build build/valgrind -j "$(default_jobs)" --target vethdiag
  binary=$PWD/build/valgrind/src/vethdiag
fi

work=$(mktemp -d /tmp/vethdiag-valgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# The unprivileged runs write their files here.
mkdir -m 1777 "$work/shared"

# Inside the world: the set-up, then each case once without valgrind and
# once with it, each run with an explicit environment.
cat >"$work/world.sh" <<'WORLD'
set -euo pipefail
binary=$1
out=$2/shared
source "$3"
private_netns_dir vethdiag-valgrind

ip link set lo up
ip netns add alpha
ip netns add beta
ip netns add aaa-first
ip netns add zzz
# Found, in a namespace with routes of several kinds.
ip link add veth0 address 02:00:00:00:00:01 type veth peer name eth0 address 02:00:00:00:01:01 netns alpha
ip link set veth0 up
ip addr add 10.0.0.1/24 dev veth0
ip -n alpha link set lo up
ip -n alpha link set eth0 up
ip -n alpha addr add 10.0.0.2/24 dev eth0
ip -n alpha addr add 10.0.1.2/24 dev eth0
ip -n alpha route add default via 10.0.0.1
ip -n alpha route add 10.9.0.0/16 via 10.0.0.1 mtu lock 1400
ip -n alpha route add blackhole 10.8.0.0/16
# Found, in a namespace without routes.
ip link add veth1 address 02:00:00:00:00:02 type veth peer name pb address 02:00:00:00:01:02 netns beta
ip link set veth1 up
ip addr add 10.1.0.1/24 dev veth1
ip -n beta addr add 10.1.0.2/24 dev pb
# Not found: a pair of its own in the first namespace and one between two
# other namespaces, with indexes that coincide with the local ones; a pair
# with both ends here; entries that are no namespace at all.
ip -n aaa-first link add x0 type veth peer name x1
ip -n aaa-first link add y0 type veth peer name y1 netns zzz
ip link add lone0 address 02:00:00:00:00:03 type veth peer name lone1 address 02:00:00:00:00:04
mkdir /run/netns/a-directory
mkfifo /run/netns/a-fifo
echo text >/run/netns/a-file
ln -s /nowhere /run/netns/a-link
# Main routes that take every decoding path.
ip link add br0 address 02:00:00:00:00:05 type bridge
ip addr add 172.16.0.1/16 dev br0
ip addr add 10.9.9.9 peer 10.9.9.10 dev br0
ip link set br0 up
ip route add default via 10.0.0.2
ip route add blackhole 10.200.0.0/16
ip route add unreachable 10.201.0.0/16
ip route add 10.202.0.0/16 nexthop via 10.0.0.2 dev veth0 nexthop via 10.1.0.2 dev veth1
ip route add 10.203.0.0/16 via inet6 fe80::1 dev veth0
ip route add 10.204.0.0/16 via 10.0.0.2 mtu lock 1400 congctl cubic
ip route add 10.205.0.1/32 dev veth0

path=/usr/sbin:/usr/bin:/sbin:/bin
plain() { "$@" env -i PATH="$path" "$binary"; }
memcheck() {
  local name=$1
  shift
  "$@" env -i PATH="$path" valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --error-exitcode=99 --track-fds=yes --log-file="$out/$name.log" \
    "$binary"
}
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

cd "$out"
set +e
plain >root.plain 2>root.plain-err
memcheck root >root.out 2>root.err
echo $? >root.status
plain "${nobody[@]}" >nobody.plain 2>nobody.plain-err
memcheck nobody "${nobody[@]}" >nobody.out 2>nobody.err
echo $? >nobody.status
memcheck closed >&- 2>closed.err
echo $? >closed.status
exit 0
WORLD

unshare --net --mount bash "$work/world.sh" "$binary" "$work" "$PWD/scripts/private-netns-dir.sh" || {
  say "the world could not be built"
  exit 1
}

# Prints each descriptor above 2 that valgrind found open at exit and that
# the program opened itself (not "<inherited from parent>").
descriptors_left_open() {
  awk '
    match($0, /Open [^:]*(descriptor|socket) [0-9]+:/) {
      words = split(substr($0, RSTART, RLENGTH - 1), word, " ")
      opened = $0
      getline
      if (word[words] + 0 > 2 && $0 !~ /<inherited from parent>/) print opened
    }' "$1"
}

# Nothing in use at exit.
heap_freed() {
  grep -q 'All heap blocks were freed' "$1" && return 0
  local kind
  for kind in 'definitely lost' 'indirectly lost' 'possibly lost' 'still reachable'; do
    grep -q "$kind: 0 bytes in 0 blocks" "$1" || return 1
  done
}

failed=0
fail() {
  say "$1: $2"
  failed=1
}

check() {
  local name=$1 dir=$work/shared
  local log=$dir/$name.log
  [[ -s $log ]] || { fail "$name" "no valgrind log"; return; }
  [[ $(<"$dir/$name.status") == 0 ]] || fail "$name" "exit status $(<"$dir/$name.status")"
  grep -q 'ERROR SUMMARY: 0 errors' "$log" || fail "$name" "memory errors or leaks"
  heap_freed "$log" || fail "$name" "memory in use at exit"
  grep -q 'FILE DESCRIPTORS:' "$log" || fail "$name" "no descriptor summary"
  local open
  open=$(descriptors_left_open "$log")
  [[ -z $open ]] || fail "$name" "descriptors left open:"$'\n'"$open"
  [[ ! -s $dir/$name.err ]] || fail "$name" "standard error: $(<"$dir/$name.err")"
  if [[ -e $dir/$name.plain ]]; then
    [[ ! -s $dir/$name.plain-err ]] || fail "$name" "standard error without valgrind"
    cmp -s "$dir/$name.plain" "$dir/$name.out" || fail "$name" "report differs under valgrind"
    grep -q '^Routes in main namespace:' "$dir/$name.out" || fail "$name" "report incomplete"
  fi
}

check root
grep -q 'Peer in namespace: alpha as eth0' "$work/shared/root.out" ||
  fail root "peer in alpha not reported"
grep -q 'Peer in namespace: beta as pb' "$work/shared/root.out" ||
  fail root "peer in beta not reported"
check nobody
! grep -q 'Peer in namespace' "$work/shared/nobody.out" ||
  fail nobody "a peer was entered without privilege"
check closed

if (( failed )); then
  for log in "$work"/shared/*.log; do
    echo "----- ${log##*/}"
    cat "$log"
  done
  exit 1
fi
say "clean: no memory errors, no leaks, no descriptors left open"
