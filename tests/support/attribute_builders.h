// SPDX-License-Identifier: Apache-2.0
// Test support: builders of the byte strings that replies are made of, for
// crafting payloads by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "bytes/byte_reader.h"
#include "netstate/wire/attributes.h"
#include "support/byte_writer.h"

namespace vethdiag::test {

using Buffer = std::vector<std::uint8_t>;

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

// A text with its terminating zero byte, as the kernel sends names.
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

}  // namespace vethdiag::test
