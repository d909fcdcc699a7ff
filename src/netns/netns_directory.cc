// SPDX-License-Identifier: Apache-2.0
#include "netns/netns_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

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

// The error number of the entry's own status read (a symbolic link is not
// followed), or 0. Only that the entry still exists is learnt: whatever it
// is, opening it as a namespace file acts on nothing else.
int statusReadError(int directory, const char* name) {
  struct stat status {};
  return ::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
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
// Each name is added first and taken back when its status cannot be read,
// so the status is read through the zero-terminated copy in the pool.
bool takeRecords(int directory, Bytes records, NamespaceListing& listing) {
  ByteCursor cursor(records);
  while (cursor.remaining() > 0) {
    const auto name = takeRecordName(cursor);
    if (!name) return false;
    if (isDotOrDotDot(*name)) continue;
    listing.entries.add(*name);
    if (const int error = statusReadError(directory, listing.entries.lastName())) {
      listing.entries.removeLast();
      listing.statusErrors.push_back(error);
    }
  }
  return true;
}

NamespaceListing failedListing(int errorNumber) { return {{}, errorNumber, {}}; }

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
  if (dir.get() < 0) return failedListing(errno);
  NamespaceListing listing;
  for (;;) {
    const ssize_t count = ::getdents64(dir.get(), recordsBuffer, sizeof recordsBuffer);
    if (count < 0) return failedListing(errno);
    if (count == 0) break;
    // Records that do not fit: the read itself went wrong.
    if (!takeRecords(dir.get(), Bytes(recordsBuffer, static_cast<std::size_t>(count)), listing)) {
      return failedListing(EIO);
    }
  }
  listing.entries.sortByName();
  return listing;
}

}  // namespace vethdiag
