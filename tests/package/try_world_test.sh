#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Checks scripts/try-world.sh: its report is the one the README shows, the
# host is the same after it as before, and it refuses to build anything
# where it is not in a fresh world of its own.
#
#   tests/package/try_world_test.sh SOURCE_DIR BINARY
#
# Needs root; without it skips (status 77) with the reason, and under
# CI=true fails instead.
set -euo pipefail

source_dir=$(readlink -f "$1")
binary=$(readlink -f "$2")
script=$source_dir/scripts/try-world.sh
readonly PATH_ONLY=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

say() { echo "try_world_test: $*"; }
unavailable() {
  if [[ -n ${CI:-} ]]; then say "$1"; exit 1; fi
  say "skipped: $1"
  exit 77
}
failed=0
fail() {
  say "FAILED: $*"
  failed=1
}

((EUID == 0)) || unavailable "needs root (unshare --net --mount, ip netns)"
for tool in unshare ip setpriv; do
  command -v "$tool" >/dev/null || unavailable "$tool not found (util-linux, iproute2)"
done

work=$(mktemp -d /tmp/vethdiag-try-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Every process this test starts inherits a token of this run alone, so that
# a try-world run of someone else on the same machine is not taken for one
# left behind by this one.
readonly TOKEN="VETHDIAG_TRY_WORLD_TEST=$$.$RANDOM$RANDOM"

# What of the host the script could change: interfaces, addresses, routes,
# named namespaces, this mount namespace's mounts, and processes of its
# own (they carry this run's token in their environment).
host_state() {
  ip -o link show | sed 's/ qdisc .*//'
  ip -o -4 addr show
  ip -4 route show table all
  ls -A /var/run/ 2>&1
  ls -A /var/run/netns/ 2>&1 || true
  awk '{print $5, $9, $10}' /proc/self/mountinfo
  grep -l -a -F "$TOKEN" /proc/[0-9]*/environ 2>/dev/null |
    grep -v -e "^/proc/$$/" -e "^/proc/$BASHPID/" || true
}

host_state >"$work/before"

# The README's sample is the second fenced block under "Try it", after the
# one that holds the command.
awk '/^## Try it/ {inside = 1}
     inside && /^```/ {if (++fence == 4) exit; next}
     inside && fence == 3 {print}' "$source_dir/README.md" >"$work/readme-sample"
[[ -s $work/readme-sample ]] || fail "no sample report under the README's \"Try it\""

status=0
env -i PATH="$PATH_ONLY" "$TOKEN" "$script" "$binary" >"$work/out" 2>"$work/err" || status=$?
((status == 0)) || fail "exit status $status: $(cat "$work/err")"
[[ ! -s $work/err ]] || fail "standard error: $(cat "$work/err")"
if ! cmp -s "$work/readme-sample" "$work/out"; then
  diff -u "$work/readme-sample" "$work/out" || true
  fail "the report differs from the README's sample (- README, + script)"
fi
grep -qx '   Peer in namespace: blue as eth0' "$work/out" || fail "peer in blue not found"
grep -qx '   Peer in namespace: green as eth0' "$work/out" || fail "peer in green not found"
grep -A3 -x 'to-hidden .*' "$work/out" | grep -q 'Peer not found' ||
  fail "the peer in the unnamed namespace is not reported as not found"

# The unnamed namespace's holder ends with the world.
for ((i = 0; i < 50; i++)); do
  host_state >"$work/after"
  cmp -s "$work/before" "$work/after" && break
  sleep 0.1
done
if ! cmp -s "$work/before" "$work/after"; then
  diff -u "$work/before" "$work/after" || true
  fail "the host changed (- before, + after)"
fi

# Refusals: each must end with status 1 before anything is built.
refuse() {
  local what=$1 status=0
  shift
  env -i PATH="$PATH_ONLY" "$TOKEN" "$@" >"$work/refused.out" 2>"$work/refused.err" || status=$?
  ((status == 1)) || fail "$what: exit status $status, expected 1"
  grep -q 'refusing' "$work/refused.err" || fail "$what: no refusal: $(cat "$work/refused.err")"
  [[ ! -s $work/refused.out ]] || fail "$what: wrote a report"
  host_state >"$work/after"
  cmp -s "$work/before" "$work/after" || fail "$what: the host changed"
}
# Asked to act as the world on the host itself, without and with a marker
# that matches its process id.
refuse "world step on the host" "$script" --in-world "$binary"
refuse "world step on the host with a forged marker" \
  bash -c 'export VETHDIAG_TRY_WORLD=$$; exec "$0" --in-world "$1"' "$script" "$binary"
# In new namespaces that are not fresh: an interface already there.
refuse "world step in a used network namespace" unshare --net --mount \
  bash -c 'ip link add name busy0 type veth peer name busy1 &&
           export VETHDIAG_TRY_WORLD=$$ && exec "$0" --in-world "$1"' "$script" "$binary"

((failed == 0)) || exit 1
say "report as in the README, host unchanged, refusals hold"
