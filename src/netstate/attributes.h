// Routing-netlink attributes (rtattr): a 2-byte length that counts the
// 4-byte header, a 2-byte type, the value, then padding to 4 bytes.
#pragma once

#include <linux/rtnetlink.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netstate/byte_reader.h"

namespace vethdiag {

struct Attribute {
  std::uint16_t type = 0;
  Bytes value;
};

inline constexpr std::size_t kAttributeHeaderSize = sizeof(rtattr);

// Walks an attribute list, handing each attribute to `visit` (which answers
// false to stop the walk as failed). False when the walk was stopped or an
// rta_len is below 4 or runs past the bytes that remain; a remainder under
// 4 bytes is ignored. Nothing is allocated.
template <typename Visit>
bool forEachAttribute(Bytes bytes, Visit&& visit) {
  std::size_t offset = 0;
  while (fitsWithin(offset, kAttributeHeaderSize, bytes.size())) {
    const auto header = *loadAt<rtattr>(bytes, offset);
    const std::size_t length = header.rta_len;
    if (length < kAttributeHeaderSize || !fitsWithin(offset, length, bytes.size())) return false;
    const Attribute attribute{header.rta_type, bytes.subspan(offset + kAttributeHeaderSize,
                                                             length - kAttributeHeaderSize)};
    if (!visit(attribute)) return false;
    offset += align4(length);
  }
  return true;
}

// Splits an attribute list. Returns nothing when an rta_len is below 4 or
// runs past the bytes that remain; a remainder under 4 bytes is ignored.
std::optional<std::vector<Attribute>> parseAttributes(Bytes bytes);

// The first 4 value bytes as a host-order 32-bit number; nothing when shorter.
std::optional<std::uint32_t> attributeU32(const Attribute& attribute);

// The value less its terminating byte; nothing when the value is empty.
std::optional<std::string> attributeString(const Attribute& attribute);

// Appends one attribute with its padding, for building requests.
void appendAttribute(std::vector<std::uint8_t>& out, std::uint16_t type, Bytes value);
void appendAttributeU32(std::vector<std::uint8_t>& out, std::uint16_t type, std::uint32_t value);

}  // namespace vethdiag
