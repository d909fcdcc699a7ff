// SPDX-License-Identifier: Apache-2.0
#include "netns/namespace_handle.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <cerrno>

namespace vethdiag {

namespace {

NamespaceOpening openReadOnly(const char* path, int extraFlags) {
  const int descriptor = ::openat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | extraFlags, 0);
  if (descriptor < 0) return {NamespaceHandle(), errno};
  return {NamespaceHandle(descriptor), 0};
}

}  // namespace

// /proc/thread-self names the calling thread as the mounted /proc counts
// it: process and thread ids would name another process in a PID
// namespace that still sees its parent's /proc.
NamespaceOpening openCurrentNamespace() { return openReadOnly("/proc/thread-self/ns/net", 0); }

NamespaceOpening openNamespaceFile(const char* path) { return openReadOnly(path, O_NONBLOCK); }

int closeNamespace(NamespaceHandle& handle) { return handle.file_.close(); }

std::optional<bool> isSameNamespace(const NamespaceHandle& one, const NamespaceHandle& other) {
  struct stat first {};
  struct stat second {};
  if (::fstat(one.descriptor(), &first) != 0 || ::fstat(other.descriptor(), &second) != 0) {
    return std::nullopt;
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int enterNamespace(const NamespaceHandle& handle) {
  return ::setns(handle.descriptor(), CLONE_NEWNET) == 0 ? 0 : errno;
}

}  // namespace vethdiag
