// SPDX-License-Identifier: Apache-2.0
#include "netns/netns_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "bytes/byte_reader.h"
#include "os/file_descriptor.h"

namespace vethdiag {

namespace {

// The directory is read with getdents64, whose records are dirent64s: a
// length, a type and a name ended by a zero byte.
constexpr std::size_t kReclenOffset = offsetof(dirent64, d_reclen);
constexpr std::size_t kNameOffset = offsetof(dirent64, d_name);
constexpr std::size_t kRecordsBufferSize = 32768;

bool isDotOrDotDot(Bytes name) {
  return (name.size() == 1 || name.size() == 2) &&
         std::all_of(name.begin(), name.end(), [](std::uint8_t byte) { return byte == '.'; });
}

// The directory records of one read, in static storage rather than on the
// stack, which may be small: the listing runs on the program's one thread.
alignas(dirent64) std::uint8_t recordsBuffer[kRecordsBufferSize];

bool isDisturbedByAnOpen(mode_t mode) {
  const mode_t type = mode & S_IFMT;
  return type == S_IFIFO || type == S_IFSOCK || type == S_IFCHR || type == S_IFBLK;
}

// Whether the entry is one to open: its status could be read (one that
// vanished meanwhile, or whose status cannot be read, such as a FUSE mount
// whose daemon is gone, is left out) and it is no FIFO, socket or device,
// which an open would disturb. The open would follow a symbolic link, so a
// link is judged by what it leads to, and one that leads nowhere is left
// out; only a link costs the second status read.
bool isWorthOpening(int directory, const char* name) {
  struct stat status {};
  if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(status.st_mode) && ::fstatat(directory, name, &status, 0) != 0) return false;
  return !isDisturbedByAnOpen(status.st_mode);
}

// The name of the next record (its bytes before the terminating zero), the
// whole record taken; nothing when the record does not fit in what the
// kernel returned.
std::optional<Bytes> takeRecordName(ByteCursor& records) {
  const auto length = loadAt<std::uint16_t>(records.rest(), kReclenOffset);
  if (!length || *length <= kNameOffset) return std::nullopt;
  const auto record = records.take(*length);
  if (!record) return std::nullopt;
  const Bytes field = record->subspan(kNameOffset);
  const void* end = std::memchr(field.data(), 0, field.size());
  if (end == nullptr) return std::nullopt;  // no terminating zero
  return field.first(
      static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - field.data()));
}

// Adds the names of one batch of records; false when a record does not fit.
// Each name is added first and taken back when it is not worth opening, so
// its status is read through the zero-terminated copy in the pool.
bool takeRecords(int directory, Bytes records, NamespaceEntries& names) {
  ByteCursor cursor(records);
  while (cursor.remaining() > 0) {
    const auto name = takeRecordName(cursor);
    if (!name) return false;
    if (isDotOrDotDot(*name)) continue;
    names.add(*name);
    if (!isWorthOpening(directory, names.lastName())) names.removeLast();
  }
  return true;
}

}  // namespace

EntryPath::EntryPath(std::string_view name) {
  constexpr std::size_t kDirLength = sizeof kNetnsDir - 1;
  const std::size_t length = std::min(name.size(), text_.size() - kDirLength - 1);
  std::copy_n(kNetnsDir, kDirLength, text_.begin());
  std::copy_n(name.begin(), length, text_.begin() + kDirLength);
}

NamespaceListing listNamespaceEntries(const std::string& directory) {
  const FileDescriptor dir(
      ::openat(AT_FDCWD, directory.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY));
  if (dir.get() < 0) return {{}, errno};
  NamespaceEntries names;
  for (;;) {
    const ssize_t count = ::getdents64(dir.get(), recordsBuffer, sizeof recordsBuffer);
    if (count < 0) return {{}, errno};
    if (count == 0) break;
    // Records that do not fit: the read itself went wrong.
    if (!takeRecords(dir.get(), Bytes(recordsBuffer, static_cast<std::size_t>(count)), names)) {
      return {{}, EIO};
    }
  }
  names.sortByName();
  return {std::move(names), 0};
}

}  // namespace vethdiag
