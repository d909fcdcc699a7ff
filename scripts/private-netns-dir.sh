# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=sh
# Sourced by everything that builds a throwaway world (the end-to-end
# tests' worlds, the valgrind check, the try-it world, the package tests,
# the benchmark) after it has started itself under `unshare --net
# --mount`; plain sh, so that the tests' /bin/sh worlds source it too.
#
#   private_netns_dir NAME
#
# ip and vethdiag both use /var/run/netns. This puts a tmpfs called NAME
# over /run (the directory /var/run points to) in this mount namespace
# only, and makes netns in it: the host's named namespaces are hidden and
# the world's stay off the host. Never over the host's /run/netns itself,
# which may be removed while the world lives (the kernel then detaches
# the mounts on it in every namespace, and the world's namespaces would go
# with them). Mounts made afterwards stay in this namespace too.
#
# Before it changes anything it refuses, with status 1, unless this shell
# sits in a world of its own: network and mount namespaces that it can
# name, that differ from its parent's (the one that ran unshare) and from
# process 1's where those can be read, and a network namespace that holds
# nothing but lo.
private_netns_dir() (
  name=$1
  for ns in net mnt; do
    own=$(readlink "/proc/self/ns/$ns") || own=
    parent=$(readlink "/proc/$PPID/ns/$ns") || parent=
    first=$(readlink "/proc/1/ns/$ns" 2>/dev/null) || first=
    if [ -z "$own" ] || [ -z "$parent" ] || [ "$own" = "$parent" ] || [ "$own" = "$first" ]; then
      echo "refusing: not in a $ns namespace of its own" >&2
      exit 1
    fi
  done
  links=$(ip -o link show | awk -F': ' '{print $2}' | paste -sd ' ')
  if [ "$links" != lo ]; then
    echo "refusing: this network namespace is not fresh (it holds $links)" >&2
    exit 1
  fi
  run=$(readlink -f /var/run)
  mount --make-rprivate / &&
    mount -t tmpfs -o mode=0755 "$name" "$run" &&
    mkdir "$run/netns"
)
