// SPDX-License-Identifier: Apache-2.0
#include "netns/netns_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "netstate/byte_reader.h"
#include "os/file_descriptor.h"

namespace vethdiag {

namespace {

// The directory is read with getdents64, whose records are dirent64s: a
// length, a type and a name ended by a zero byte.
constexpr std::size_t kReclenOffset = offsetof(dirent64, d_reclen);
constexpr std::size_t kNameOffset = offsetof(dirent64, d_name);
constexpr std::size_t kRecordsBufferSize = 32768;

bool isDotOrDotDot(const std::string& name) { return name == "." || name == ".."; }

// Whether the entry is one to open: its status could be read (one that
// vanished meanwhile, or whose status cannot be read, such as a FUSE mount
// whose daemon is gone, is left out) and it is no FIFO, socket or device,
// which an open would disturb. A symbolic link is kept: the open follows it.
bool isWorthOpening(int directory, const std::string& name) {
  struct stat status {};
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const mode_t type = status.st_mode & S_IFMT;
  return type != S_IFIFO && type != S_IFSOCK && type != S_IFCHR && type != S_IFBLK;
}

// The name of the record at `offset`, and the record's length; nothing
// when the record does not fit in what the kernel returned.
struct Record {
  std::string name;
  std::size_t length = 0;
};

std::optional<Record> recordAt(Bytes records, std::size_t offset) {
  const auto length = loadAt<std::uint16_t>(records, offset + kReclenOffset);
  if (!length || *length <= kNameOffset) return std::nullopt;
  const auto field = sliceAt(records, offset + kNameOffset, *length - kNameOffset);
  if (!field) return std::nullopt;
  const auto end = std::find(field->begin(), field->end(), 0);
  if (end == field->end()) return std::nullopt;  // no terminating zero
  return Record{std::string(field->begin(), end), *length};
}

// Adds the names of one batch of records; false when a record does not fit.
bool takeRecords(int directory, Bytes records, std::vector<std::string>& names) {
  for (std::size_t offset = 0; offset < records.size();) {
    auto record = recordAt(records, offset);
    if (!record) return false;
    offset += record->length;
    if (isDotOrDotDot(record->name)) continue;
    if (isWorthOpening(directory, record->name)) names.push_back(std::move(record->name));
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

std::optional<std::vector<std::string>> listNamespaceEntries(const std::string& directory) {
  const FileDescriptor dir(
      ::openat(AT_FDCWD, directory.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY));
  if (dir.get() < 0) return std::nullopt;
  alignas(dirent64) std::uint8_t buffer[kRecordsBufferSize];
  std::vector<std::string> names;
  for (;;) {
    const ssize_t count = ::getdents64(dir.get(), buffer, sizeof buffer);
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    if (!takeRecords(dir.get(), Bytes(buffer, static_cast<std::size_t>(count)), names)) {
      return std::nullopt;
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vethdiag
