/*
 * Lists a directory's entry names in byte order, without the dot entries and without those removed
 * during the scan. A failure to open, read or check the status of an entry discards the whole
 * list, so a caller gets no partial one.
 */
#include "report/netns_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace vethdiag {

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

bool isDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// True when the entry still exists; nothing when its status cannot be read.
std::optional<bool> entryExists(DIR* directory, const char* name) {
  struct stat status;
  // The link itself is examined, so a dangling symbolic link still counts as existing.
  if (::fstatat(::dirfd(directory), name, &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT) return false;
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> listNamespaceEntries(const std::string& directory) {
  DirectoryStream stream(::opendir(directory.c_str()));
  if (!stream) return std::nullopt;
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on error; a leftover ENOENT from a vanished entry
    // would make the end look like a failure.
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) break;
    if (isDotOrDotDot(entry->d_name)) continue;
    const auto exists = entryExists(stream.get(), entry->d_name);
    if (!exists) return std::nullopt;
    if (*exists) names.emplace_back(entry->d_name);
  }
  if (errno != 0) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vethdiag
