// SPDX-License-Identifier: Apache-2.0
#include "netstate/rtnl/receive_buffer.h"

#include <algorithm>
#include <atomic>

namespace vethdiag {

namespace {

constexpr std::size_t kLargestSize = std::size_t{16} << 20;

// Zero-initialised storage, so the kernel hands its pages over only as
// replies are received into them.
alignas(std::uint32_t) std::uint8_t staticBytes[ReceiveBuffer::kInitialSize];
std::atomic_flag staticHeld = ATOMIC_FLAG_INIT;
// What the static buffer grew to, kept for the run.
std::unique_ptr<std::uint8_t[]> staticGrown;
std::size_t staticGrownSize = 0;

}  // namespace

ReceiveBuffer::ReceiveBuffer() : holdsStatic_(!staticHeld.test_and_set(std::memory_order_acquire)) {
  if (holdsStatic_) {
    data_ = staticGrown ? staticGrown.get() : staticBytes;
    size_ = staticGrown ? staticGrownSize : kInitialSize;
  } else {
    own_ = std::make_unique_for_overwrite<std::uint8_t[]>(kInitialSize);
    data_ = own_.get();
    size_ = kInitialSize;
  }
}

ReceiveBuffer::~ReceiveBuffer() {
  if (holdsStatic_) staticHeld.clear(std::memory_order_release);
}

bool ReceiveBuffer::growFor(std::size_t length) {
  if (length > kLargestSize) return false;
  const std::size_t size = align4(length);
  auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  data_ = grown.get();
  size_ = size;
  if (holdsStatic_) {
    staticGrown = std::move(grown);
    staticGrownSize = size;
  } else {
    own_ = std::move(grown);
  }
  return true;
}

}  // namespace vethdiag
