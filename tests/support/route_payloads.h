// SPDX-License-Identifier: Apache-2.0
// Test support: builders of crafted route payloads, shared by the route
// decoder and encapsulation tests.
#pragma once

#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstdint>

#include "bytes/byte_reader.h"
#include "support/attribute_builders.h"

namespace vethdiag::test {

// rtmsg fields that the decoder reads; the rest stay 0.
struct Header {
  std::uint8_t family = AF_INET;
  std::uint8_t destinationLength = 0;
  std::uint8_t table = RT_TABLE_MAIN;
  std::uint32_t flags = 0;
};

inline Buffer routePayload(const Header& header, const Buffer& attributes) {
  rtmsg message{};
  message.rtm_family = header.family;
  message.rtm_dst_len = header.destinationLength;
  message.rtm_table = header.table;
  message.rtm_flags = header.flags;
  return joined({bytesOf(message), attributes});
}

// An rtnexthop whose rtnh_len covers its attributes.
inline Buffer nextHop(const Buffer& attributes, std::int32_t ifindex = 0) {
  rtnexthop hop{};
  hop.rtnh_len = static_cast<std::uint16_t>(sizeof hop + attributes.size());
  hop.rtnh_hops = 1;
  hop.rtnh_ifindex = ifindex;
  return joined({bytesOf(hop), attributes});
}

// An rtnexthop header with a chosen rtnh_len.
inline Buffer rawNextHop(std::uint16_t length) {
  rtnexthop hop{};
  hop.rtnh_len = length;
  return bytesOf(hop);
}

inline Buffer via(std::uint16_t family, const Buffer& address) {
  return attribute(RTA_VIA, joined({bytesOf(family), address}));
}

inline Buffer encap(std::uint16_t type, const Buffer& payload) {
  return joined({attribute(RTA_ENCAP_TYPE, bytesOf(type)), attribute(RTA_ENCAP, payload)});
}

}  // namespace vethdiag::test
