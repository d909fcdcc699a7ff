// SPDX-License-Identifier: Apache-2.0
#include "netns/namespace_handle.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

namespace vethdiag {

namespace {

NamespaceOpening openReadOnly(const char* path) {
  const int descriptor = ::openat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0);
  if (descriptor < 0) return {NamespaceHandle(), errno};
  return {NamespaceHandle(descriptor), 0};
}

// The name under which /proc opens again the file of one of this thread's
// descriptors, formed in place: the file the descriptor holds, not the
// path it was found by, so no rename since can change what is opened.
// /proc/thread-self, as for the thread's own namespace below.
class DescriptorPath {
 public:
  explicit DescriptorPath(int descriptor) {
    constexpr std::string_view kPrefix = "/proc/thread-self/fd/";
    char* const digits = std::copy(kPrefix.begin(), kPrefix.end(), text_.begin());
    std::to_chars(digits, text_.end() - 1, descriptor);  // the zero byte kept
  }
  const char* c_str() const { return text_.data(); }

 private:
  std::array<char, 32> text_{};
};

// 0 when the descriptor's file lies on the namespace file system; else
// kNotANamespaceFile, or why the file system could not be read.
int checkNamespaceFile(int descriptor) {
  struct statfs fileSystem {};
  if (::fstatfs(descriptor, &fileSystem) != 0) return errno;
  return fileSystem.f_type == NSFS_MAGIC ? 0 : kNotANamespaceFile;
}

}  // namespace

// /proc/thread-self names the calling thread as the mounted /proc counts
// it: process and thread ids would name another process in a PID
// namespace that still sees its parent's /proc.
NamespaceOpening openCurrentNamespace() { return openReadOnly("/proc/thread-self/ns/net"); }

// An O_PATH descriptor finds the file without opening it: no FIFO is
// opened, no device driver is called, no lease is broken, no inotify
// watch sees an open. Only a file of the namespace file system, checked on
// that very descriptor, is then opened for real, and through it.
NamespaceOpening openNamespaceFile(const char* path) {
  const FileDescriptor found(::openat(AT_FDCWD, path, O_PATH | O_CLOEXEC, 0));
  if (found.get() < 0) return {NamespaceHandle(), errno};
  if (const int error = checkNamespaceFile(found.get())) return {NamespaceHandle(), error};
  return openReadOnly(DescriptorPath(found.get()).c_str());
}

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
