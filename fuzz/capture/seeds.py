# SPDX-License-Identifier: Apache-2.0
"""Encoding shared by the capture and the hand-made seeds: netlink
messages, attribute lists, and the scene format of the exchange target
(see exchange_fuzz.cc). Everything is in host byte order, as on the wire."""

import os
import struct

NLMSG_ERROR = 2
NLMSG_DONE = 3
NLM_F_MULTI = 0x2
RTM_NEWLINK = 16
RTM_NEWADDR = 20
RTM_NEWROUTE = 24

# Operations and switches of the exchange target's scene.
OP_EXCHANGE, OP_COLLECT, OP_LINKS, OP_LOOKUP, OP_ADDRESSES, OP_ROUTES, OP_NSID = range(7)
STAMP_SEQUENCE = 0x01
STAMP_PORT_ID = 0x02
ORIGIN_KERNEL, ORIGIN_FOREIGN, ORIGIN_RECEIVE_FAILS = range(3)
OWN_PORT_ID = 4242


def align4(length):
    return (length + 3) & ~3


def attribute(kind, value):
    raw = struct.pack("=HH", 4 + len(value), kind) + value
    return raw + b"\0" * (align4(len(raw)) - len(raw))


def u32(value):
    return struct.pack("=I", value)


def message(kind, payload, flags=NLM_F_MULTI, sequence=1, port_id=OWN_PORT_ID):
    raw = struct.pack("=IHHII", 16 + len(payload), kind, flags, sequence, port_id) + payload
    return raw + b"\0" * (align4(len(raw)) - len(raw))


def split_attributes(data):
    """(type, value) pairs of a well-formed attribute list."""
    out, offset = [], 0
    while offset + 4 <= len(data):
        length, kind = struct.unpack_from("=HH", data, offset)
        if length < 4 or offset + length > len(data):
            break
        out.append((kind, data[offset + 4 : offset + length]))
        offset += align4(length)
    return out


def split_messages(datagram):
    """(type, flags, payload) of each message of a datagram."""
    out, offset = [], 0
    while offset + 16 <= len(datagram):
        length, kind, flags = struct.unpack_from("=IHH", datagram, offset)
        if length < 16 or offset + length > len(datagram):
            break
        out.append((kind, flags, datagram[offset + 16 : offset + length]))
        offset += align4(length)
    return out


def scene(operation, datagrams, accepted_type=0, index=0, family=0, stop_after=255,
          switches=STAMP_SEQUENCE | STAMP_PORT_ID, foreign_port_id=77, error_number=0):
    """An input of the exchange target: the scene, then one record a datagram.
    A datagram is bytes, or (bytes, origin)."""
    out = struct.pack("=BBHIIiBBBB", operation, switches, accepted_type, OWN_PORT_ID,
                      foreign_port_id, index, stop_after, error_number, family, 0)
    for datagram in datagrams:
        data, origin = datagram if isinstance(datagram, tuple) else (datagram, ORIGIN_KERNEL)
        out += struct.pack("=HB", len(data), origin) + data
    return out


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)
