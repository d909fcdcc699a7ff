// Handles on network namespace files, and moving the calling thread
// between namespaces.
#pragma once

#include <optional>
#include <string>

namespace vethdiag {

// Owns the descriptor of a namespace file; -1 when not open or closed.
class NamespaceHandle {
 public:
  NamespaceHandle() = default;
  explicit NamespaceHandle(int descriptor) : descriptor_(descriptor), owned_(descriptor >= 0) {}
  NamespaceHandle(NamespaceHandle&& other) noexcept;
  NamespaceHandle& operator=(NamespaceHandle&& other) noexcept;
  NamespaceHandle(const NamespaceHandle&) = delete;
  NamespaceHandle& operator=(const NamespaceHandle&) = delete;
  ~NamespaceHandle();

  int descriptor() const { return descriptor_; }
  bool isOpen() const { return descriptor_ >= 0; }

 private:
  friend int closeNamespace(NamespaceHandle& handle);
  int descriptor_ = -1;
  // Cleared by the first close attempt, failed or not: Linux releases the
  // descriptor either way, and closing the number again could hit a
  // descriptor opened meanwhile.
  bool owned_ = false;
};

struct NamespaceOpening {
  NamespaceHandle handle;
  int errorNumber = 0;  // 0 on success
};

// The namespace of the calling thread, not of the process: the peer search
// moves this very thread.
NamespaceOpening openCurrentNamespace();

// Opens a namespace file read-only. O_NONBLOCK keeps a FIFO or a device
// node among the entries from blocking the open until a writer appears.
NamespaceOpening openNamespaceFile(const std::string& path);

// Closes the descriptor; on success the handle becomes -1, on failure it is
// left unchanged. Returns 0 or the error number.
int closeNamespace(NamespaceHandle& handle);

// Whether two handles name one namespace (the same device and inode);
// nothing when either cannot be examined.
std::optional<bool> isSameNamespace(const NamespaceHandle& one, const NamespaceHandle& other);

// Moves the calling thread, and only it, into the handle's network
// namespace. Returns 0 or the error number.
int enterNamespace(const NamespaceHandle& handle);

}  // namespace vethdiag
