# SPDX-License-Identifier: Apache-2.0
"""Writes route seeds with lightweight-tunnel encapsulations, which the
capture world's kernel cannot make: MPLS (also per next hop), SEG6, BPF and
SEG6 local, laid out as <linux/lwtunnel.h>, <linux/mpls_iptunnel.h>,
<linux/seg6_iptunnel.h> and <linux/seg6_local.h> define them, in the order
the kernel dumps them.

    python3 fuzz/capture/craft.py fuzz/corpus"""

import socket
import struct
import sys

import seeds
from seeds import attribute, u32

RTA_DST, RTA_OIF, RTA_GATEWAY, RTA_MULTIPATH, RTA_TABLE = 1, 4, 5, 9, 15
RTA_ENCAP_TYPE, RTA_ENCAP = 21, 22
ENCAP_MPLS, ENCAP_SEG6, ENCAP_BPF, ENCAP_SEG6_LOCAL = 1, 5, 6, 7
MPLS_IPTUNNEL_DST, MPLS_IPTUNNEL_TTL = 1, 2
SEG6_IPTUNNEL_SRH = 1
SEG6_IPTUN_MODE_ENCAP = 1
LWT_BPF_IN, LWT_BPF_OUT, LWT_BPF_XMIT, LWT_BPF_XMIT_HEADROOM = 1, 2, 3, 4
LWT_BPF_PROG_FD, LWT_BPF_PROG_NAME = 1, 2
(SEG6_LOCAL_ACTION, SEG6_LOCAL_SRH, SEG6_LOCAL_TABLE, SEG6_LOCAL_NH4, SEG6_LOCAL_NH6,
 SEG6_LOCAL_IIF, SEG6_LOCAL_OIF, SEG6_LOCAL_BPF, SEG6_LOCAL_VRFTABLE, SEG6_LOCAL_COUNTERS,
 SEG6_LOCAL_FLAVORS) = range(1, 12)
SEG6_LOCAL_BPF_PROG, SEG6_LOCAL_BPF_PROG_NAME = 1, 2
SEG6_LOCAL_CNT_PAD, SEG6_LOCAL_CNT_PACKETS, SEG6_LOCAL_CNT_BYTES, SEG6_LOCAL_CNT_ERRORS = 1, 2, 3, 4
SEG6_LOCAL_FLV_OPERATION, SEG6_LOCAL_FLV_LCBLOCK_BITS, SEG6_LOCAL_FLV_LCNODE_FN_BITS = 1, 2, 3
END_X, END_B6_ENCAP, END_DT4, END_BPF = 2, 10, 16, 15


def ipv4(text):
    return socket.inet_pton(socket.AF_INET, text)


def ipv6(text):
    return socket.inet_pton(socket.AF_INET6, text)


def labels(*stack):
    """A label stack, big-endian, the bottom-of-stack bit on the last entry."""
    return b"".join(struct.pack(">I", (label << 12) | ((i + 1 == len(stack)) << 8))
                    for i, label in enumerate(stack))


def srh(*segments):
    header = struct.pack("=BBBBBBH", 41, 2 * len(segments), 4, len(segments) - 1,
                         len(segments) - 1, 0, 0)
    return header + b"".join(ipv6(s) for s in segments)


def encap(kind, payload):
    return attribute(RTA_ENCAP, payload) + attribute(RTA_ENCAP_TYPE, struct.pack("=H", kind))


def route(destination, attributes):
    header = struct.pack("=BBBBBBBBI", socket.AF_INET, 16, 0, 0, 254, 4, 0, 1, 0)
    return header + attribute(RTA_TABLE, u32(254)) + attribute(RTA_DST, ipv4(destination)) + attributes


def next_hop(index, attributes):
    return struct.pack("=HBBi", 8 + len(attributes), 0, 0, index) + attributes


MPLS = attribute(MPLS_IPTUNNEL_DST, labels(100, 200)) + attribute(MPLS_IPTUNNEL_TTL, b"\x40")
SEG6 = attribute(SEG6_IPTUNNEL_SRH, struct.pack("=i", SEG6_IPTUN_MODE_ENCAP) +
                 srh("2001:db8::a", "2001:db8::b"))
BPF = (attribute(LWT_BPF_IN, attribute(LWT_BPF_PROG_NAME, b"lwt_in\0")) +
       attribute(LWT_BPF_XMIT, attribute(LWT_BPF_PROG_FD, u32(3)) +
                 attribute(LWT_BPF_PROG_NAME, b"lwt_xmit\0")) +
       attribute(LWT_BPF_XMIT_HEADROOM, u32(14)))
SEG6_LOCAL_X = attribute(SEG6_LOCAL_ACTION, u32(END_X)) + attribute(SEG6_LOCAL_NH6, ipv6("fe80::1"))
SEG6_LOCAL_B6 = (attribute(SEG6_LOCAL_ACTION, u32(END_B6_ENCAP)) +
                 attribute(SEG6_LOCAL_SRH, srh("2001:db8::c")))
SEG6_LOCAL_DT4 = (attribute(SEG6_LOCAL_ACTION, u32(END_DT4)) +
                  attribute(SEG6_LOCAL_VRFTABLE, u32(100)) +
                  attribute(SEG6_LOCAL_COUNTERS,
                            attribute(SEG6_LOCAL_CNT_PAD, b"") +
                            attribute(SEG6_LOCAL_CNT_PACKETS, struct.pack("=Q", 7)) +
                            attribute(SEG6_LOCAL_CNT_BYTES, struct.pack("=Q", 700)) +
                            attribute(SEG6_LOCAL_CNT_ERRORS, struct.pack("=Q", 0))))
SEG6_LOCAL_BPF = (attribute(SEG6_LOCAL_ACTION, u32(END_BPF)) +
                  attribute(SEG6_LOCAL_BPF, attribute(SEG6_LOCAL_BPF_PROG, u32(9)) +
                            attribute(SEG6_LOCAL_BPF_PROG_NAME, b"end_bpf\0")) +
                  attribute(SEG6_LOCAL_TABLE, u32(254)) + attribute(SEG6_LOCAL_NH4, ipv4("10.1.1.1")) +
                  attribute(SEG6_LOCAL_IIF, u32(2)) + attribute(SEG6_LOCAL_OIF, u32(3)) +
                  attribute(SEG6_LOCAL_FLAVORS,
                            attribute(SEG6_LOCAL_FLV_OPERATION, u32(1 << 4)) +
                            attribute(SEG6_LOCAL_FLV_LCBLOCK_BITS, b"\x20") +
                            attribute(SEG6_LOCAL_FLV_LCNODE_FN_BITS, b"\x10")))

GATEWAY_OIF = attribute(RTA_GATEWAY, ipv4("192.168.1.1")) + attribute(RTA_OIF, u32(2))
ROUTES = {
    "encap-mpls": route("10.70.0.0", GATEWAY_OIF + encap(ENCAP_MPLS, MPLS)),
    "encap-seg6": route("10.71.0.0", attribute(RTA_OIF, u32(2)) + encap(ENCAP_SEG6, SEG6)),
    "encap-bpf": route("10.72.0.0", GATEWAY_OIF + encap(ENCAP_BPF, BPF)),
    "encap-seg6local-end-x": route("10.73.0.0", attribute(RTA_OIF, u32(2)) +
                                   encap(ENCAP_SEG6_LOCAL, SEG6_LOCAL_X)),
    "encap-seg6local-end-b6": route("10.74.0.0", attribute(RTA_OIF, u32(2)) +
                                    encap(ENCAP_SEG6_LOCAL, SEG6_LOCAL_B6)),
    "encap-seg6local-end-dt4": route("10.75.0.0", attribute(RTA_OIF, u32(2)) +
                                     encap(ENCAP_SEG6_LOCAL, SEG6_LOCAL_DT4)),
    "encap-seg6local-end-bpf": route("10.76.0.0", attribute(RTA_OIF, u32(2)) +
                                     encap(ENCAP_SEG6_LOCAL, SEG6_LOCAL_BPF)),
    "encap-mpls-next-hops": route("10.77.0.0", attribute(
        RTA_MULTIPATH,
        next_hop(2, attribute(RTA_GATEWAY, ipv4("192.168.1.1")) + encap(ENCAP_MPLS, MPLS)) +
        next_hop(3, attribute(RTA_GATEWAY, ipv4("192.168.2.1")) +
                 encap(ENCAP_MPLS, attribute(MPLS_IPTUNNEL_DST, labels(300)))))),
}
ENCAPS = {"mpls": MPLS, "seg6": SEG6, "bpf": BPF, "seg6local-end-bpf": SEG6_LOCAL_BPF,
          "seg6local-end-dt4": SEG6_LOCAL_DT4}


def main(out):
    for name, payload in ROUTES.items():
        seeds.write(f"{out}/route", name, payload)
    for name, payload in ENCAPS.items():
        seeds.write(f"{out}/attributes", f"encap-{name}", payload)
    dump = b"".join(seeds.message(seeds.RTM_NEWROUTE, p) for p in ROUTES.values())
    done = seeds.message(seeds.NLMSG_DONE, struct.pack("=i", 0))
    seeds.write(f"{out}/exchange", "routes-encap", seeds.scene(seeds.OP_ROUTES, [dump, done]))


if __name__ == "__main__":
    main(sys.argv[1])
