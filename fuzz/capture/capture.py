# SPDX-License-Identifier: Apache-2.0
"""Sends vethdiag's requests to the kernel of the calling namespace and
writes what comes back as seed corpora: single payloads for the decoders,
attribute lists for the attribute reader, and whole replies as scenes of
the exchange target. Run by world.sh inside a throwaway world."""

import os
import socket
import struct
import sys

import seeds

RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE, RTM_GETNSID = 18, 22, 26, 90
DUMP, LOOKUP, REQUEST = 0x0301, 0x0005, 0x0001
IFLA_IFNAME, IFLA_LINKINFO, IFLA_EXT_MASK = 3, 18, 29
RTA_DST, RTA_METRICS, RTA_MULTIPATH, RTA_TABLE = 1, 8, 9, 15
NETNSA_FD = 3

sequence = 0


def exchange(kind, flags, body):
    """The datagrams of one reply, read by the exchange's rules of ending."""
    global sequence
    sequence += 1
    sock = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW | socket.SOCK_CLOEXEC,
                         socket.NETLINK_ROUTE)
    try:
        sock.bind((0, 0))
        header = struct.pack("=IHHII", 16 + len(body), kind, flags, sequence, 0)
        sock.sendto(header + body, (0, 0))
        datagrams = []
        while True:
            datagram = sock.recv(65536)
            datagrams.append(datagram)
            for message_type, message_flags, _ in seeds.split_messages(datagram):
                if message_type in (seeds.NLMSG_DONE, seeds.NLMSG_ERROR):
                    return datagrams
                if not message_flags & seeds.NLM_F_MULTI:
                    return datagrams
    finally:
        sock.close()


def payloads(datagrams, accepted):
    return [p for d in datagrams for t, _, p in seeds.split_messages(d) if t == accepted]


def link_body(index=0):
    return struct.pack("=BxHiII", 0, 0, index, 0, 0) + seeds.attribute(IFLA_EXT_MASK, seeds.u32(1))


def link_name(payload):
    for kind, value in seeds.split_attributes(payload[16:]):
        if kind == IFLA_IFNAME:
            return value.rstrip(b"\0").decode()
    return "unnamed"


ROUTE_ATTRIBUTES = {1: "dst", 4: "oif", 5: "gateway", 6: "priority", 7: "prefsrc",
                    8: "metrics", 9: "multipath", 12: "cacheinfo", 15: "table", 18: "via",
                    20: "pref", 21: "encaptype", 22: "encap"}
ROUTE_TYPES = {1: "unicast", 2: "local", 3: "broadcast", 6: "blackhole", 7: "unreachable",
               8: "prohibit", 9: "throw", 5: "multicast"}
ADDRESS_ATTRIBUTES = {1: "address", 2: "local", 3: "label", 4: "broadcast", 6: "cacheinfo",
                      8: "flags", 9: "rtpriority", 11: "proto"}


def family_name(family):
    return {socket.AF_INET: "inet", socket.AF_INET6: "inet6"}.get(family, str(family))


def next_hops(value):
    """The attribute lists of the next hops of an RTA_MULTIPATH value."""
    hops, offset = [], 0
    while offset + 8 <= len(value):
        length = struct.unpack_from("=H", value, offset)[0]
        if length < 8:
            break
        hops.append(seeds.split_attributes(value[offset + 8 : offset + length]))
        offset += length
    return hops


def shape(attributes, names):
    def one(kind, value):
        name = names.get(kind, str(kind))
        if kind == RTA_METRICS and names is ROUTE_ATTRIBUTES:
            return f"{name}{len(seeds.split_attributes(value))}"
        if kind == RTA_MULTIPATH and names is ROUTE_ATTRIBUTES:
            return name + "".join("+" + shape(hop, names) for hop in next_hops(value))
        return name

    return "-".join(one(kind, value) for kind, value in attributes)


# Named by shape, so that replies of one shape share a file: one seed each.
def route_name(payload):
    family, _, _, _, table, _, _, route_type = struct.unpack_from("=8B", payload)
    attributes = seeds.split_attributes(payload[12:])
    table_id = dict(attributes).get(RTA_TABLE)
    table = struct.unpack("=I", table_id)[0] if table_id else table
    kind = ROUTE_TYPES.get(route_type, str(route_type))
    return f"{family_name(family)}-table{table}-{kind}-{shape(attributes, ROUTE_ATTRIBUTES)}"


def address_name(payload):
    family, prefix_length = payload[0], payload[1]
    attributes = seeds.split_attributes(payload[8:])
    values = dict(attributes)
    ptp = "-ptp" if 1 in values and 2 in values and values[1] != values[2] else ""
    return f"{family_name(family)}{ptp}-{prefix_length}-{shape(attributes, ADDRESS_ATTRIBUTES)}"


def save_links(out, prefix, datagrams):
    for payload in payloads(datagrams, seeds.RTM_NEWLINK):
        name = link_name(payload)
        seeds.write(f"{out}/link", f"{prefix}{name}", payload)
        attributes = payload[16:]
        if name in ("lo", "veth0"):
            seeds.write(f"{out}/attributes", f"{prefix}link-{name}", attributes)
        for kind, value in seeds.split_attributes(attributes):
            if kind == IFLA_LINKINFO:
                seeds.write(f"{out}/attributes", f"{prefix}linkinfo-{name}", value)


def save_addresses(out, prefix, datagrams):
    for n, payload in enumerate(payloads(datagrams, seeds.RTM_NEWADDR)):
        seeds.write(f"{out}/address", address_name(payload), payload)
        if n < 2:
            seeds.write(f"{out}/attributes", f"{prefix}address-{n}", payload[8:])


def save_routes(out, prefix, datagrams):
    for payload in payloads(datagrams, seeds.RTM_NEWROUTE):
        name = route_name(payload)
        seeds.write(f"{out}/route", name, payload)
        for kind, value in seeds.split_attributes(payload[12:]):
            if kind == RTA_METRICS:
                seeds.write(f"{out}/attributes", f"{prefix}metrics-{name}", value)
            if kind == RTA_MULTIPATH:
                seeds.write(f"{out}/attributes", f"{prefix}route-{name}", payload[12:])


def index_of(datagrams, wanted):
    for payload in payloads(datagrams, seeds.RTM_NEWLINK):
        if link_name(payload) == wanted:
            return struct.unpack_from("=i", payload, 4)[0]
    return 0


def main(out, prefix, netns_file):
    exchange_dir = f"{out}/exchange"
    links = exchange(RTM_GETLINK, DUMP, link_body())
    save_links(out, prefix, links)
    seeds.write(exchange_dir, f"{prefix}links", seeds.scene(seeds.OP_LINKS, links))
    seeds.write(exchange_dir, f"{prefix}links-exchange",
                seeds.scene(seeds.OP_EXCHANGE, links, accepted_type=seeds.RTM_NEWLINK, stop_after=2))

    veth = index_of(links, "veth0") or index_of(links, "veth1")
    for name, index in (("present", veth), ("missing", 9999), ("zero", 0)):
        lookup = exchange(RTM_GETLINK, LOOKUP, link_body(index))
        seeds.write(exchange_dir, f"{prefix}lookup-{name}",
                    seeds.scene(seeds.OP_LOOKUP, lookup, index=index))

    inet = exchange(RTM_GETADDR, DUMP, struct.pack("=BBBBI", socket.AF_INET, 0, 0, 0, 0))
    every = exchange(RTM_GETADDR, DUMP, struct.pack("=BBBBI", socket.AF_UNSPEC, 0, 0, 0, 0))
    save_addresses(out, prefix, every)
    seeds.write(exchange_dir, f"{prefix}addresses",
                seeds.scene(seeds.OP_ADDRESSES, inet, index=veth, family=socket.AF_INET))
    seeds.write(exchange_dir, f"{prefix}addresses-collect",
                seeds.scene(seeds.OP_COLLECT, every, accepted_type=seeds.RTM_NEWADDR))

    rtmsg = lambda family: struct.pack("=BBBBBBBBI", family, 0, 0, 0, 0, 0, 0, 0, 0)
    routes = exchange(RTM_GETROUTE, DUMP, rtmsg(socket.AF_INET))
    save_routes(out, prefix, routes)
    save_routes(out, prefix, exchange(RTM_GETROUTE, DUMP, rtmsg(socket.AF_INET6)))
    seeds.write(exchange_dir, f"{prefix}routes", seeds.scene(seeds.OP_ROUTES, routes))

    if netns_file:
        fd = os.open(netns_file, os.O_RDONLY | os.O_CLOEXEC)
        body = struct.pack("=Bxxx", socket.AF_UNSPEC) + seeds.attribute(NETNSA_FD, seeds.u32(fd))
        nsid = exchange(RTM_GETNSID, REQUEST, body)
        os.close(fd)
        seeds.write(exchange_dir, f"{prefix}nsid", seeds.scene(seeds.OP_NSID, nsid))


if __name__ == "__main__":
    args = sys.argv[1:] + [""] * 2
    main(args[0], args[1], args[2])
