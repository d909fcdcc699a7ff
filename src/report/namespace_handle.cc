#include "report/namespace_handle.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vethdiag {

NamespaceHandle::NamespaceHandle(NamespaceHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      owned_(std::exchange(other.owned_, false)) {}

NamespaceHandle& NamespaceHandle::operator=(NamespaceHandle&& other) noexcept {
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

NamespaceOpening openCurrentNamespace() {
  const std::string path = "/proc/" + std::to_string(::getpid()) + "/task/" +
                           std::to_string(::syscall(SYS_gettid)) + "/ns/net";
  return openReadOnly(path, 0);
}

NamespaceOpening openNamespaceFile(const std::string& path) {
  return openReadOnly(path, O_NONBLOCK);
}

int closeNamespace(NamespaceHandle& handle) {
  if (!handle.owned_) return handle.descriptor_ < 0 ? 0 : EBADF;
  handle.owned_ = false;
  if (::close(handle.descriptor_) != 0) return errno;
  handle.descriptor_ = -1;
  return 0;
}

int enterNamespace(const NamespaceHandle& handle) {
  return ::setns(handle.descriptor(), CLONE_NEWNET) == 0 ? 0 : errno;
}

}  // namespace vethdiag
