#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Shows the report in a throwaway world, on your own terminal.
# The usage text is in usage() below (--help).
set -euo pipefail

SELF=$(readlink -f "${BASH_SOURCE[0]}")
REPO=$(dirname "$(dirname "$SELF")")
readonly SELF REPO
readonly MARKER=VETHDIAG_TRY_WORLD
# shellcheck source=private-netns-dir.sh
source "$REPO/scripts/private-netns-dir.sh"

say() { printf 'try-world: %s\n' "$*" >&2; }
die() {
  say "$*"
  exit 1
}

usage() {
  cat <<'USAGE'
Shows the report in a throwaway world, on your own terminal.

  scripts/try-world.sh [BINARY]      (as root)

The script starts itself again under `unshare --net --mount`: a fresh
network namespace and a private mount namespace, with a tmpfs over /run
(the directory /var/run points to) and an empty /var/run/netns in it.
Inside, it builds a small world:

  blue     a named namespace, its eth0 the peer of to-blue, with a default
           route back through to-blue
  green    a named namespace, its eth0 the peer of to-green, with a default
           route back through to-green and its loopback left down
  (none)   a namespace without a name in /var/run/netns, holding the peer
           of to-hidden: that peer is "not found"

then runs the report there with your environment, so colour works as it
would on the host. When the report ends the world ends with it: its
namespaces, interfaces, routes and mounts vanish with the last process
in them. The host's interfaces, routes and /run/netns are never touched;
before it changes anything, the script checks that it runs in its own
fresh namespaces and refuses otherwise.

BINARY defaults to build/release/src/vethdiag, built with cmake there
when it does not exist yet. Needs root, unshare (util-linux) and ip
(iproute2).
USAGE
}

# ---------------------------------------------------------------- host side

find_binary() {
  if (($# > 0)); then
    [[ -x $1 ]] || die "$1 is not an executable file"
    readlink -f "$1"
    return
  fi
  local build=$REPO/build/release
  if [[ ! -x $build/src/vethdiag ]]; then
    command -v cmake >/dev/null || die "no binary at $build/src/vethdiag and no cmake to build it"
    say "building vethdiag in $build"
    (cd "$REPO" && cmake --preset release >/dev/null)
    cmake --build "$build" --target vethdiag -j "$(nproc)" >/dev/null
  fi
  readlink -f "$build/src/vethdiag"
}

host() {
  case ${1:-} in
    -h | --help)
      usage
      return
      ;;
  esac
  [[ $EUID -eq 0 ]] || die "needs root to build namespaces"
  local tool
  for tool in unshare ip setpriv; do
    command -v "$tool" >/dev/null || die "$tool not found (Debian packages util-linux and iproute2)"
  done
  local binary
  binary=$(find_binary "$@")
  # unshare without --fork executes this script in place: the same process,
  # whose process id the world checks for, now in new namespaces.
  export "$MARKER=$$"
  exec unshare --net --mount --propagation private -- bash "$SELF" --in-world "$binary"
}

# ------------------------------------------------------------ inside the world

# Refuses unless this process was started by host() above. That it really
# sits in network and mount namespaces of its own, still empty, is checked
# by private_netns_dir before anything is changed.
check_own_world() {
  [[ ${!MARKER:-} == "$$" ]] || die "refusing: not started by this script's own unshare"
}

build_world() {
  ip link set lo up

  ip netns add blue
  ip link add to-blue address 02:00:00:00:01:01 type veth \
    peer name eth0 address 02:00:00:00:01:02 netns blue
  ip addr add 10.1.0.1/24 dev to-blue
  ip link set to-blue up
  ip -n blue link set lo up
  ip -n blue addr add 10.1.0.2/24 dev eth0
  ip -n blue link set eth0 up
  ip -n blue route add default via 10.1.0.1

  ip netns add green
  ip link add to-green address 02:00:00:00:02:01 type veth \
    peer name eth0 address 02:00:00:00:02:02 netns green
  ip addr add 10.2.0.1/24 dev to-green
  ip link set to-green up
  ip -n green addr add 10.2.0.2/24 dev eth0
  ip -n green link set eth0 up
  ip -n green route add default via 10.2.0.1

  # A namespace that only a process holds, as a container runtime's often
  # is: no entry in /var/run/netns. The process dies with this script.
  setpriv --pdeathsig KILL -- unshare --net -- sleep infinity &
  HIDDEN=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [[ $(readlink "/proc/$HIDDEN/ns/net") == "$(readlink /proc/self/ns/net)" ]] || break
    sleep 0.05
  done
  ip link add to-hidden address 02:00:00:00:03:01 type veth \
    peer name eth0 address 02:00:00:00:03:02 netns "$HIDDEN"
  ip addr add 10.3.0.1/24 dev to-hidden
  ip link set to-hidden up

  ip route add 10.20.0.0/16 via 10.2.0.2
  ip route add default via 10.1.0.2
}

world() {
  local binary=$1
  check_own_world
  HIDDEN=
  trap '[[ -z $HIDDEN ]] || kill "$HIDDEN" 2>/dev/null || true' EXIT
  private_netns_dir try-netns || exit 1
  build_world
  # Your environment, less this script's marker: colour as on the host.
  local status=0
  env -u "$MARKER" "$binary" || status=$?
  return "$status"
}

main() {
  if [[ ${1:-} == --in-world ]]; then
    shift
    world "$@"
  else
    host "$@"
  fi
}

main "$@"
