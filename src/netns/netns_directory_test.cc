// SPDX-License-Identifier: Apache-2.0
#include "netns/netns_directory.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/entry_names.h"
#include "support/temporary_directory.h"

namespace vethdiag {
namespace {

using test::namesOf;

class NamespaceDirectory : public test::TemporaryDirectoryTest {
 protected:
  void touch(const std::string& name) { std::ofstream(in(name)) << "x"; }
};

// Only "." and ".." are left out: names that merely begin with dots are
// entries like any other.
TEST_F(NamespaceDirectory, NamesSortedByByteValuePrefixFirst) {
  for (const char* name :
       {"ns10", "ns1", "B", "a", "ns1-", "\xc3\xa9", ".vpn", "..x", "...", ".x"}) {
    touch(name);
  }
  ASSERT_EQ(::mkdir((directory_ + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("ns1", (directory_ + "/link").c_str()), 0);
  const auto names = listNamespaceEntries(directory_);
  ASSERT_EQ(names.errorNumber, 0);
  EXPECT_EQ(namesOf(names.entries),
            (std::vector<std::string>{"...", "..x", ".vpn", ".x", "B", "a", "link", "ns1", "ns1-",
                                      "ns10", "sub", "\xc3\xa9"}));
}

// Every entry is listed whatever its type, a symbolic link whatever it
// leads to: the open is what tells a namespace file from anything else.
TEST_F(NamespaceDirectory, EntriesOfEveryTypeAreListed) {
  touch("file");
  ASSERT_EQ(::mkdir((directory_ + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((directory_ + "/fifo").c_str(), 0600), 0);
  const int unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = directory_ + "/socket";
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(unixSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(unixSocket);
  const struct {
    const char* name;
    const char* target;
  } links[] = {{.name = "to-fifo", .target = "fifo"},
               {.name = "to-nowhere", .target = "/nowhere"},
               {.name = "loop", .target = "loop"}};
  for (const auto& link : links) {
    ASSERT_EQ(::symlink(link.target, (directory_ + "/" + link.name).c_str()), 0) << link.name;
  }
  const auto names = listNamespaceEntries(directory_);
  ASSERT_EQ(names.errorNumber, 0);
  EXPECT_EQ(namesOf(names.entries), (std::vector<std::string>{"fifo", "file", "loop", "socket",
                                                              "sub", "to-fifo", "to-nowhere"}));
  EXPECT_TRUE(names.statusErrors.empty());
}

// Runs the listing in a child that has given up root, and tells what it
// came to: "failed", or the names joined by spaces, then the error number
// of each status that could not be read, "errno N".
std::string listAsNobody(const std::string& directory) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    std::string told = "cannot drop root";
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      const auto names = listNamespaceEntries(directory);
      told = names.errorNumber == 0 ? "" : "failed";
      for (const std::string_view name : names.entries) told += std::string(name) + " ";
      for (const int error : names.statusErrors) told += "errno " + std::to_string(error) + " ";
    }
    (void)!::write(ends[1], told.data(), told.size());
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string told;
  char buffer[256];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) told.append(buffer, n);
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  return told;
}

// A directory that can be read but not searched: no entry's status can be
// read, each is left out with the reason, and the listing itself stands.
// One that cannot be read at all fails as a whole.
TEST_F(NamespaceDirectory, UnreadableStatusLeavesTheEntryOutUnreadableDirectoryFails) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to list as another user";
  touch("ns1");
  touch("ns2");
  ASSERT_EQ(::chmod(directory_.c_str(), 0444), 0);
  EXPECT_EQ(listAsNobody(directory_), "errno 13 errno 13 ");
  ASSERT_EQ(::chmod(directory_.c_str(), 0111), 0);
  EXPECT_EQ(listAsNobody(directory_), "failed");
  ASSERT_EQ(::chmod(directory_.c_str(), 0755), 0);
  EXPECT_EQ(listAsNobody(directory_), "ns1 ns2 ");
}

// 3,000 records of 15-byte names take several reads of the directory;
// they are made in a scrambled order, so the sort has work to do.
TEST_F(NamespaceDirectory, AListingOfManyBatchesIsWholeAndSorted) {
  constexpr int kEntries = 3000;
  std::vector<std::string> expected;
  for (int n = 0; n < kEntries; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "ns-%012d", n * 7 % kEntries);
    const int file =
        ::open((directory_ + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0) << name;
    ::close(file);
    expected.emplace_back(name);
  }
  std::sort(expected.begin(), expected.end());
  const auto names = listNamespaceEntries(directory_);
  ASSERT_EQ(names.errorNumber, 0);
  EXPECT_EQ(namesOf(names.entries), expected);
}

TEST(EntryPath, HoldsTheLongestName) {
  EXPECT_STREQ(EntryPath("ns1").c_str(), "/var/run/netns/ns1");
  const std::string longest(NAME_MAX, 'n');
  EXPECT_EQ(EntryPath(longest).c_str(), "/var/run/netns/" + longest);
}

TEST_F(NamespaceDirectory, EmptyDirectoryListsNothing) {
  const auto names = listNamespaceEntries(directory_);
  ASSERT_EQ(names.errorNumber, 0);
  EXPECT_TRUE(names.entries.empty());
}

// With the reason, which tells an absent directory from a run out of
// descriptors.
TEST_F(NamespaceDirectory, MissingDirectoryFailsWithItsErrorNumber) {
  EXPECT_EQ(listNamespaceEntries(directory_ + "/absent").errorNumber, ENOENT);
  touch("file");
  EXPECT_EQ(listNamespaceEntries(directory_ + "/file").errorNumber, ENOTDIR);
}

}  // namespace
}  // namespace vethdiag
