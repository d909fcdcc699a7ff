// SPDX-License-Identifier: Apache-2.0
// A link's hardware address, held in place: the kernel's are at most
// MAX_ADDR_LEN (32) bytes long, so no link needs the heap for its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "bytes/byte_reader.h"

namespace vethdiag {

class HardwareAddress {
 public:
  static constexpr std::size_t kCapacity = 32;  // MAX_ADDR_LEN of <linux/netdevice.h>

  HardwareAddress() = default;
  explicit HardwareAddress(Bytes bytes) { assign(bytes); }

  // False, and the address left empty, when `bytes` is longer than any
  // the kernel sends.
  bool assign(Bytes bytes) {
    size_ = 0;
    if (bytes.size() > kCapacity) return false;
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
    size_ = static_cast<std::uint8_t>(bytes.size());
    return true;
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const std::uint8_t* begin() const { return bytes_.data(); }
  const std::uint8_t* end() const { return bytes_.data() + size_; }
  operator Bytes() const { return {bytes_.data(), size_}; }

 private:
  std::array<std::uint8_t, kCapacity> bytes_{};
  std::uint8_t size_ = 0;
};

}  // namespace vethdiag
