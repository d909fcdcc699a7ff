// SPDX-License-Identifier: Apache-2.0
// Bounds-checked reading of wire formats from a byte span. Integers are
// copied out with memcpy in host byte order; nothing is ever read past the
// end of the span.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace vethdiag {

using Bytes = std::span<const std::uint8_t>;

// Netlink messages and attributes are aligned to 4 bytes.
constexpr std::size_t align4(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

// True when [offset, offset + length) lies within a range of `size` bytes,
// that is offset + length <= size, told without an overflow. The one check
// every read goes through.
constexpr bool fitsWithin(std::size_t offset, std::size_t length, std::size_t size) {
  return length <= size && offset <= size - length;
}

// An integer of type T at `offset` of `bytes`, or nothing when it does not fit.
template <typename T>
std::optional<T> loadAt(Bytes bytes, std::size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (!fitsWithin(offset, sizeof(T), bytes.size())) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// The same reads for a walk from front to back: the cursor keeps what
// remains, so each read is one comparison against it.
class ByteCursor {
 public:
  explicit ByteCursor(Bytes bytes) : rest_(bytes) {}

  // A value at the front, left in place; nothing when it does not fit.
  template <typename T>
  std::optional<T> peek() const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (rest_.size() < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, rest_.data(), sizeof(T));
    return value;
  }

  // The next `length` bytes, taken; nothing, and nothing taken, when fewer
  // remain.
  std::optional<Bytes> take(std::size_t length) {
    if (rest_.size() < length) return std::nullopt;
    const Bytes taken = rest_.first(length);
    rest_ = rest_.subspan(length);
    return taken;
  }

  // Passes over up to `length` bytes.
  void skip(std::size_t length) { rest_ = rest_.subspan(std::min(length, rest_.size())); }

 private:
  Bytes rest_;
};

// The `length` bytes at `offset`, or nothing when they do not fit.
inline std::optional<Bytes> sliceAt(Bytes bytes, std::size_t offset, std::size_t length) {
  if (!fitsWithin(offset, length, bytes.size())) return std::nullopt;
  return bytes.subspan(offset, length);
}

// Writes `length` bytes at the end of `out`; nothing when a buffer of
// bounded size cannot take them all.
template <typename Buffer>
void appendBytes(Buffer& out, const void* bytes, std::size_t length) {
  // Grown first and then filled: g++ 12 misreads an insert of raw bytes
  // into a freshly reserved vector as an overflow.
  const std::size_t at = out.size();
  out.resize(at + length);
  if (out.size() != at + length) return;
  if (length != 0) std::memcpy(out.data() + at, bytes, length);
}

// Writes a value in host byte order at the end of `out`.
template <typename T, typename Buffer>
void appendValue(Buffer& out, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  appendBytes(out, &value, sizeof(T));
}

}  // namespace vethdiag
