// SPDX-License-Identifier: Apache-2.0
// Reading a fuzzer's input front to back. Every take is bounds-checked by
// the same reader the decoders use, and a field that runs past the end of
// the input comes back as zero, so any input describes some scene.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bytes/byte_reader.h"

namespace vethdiag::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  template <typename T>
  T take() {
    const auto value = loadAt<T>(bytes_, offset_);
    offset_ = value ? offset_ + sizeof(T) : bytes_.size();
    return value.value_or(T{});
  }

  // Up to `length` bytes; fewer when the input ends first.
  Bytes takeBytes(std::size_t length) {
    const Bytes taken = bytes_.subspan(offset_, std::min(length, remaining()));
    offset_ += taken.size();
    return taken;
  }

  std::size_t remaining() const { return bytes_.size() - offset_; }
  Bytes rest() const { return bytes_.subspan(offset_); }

 private:
  Bytes bytes_;
  std::size_t offset_ = 0;
};

// A broken promise of the code under test: reported like a crash, so the
// fuzzer keeps the input that shows it.
inline void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "promise broken: %s\n", promise);
  std::abort();
}

}  // namespace vethdiag::fuzz
