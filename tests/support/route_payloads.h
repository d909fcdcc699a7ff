// Test support: builders for crafted route payloads, shared by the route
// decoder and encapsulation tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "netstate/attributes.h"
#include "netstate/byte_reader.h"

namespace vethdiag::route_testing {

using Buffer = std::vector<std::uint8_t>;

enum : std::uint16_t {
  kRtaDst = 1,
  kRtaIif = 3,
  kRtaOif = 4,
  kRtaGateway = 5,
  kRtaPriority = 6,
  kRtaPrefsrc = 7,
  kRtaMetrics = 8,
  kRtaMultipath = 9,
  kRtaFlow = 11,
  kRtaTable = 15,
  kRtaVia = 18,
  kRtaEncapType = 21,
  kRtaEncap = 22,
};

constexpr std::uint8_t kInet = 2;
constexpr std::uint8_t kInet6 = 10;
constexpr std::uint8_t kMainTable = 254;
constexpr std::uint32_t kCloned = 0x200;

inline Buffer joined(std::initializer_list<Buffer> parts) {
  Buffer out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Sized first and filled with memcpy: inserting into an empty vector here
// trips a false stringop-overflow warning of g++ 12.
template <typename T>
Buffer bytesOf(T value) {
  Buffer out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

inline Buffer text(std::string_view s) {
  Buffer out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

inline Buffer attribute(std::uint16_t type, const Buffer& value) {
  Buffer out;
  appendAttribute(out, type, value);
  return out;
}

inline Buffer u32Attribute(std::uint16_t type, std::uint32_t value) {
  return attribute(type, bytesOf(value));
}

// An attribute header whose rta_len is given, not computed, so that a list
// can be made to run past its range.
inline Buffer rawAttribute(std::uint16_t length, std::uint16_t type, const Buffer& value) {
  return joined({bytesOf(length), bytesOf(type), value});
}

// rtmsg fields that the decoder reads; the rest stay 0.
struct Header {
  std::uint8_t family = kInet;
  std::uint8_t destinationLength = 0;
  std::uint8_t table = kMainTable;
  std::uint32_t flags = 0;
};

inline Buffer routePayload(const Header& header, const Buffer& attributes) {
  Buffer out = {header.family, header.destinationLength, 0, 0, header.table, 0, 0, 0};
  appendValue(out, header.flags);
  return joined({out, attributes});
}

// An rtnexthop whose rtnh_len covers its attributes.
inline Buffer nextHop(const Buffer& attributes, std::int32_t ifindex = 0) {
  Buffer out = bytesOf(static_cast<std::uint16_t>(8 + attributes.size()));
  out.push_back(0);  // rtnh_flags
  out.push_back(1);  // rtnh_hops
  appendValue(out, ifindex);
  return joined({out, attributes});
}

// An rtnexthop header with a chosen rtnh_len.
inline Buffer rawNextHop(std::uint16_t length) {
  return joined({bytesOf(length), {0, 0}, bytesOf(std::int32_t{0})});
}

inline Buffer via(std::uint16_t family, const Buffer& address) {
  return attribute(kRtaVia, joined({bytesOf(family), address}));
}

inline Buffer encap(std::uint16_t type, const Buffer& payload) {
  return joined({attribute(kRtaEncapType, bytesOf(type)), attribute(kRtaEncap, payload)});
}

}  // namespace vethdiag::route_testing
