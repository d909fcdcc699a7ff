/*
 * Wraps network namespace files as descriptors that the calling thread can open, compare and
 * enter. Both open functions share one helper, which turns a failed open into an empty handle plus
 * errno. Ownership travels with the handle, and destruction and move assignment both release
 * through closeNamespace, which tries to close a descriptor at most once.
 */
#include "report/namespace_handle.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vethdiag {

NamespaceHandle::NamespaceHandle(NamespaceHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      owned_(std::exchange(other.owned_, false)) {}

NamespaceHandle& NamespaceHandle::operator=(NamespaceHandle&& other) noexcept {
  // On self-assignment the close would release the very descriptor the handle has to keep.
  if (this != &other) {
    closeNamespace(*this);
    descriptor_ = std::exchange(other.descriptor_, -1);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

NamespaceHandle::~NamespaceHandle() { closeNamespace(*this); }

namespace {

NamespaceOpening openReadOnly(const std::string& path, int extraFlags) {
  const int descriptor = ::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags, 0);
  if (descriptor < 0) return {NamespaceHandle(), errno};
  return {NamespaceHandle(descriptor), 0};
}

}  // namespace

// /proc/thread-self names the calling thread as the mounted /proc counts
// it: process and thread ids would name another process in a PID
// namespace that still sees its parent's /proc.
NamespaceOpening openCurrentNamespace() { return openReadOnly("/proc/thread-self/ns/net", 0); }

NamespaceOpening openNamespaceFile(const std::string& path) {
  return openReadOnly(path, O_NONBLOCK);
}

int closeNamespace(NamespaceHandle& handle) {
  // An empty handle gives 0, while one whose earlier close failed still holds its number and gives
  // EBADF without a second close.
  if (!handle.owned_) return handle.descriptor_ < 0 ? 0 : EBADF;
  handle.owned_ = false;
  if (::close(handle.descriptor_) != 0) return errno;
  handle.descriptor_ = -1;
  return 0;
}

std::optional<bool> isSameNamespace(const NamespaceHandle& one, const NamespaceHandle& other) {
  struct stat first {};
  struct stat second {};
  if (::fstat(one.descriptor(), &first) != 0 || ::fstat(other.descriptor(), &second) != 0) {
    return std::nullopt;
  }
  // Inode numbers are unique only within one device, so both fields must match.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int enterNamespace(const NamespaceHandle& handle) {
  // CLONE_NEWNET makes setns refuse a descriptor of another namespace type.
  return ::setns(handle.descriptor(), CLONE_NEWNET) == 0 ? 0 : errno;
}

}  // namespace vethdiag
