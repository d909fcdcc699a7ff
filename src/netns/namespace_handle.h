// SPDX-License-Identifier: Apache-2.0
// Handles on network namespace files, and moving the calling thread
// between namespaces.
#pragma once

#include <cerrno>
#include <optional>

#include "os/file_descriptor.h"

namespace vethdiag {

// An open namespace file; its descriptor is -1 when not open or closed.
class NamespaceHandle {
 public:
  NamespaceHandle() = default;
  explicit NamespaceHandle(int descriptor) : file_(descriptor) {}

  int descriptor() const { return file_.get(); }

 private:
  friend int closeNamespace(NamespaceHandle& handle);
  FileDescriptor file_;
};

struct NamespaceOpening {
  NamespaceHandle handle;
  int errorNumber = 0;  // 0 on success
};

// The namespace of the calling thread, not of the process: the peer search
// moves this very thread.
NamespaceOpening openCurrentNamespace();

// What opening a file that is no namespace file gives, the answer setns
// has for one.
inline constexpr int kNotANamespaceFile = EINVAL;

// Opens a namespace file read-only, following symbolic links. Anything
// else (a regular file, a directory, a FIFO, a socket, a device) is only
// looked at, never opened, and gives kNotANamespaceFile.
NamespaceOpening openNamespaceFile(const char* path);

// Closes the handle, which becomes -1 whether or not the close succeeded
// (the descriptor is released either way). Returns 0 or the error number.
int closeNamespace(NamespaceHandle& handle);

// Whether two handles name one namespace (the same device and inode);
// nothing when either cannot be examined.
std::optional<bool> isSameNamespace(const NamespaceHandle& one, const NamespaceHandle& other);

// Moves the calling thread, and only it, into the handle's network
// namespace. Returns 0 or the error number.
int enterNamespace(const NamespaceHandle& handle);

}  // namespace vethdiag
