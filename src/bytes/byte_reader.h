// SPDX-License-Identifier: Apache-2.0
// Bounds-checked reading of wire formats from a byte span. Integers are
// copied out with memcpy in host byte order; nothing is ever read past the
// end of the span.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// A value copied out of the bytes at `from`, whose bounds the caller has
// checked. The compiler's own memcpy, not the C library's: built with
// _FORTIFY_SOURCE, as distributions build, the library's checked wrapper
// keeps the value in memory, and every read of a walk costs a store and a
// load more (docs/performance.md has the count).
template <typename T>
T copyOut(const std::uint8_t* from) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  __builtin_memcpy(&value, from, sizeof(T));
  return value;
}

// An integer of type T at `offset` of `bytes`, or nothing when it does not fit.
template <typename T>
std::optional<T> loadAt(Bytes bytes, std::size_t offset) {
  if (!fitsWithin(offset, sizeof(T), bytes.size())) return std::nullopt;
  return copyOut<T>(bytes.data() + offset);
}

// The same reads for a walk from front to back, the one way every walk
// steps through a wire format. It keeps the offset reached and the count
// of bytes that remain, so each read is one comparison against the count
// and each step one addition and one subtraction. The count is signed: a
// step past padding that the end cut short leaves it below zero, with
// nothing left to read, instead of a comparison in every step.
class ByteCursor {
 public:
  explicit ByteCursor(Bytes bytes)
      : data_(bytes.data()), left_(static_cast<std::ptrdiff_t>(bytes.size())) {}

  std::size_t remaining() const { return left_ > 0 ? static_cast<std::size_t>(left_) : 0; }
  // True when at least `length` bytes remain, `length` one or more.
  bool holds(std::size_t length) const { return left_ >= static_cast<std::ptrdiff_t>(length); }
  // What remains, for a read at an offset into it that takes nothing.
  Bytes rest() const { return left_ > 0 ? Bytes(front(), remaining()) : Bytes(); }

  // A value at the front, left in place; nothing when it does not fit.
  template <typename T>
  std::optional<T> peek() const {
    if (!holds(sizeof(T))) return std::nullopt;
    return copyOut<T>(front());
  }

  // The next `length` bytes, taken; nothing, and nothing taken, when fewer
  // remain.
  std::optional<Bytes> take(std::size_t length) {
    if (remaining() < length) return std::nullopt;
    const Bytes taken(front(), length);
    step(length);
    return taken;
  }

  // Passes over up to `length` bytes.
  void skip(std::size_t length) { step(std::min(length, remaining())); }

  // Passes over `length` bytes, which must remain, and the padding after
  // them up to a multiple of 4: the step of a list of padded records, such
  // as attributes. Padding that the end cuts short leaves nothing to read.
  void skipPadded(std::size_t length) { step(align4(length)); }

 private:
  const std::uint8_t* front() const { return data_ + offset_; }
  void step(std::size_t length) {
    offset_ += length;
    left_ -= static_cast<std::ptrdiff_t>(length);
  }

  const std::uint8_t* data_;
  std::size_t offset_ = 0;
  std::ptrdiff_t left_;
};

}  // namespace vethdiag
