// SPDX-License-Identifier: Apache-2.0
// The one owner of file descriptors: sockets, namespace files and
// directories are closed on every path by the object that opened them.
#pragma once

#include <utility>

namespace vethdiag {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  // -1 when not open.
  int get() const { return descriptor_; }

  // Closes now and returns 0 or the error number. Linux releases the number
  // even when close fails, so it is given up either way: closing it again
  // could hit a descriptor opened meanwhile.
  int close() noexcept;

 private:
  int descriptor_ = -1;
};

}  // namespace vethdiag
