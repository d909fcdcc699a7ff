// SPDX-License-Identifier: Apache-2.0
#include "os/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace vethdiag {

// Moves ownership by closing the descriptor held, its error dropped, and leaving the source at -1.
// Self-assignment is skipped, as it would close the descriptor being kept.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

int FileDescriptor::close() noexcept {
  if (descriptor_ < 0) return 0;
  const int descriptor = std::exchange(descriptor_, -1);
  return ::close(descriptor) == 0 ? 0 : errno;
}

}  // namespace vethdiag
