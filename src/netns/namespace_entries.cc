// SPDX-License-Identifier: Apache-2.0
#include "netns/namespace_entries.h"

#include <algorithm>
#include <cstring>

namespace vethdiag {

namespace {

// The first eight bytes of a name, the first the highest, zeros after its
// end: numbers compare as the bytes do, as long as they differ.
std::uint64_t leadingBytesOf(std::string_view name) {
  std::uint64_t value = 0;
  const std::size_t count = std::min(name.size(), sizeof value);
  for (std::size_t at = 0; at < count; ++at) {
    value |= std::uint64_t{static_cast<unsigned char>(name[at])} << (8 * (sizeof value - 1 - at));
  }
  return value;
}

// Room made at the first name, 2 KiB in all: most directories fit at once,
// and a larger one grows from there a few times instead of many.
constexpr std::size_t kFirstNames = 64;
constexpr std::size_t kFirstPoolBytes = kFirstNames * 8;

}  // namespace

void NamespaceEntries::add(const void* bytes, std::size_t size) {
  if (slots_.empty()) {
    slots_.reserve(kFirstNames);
    pool_.reserve(kFirstPoolBytes);
  }
  const std::size_t offset = pool_.size();
  pool_.resize(offset + size + 1);  // the zero byte included
  if (size != 0) std::memcpy(pool_.data() + offset, bytes, size);
  const std::string_view name(pool_.data() + offset, size);
  slots_.push_back({offset, size, leadingBytesOf(name)});
}

void NamespaceEntries::removeLast() {
  pool_.resize(slots_.back().offset);
  slots_.pop_back();
}

namespace {

// By unsigned byte value, a prefix first, as std::string_view compares;
// compared in line, since names are short and mostly differ late.
bool byteOrderLess(std::string_view one, std::string_view other) {
  const std::size_t common = std::min(one.size(), other.size());
  for (std::size_t at = 0; at < common; ++at) {
    const auto a = static_cast<unsigned char>(one[at]);
    const auto b = static_cast<unsigned char>(other[at]);
    if (a != b) return a < b;
  }
  return one.size() < other.size();
}

}  // namespace

// Equal leading bytes leave it to the whole names: a name of eight bytes
// or more, or a shorter one against the same followed by zero bytes.
void NamespaceEntries::sortByName() {
  std::sort(slots_.begin(), slots_.end(), [this](const Slot& one, const Slot& other) {
    if (one.leadingBytes != other.leadingBytes) return one.leadingBytes < other.leadingBytes;
    return byteOrderLess(nameOf(one), nameOf(other));
  });
}

std::string_view NamespaceEntries::operator[](std::size_t index) const {
  return nameOf(slots_[index]);
}

}  // namespace vethdiag
