// SPDX-License-Identifier: Apache-2.0
// Test support: writing wire formats into a byte vector, the other way
// round from netstate/wire's readers, to build the replies the tests and
// fuzz targets feed to them.
#pragma once

#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "bytes/byte_reader.h"
#include "netstate/wire/attributes.h"

namespace vethdiag::test {

// Writes `length` bytes at the end of `out`.
inline void appendBytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t length) {
  // Grown first and then filled: g++ 12 misreads an insert of raw bytes
  // into a freshly reserved vector as an overflow.
  const std::size_t at = out.size();
  out.resize(at + length);
  if (length != 0) std::memcpy(out.data() + at, bytes, length);
}

// Writes a value in host byte order at the end of `out`.
template <typename T>
void appendValue(std::vector<std::uint8_t>& out, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  appendBytes(out, &value, sizeof(T));
}

// Appends one attribute with its padding.
inline void appendAttribute(std::vector<std::uint8_t>& out, std::uint16_t type, Bytes value) {
  rtattr header{};
  header.rta_len = static_cast<std::uint16_t>(kAttributeHeaderSize + value.size());
  header.rta_type = type;
  appendValue(out, header);
  appendBytes(out, value.data(), value.size());
  out.resize(out.size() + (align4(header.rta_len) - header.rta_len), 0);
}

inline void appendAttributeU32(std::vector<std::uint8_t>& out, std::uint16_t type,
                               std::uint32_t value) {
  std::uint8_t raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  appendAttribute(out, type, Bytes(raw, sizeof raw));
}

}  // namespace vethdiag::test
