# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by the scripts that build throwaway worlds (the valgrind check,
# the try-it world, the package test, the benchmark, the fuzz corpus
# capture) after they have started themselves under `unshare --net
# --mount`.
#
#   private_netns_dir NAME
#
# ip and vethdiag both use /var/run/netns. This puts a tmpfs called NAME
# over it in this mount namespace only, which hides the host's named
# namespaces and keeps the world's off the host; where it does not exist,
# the tmpfs goes over the directory /var/run points to, and netns is made
# in it. Mounts made afterwards stay in this namespace too.
#
# Before it changes anything it refuses, with status 1, unless this shell
# sits in a world of its own: network and mount namespaces that it can
# name, that differ from its parent's (the one that ran unshare) and from
# process 1's where those can be read, and a network namespace that holds
# nothing but lo.
private_netns_dir() {
  local name=$1 ns own parent first links
  for ns in net mnt; do
    own=$(readlink "/proc/self/ns/$ns") || own=
    parent=$(readlink "/proc/$PPID/ns/$ns") || parent=
    first=$(readlink "/proc/1/ns/$ns" 2>/dev/null) || first=
    if [[ -z $own || -z $parent || $own == "$parent" || $own == "$first" ]]; then
      echo "refusing: not in a $ns namespace of its own" >&2
      return 1
    fi
  done
  links=$(ip -o link show | awk -F': ' '{print $2}' | paste -sd ' ')
  if [[ $links != lo ]]; then
    echo "refusing: this network namespace is not fresh (it holds $links)" >&2
    return 1
  fi
  mount --make-rprivate / &&
    if [[ -d /var/run/netns ]]; then
      mount -t tmpfs -o mode=0755 "$name" /var/run/netns
    else
      mount -t tmpfs -o mode=0755 "$name" "$(readlink -f /var/run)" && mkdir /var/run/netns
    fi
}
