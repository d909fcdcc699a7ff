// SPDX-License-Identifier: Apache-2.0
// The buffer an exchange receives its reply into.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "bytes/byte_reader.h"

namespace vethdiag {

// 65,536 bytes, the process's own static buffer: it is never cleared, since
// only received bytes and the zeroed padding after them are ever read, so
// it costs no allocation and touches only the pages a reply fills. It grows
// only when a datagram came cut to it, up to a bound that no kernel message
// comes near, and stays grown for the run. An exchange that runs while
// another holds the static buffer (on another thread) gets one of its own.
class ReceiveBuffer {
 public:
  static constexpr std::size_t kInitialSize = 65536;

  ReceiveBuffer();
  ~ReceiveBuffer();
  ReceiveBuffer(const ReceiveBuffer&) = delete;
  ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

  std::span<std::uint8_t> bytes() const { return {data_, size_}; }

  // The `received` bytes at the front, padded with zeros to a multiple of
  // 4. The size is a multiple of 4, so the padding never leaves the buffer.
  Bytes padded(std::size_t received) {
    const std::size_t padded = std::min(align4(received), size_);
    for (std::size_t at = received; at < padded; ++at) data_[at] = 0;
    return {data_, padded};
  }

  // Grows to hold a datagram of `length` bytes; false when that is beyond
  // the bound.
  bool growFor(std::size_t length);

 private:
  bool holdsStatic_;
  std::uint8_t* data_;
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> own_;  // when not the static one
};

}  // namespace vethdiag
