#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Builds a throwaway network world and captures the kernel's replies to the
# requests vethdiag makes, as seed corpora for the fuzz targets. Run by
# hand as root when the corpora are to be renewed; CI never runs it.
#
#   fuzz/capture/world.sh OUTPUT_DIR
#
# The world lives in a fresh network and mount namespace, with a tmpfs over
# /run, so the host's interfaces, routes and namespaces are untouched.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUTPUT_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)

if [[ "${VETHDIAG_CAPTURE_WORLD:-}" != inside ]]; then
  exec env VETHDIAG_CAPTURE_WORLD=inside unshare --net --mount "$0" "$out"
fi

source "$here/../../scripts/private-netns-dir.sh"
private_netns_dir vethdiag-capture

ip link set lo up

# veth0's peer lives in a named namespace, so veth0 carries a link-netnsid;
# veth2 and veth3 are both here, veth3 a bridge port.
ip link add veth0 type veth peer name veth1
ip link add veth2 type veth peer name veth3
ip netns add peer1
ip link set veth1 netns peer1
ip link add br0 type bridge
ip link set veth3 master br0
ip tuntap add dev tap0 mode tap
ip link set veth2 mtu 1400
for link in veth0 veth2 veth3 br0 tap0; do ip link set "$link" up; done
ip -n peer1 link set lo up
ip -n peer1 link set veth1 up
ip -n peer1 addr add 192.168.1.20/24 dev veth1
ip -n peer1 route add default via 192.168.1.10

ip addr add 192.168.1.10/24 dev veth0
ip addr add 192.168.2.10/24 dev veth2
ip addr add 10.0.0.1 peer 10.0.0.2/32 dev veth2
ip addr add 172.16.0.1/16 dev br0
ip addr add 2001:db8::1/64 dev veth0 nodad
ip addr add fe80::10/64 dev veth2 nodad

ip route add default via 192.168.1.1 dev veth0
ip route add 10.10.0.0/16 nexthop via 192.168.1.1 dev veth0 weight 1 \
  nexthop via 192.168.2.1 dev veth2 weight 2
ip route add 10.20.0.0/16 via inet6 fe80::1 dev veth0
ip route add 10.21.0.0/16 nexthop via inet6 fe80::1 dev veth0 nexthop via 192.168.2.1 dev veth2
ip route add 10.30.0.0/16 via 192.168.1.1 dev veth0 mtu lock 1400 advmss 1360 congctl cubic
ip route add 10.31.0.0/16 via 192.168.1.1 dev veth0 congctl lock reno
ip route add blackhole 10.40.0.0/16
ip route add unreachable 10.41.0.0/16
ip route add prohibit 10.42.0.0/16
ip route add 10.50.0.0/16 dev veth0 table 1000
ip route add 10.51.0.0/16 via 192.168.1.1 table 100
ip route add 10.60.0.0/24 dev veth2 src 192.168.2.10 metric 50
ip -6 route add 2001:db8:1::/48 via 2001:db8::2 dev veth0
ip -6 route add 2001:db8:2::/48 nexthop via 2001:db8::2 dev veth0 nexthop via fe80::3 dev veth2

python3 "$here/capture.py" "$out" "" /run/netns/peer1
ip netns exec peer1 python3 "$here/capture.py" "$out" peer1- ""
