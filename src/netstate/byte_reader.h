// Bounds-checked reading of wire formats from a byte span. Integers are
// copied out with memcpy in host byte order; nothing is ever read past the
// end of the span.
#pragma once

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

// True when [offset, offset + length) lies within a range of `size` bytes.
// The one check every read goes through.
constexpr bool fitsWithin(std::size_t offset, std::size_t length, std::size_t size) {
  return offset <= size && length <= size && length <= size - offset;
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
