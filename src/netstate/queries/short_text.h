// SPDX-License-Identifier: Apache-2.0
// A short text held in place: a link's name (the kernel's are at most
// IFNAMSIZ - 1 bytes) and its kind, so that no link needs the heap for
// either and a decoded one is copied in a few stores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vethdiag {

template <std::size_t Capacity>
class ShortText {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr ShortText() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): texts are written as they are
  constexpr ShortText(std::string_view text) { assign(text); }
  // NOLINTNEXTLINE(google-explicit-constructor)
  constexpr ShortText(const char* text) : ShortText(std::string_view(text)) {}
  // NOLINTNEXTLINE(google-explicit-constructor)
  ShortText(const std::string& text) : ShortText(std::string_view(text)) {}

  // False, and the text left empty, when `text` is longer than the room.
  constexpr bool assign(std::string_view text) {
    size_ = 0;
    if (text.size() > Capacity) return false;
    for (std::size_t i = 0; i < text.size(); ++i) bytes_[i] = text[i];
    size_ = static_cast<std::uint8_t>(text.size());
    return true;
  }

  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  // NOLINTNEXTLINE(google-explicit-constructor): read wherever a text is
  constexpr operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }

  // Another ShortText, a std::string or a literal compares through its view.
  friend constexpr bool operator==(const ShortText& text, std::string_view other) {
    return text.view() == other;
  }

 private:
  std::array<char, Capacity> bytes_{};
  std::uint8_t size_ = 0;
};

}  // namespace vethdiag
