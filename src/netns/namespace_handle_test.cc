// SPDX-License-Identifier: Apache-2.0
#include "netns/namespace_handle.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "support/inotify_opens.h"
#include "support/temporary_directory.h"

namespace vethdiag {
namespace {

ino_t inodeOf(const NamespaceHandle& handle) {
  struct stat status {};
  return ::fstat(handle.descriptor(), &status) == 0 ? status.st_ino : 0;
}

NamespaceHandle plainHandle(const char* path) {
  return NamespaceHandle(::open(path, O_RDONLY | O_CLOEXEC));
}

// Two namespaces are one file only on one device: the roots of /proc and
// /sys share inode 1 on their two file systems and are not the same.
TEST(IsSameNamespace, TakesTheDeviceAndTheInodeTogether) {
  const NamespaceHandle proc = plainHandle("/proc");
  const NamespaceHandle sys = plainHandle("/sys");
  const NamespaceHandle procAgain = plainHandle("/proc");
  ASSERT_GE(proc.descriptor(), 0);
  ASSERT_GE(sys.descriptor(), 0);
  ASSERT_GE(procAgain.descriptor(), 0);
  ASSERT_EQ(inodeOf(proc), inodeOf(sys)) << "the case needs equal inode numbers";
  EXPECT_EQ(isSameNamespace(proc, sys), false);
  EXPECT_EQ(isSameNamespace(proc, procAgain), true);
  EXPECT_EQ(isSameNamespace(proc, NamespaceHandle()), std::nullopt);
}

class NamespaceFiles : public test::TemporaryDirectoryTest {};

// The namespace file itself and a symbolic link to it, opened while the
// lowest free descriptor numbers have one digit and then two: the handle
// is that namespace.
TEST_F(NamespaceFiles, ANamespaceFileIsOpenedAlsoThroughALink) {
  ASSERT_EQ(::symlink("/proc/self/ns/net", in("link").c_str()), 0);
  const NamespaceOpening current = openCurrentNamespace();
  ASSERT_EQ(current.errorNumber, 0);
  std::vector<FileDescriptor> taken;
  for (const bool twoDigits : {false, true}) {
    while (twoDigits && (taken.empty() || taken.back().get() < 10)) {
      taken.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    for (const std::string& path : {std::string("/proc/self/ns/net"), in("link")}) {
      const NamespaceOpening opened = openNamespaceFile(path.c_str());
      ASSERT_EQ(opened.errorNumber, 0) << path;
      EXPECT_EQ(isSameNamespace(opened.handle, current.handle), true) << path;
    }
  }
}

// Every kind of file that is no namespace, itself and behind a symbolic
// link, is passed over as one without being opened: the directory's
// watch sees no open of anything in it, and of the directory itself.
TEST_F(NamespaceFiles, AnythingElseIsNeverOpened) {
  std::ofstream(in("file")) << "x";
  ASSERT_EQ(::mkdir(in("sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(in("fifo").c_str(), 0600), 0);
  const int unixSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, in("socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(unixSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(unixSocket);
  std::vector<std::string> names = {"file", "sub", "fifo", "socket"};
  if (::mknod(in("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) names.emplace_back("null");
  for (const std::string& name : std::vector<std::string>(names)) {
    ASSERT_EQ(::symlink(in(name).c_str(), in("to-" + name).c_str()), 0);
    names.push_back("to-" + name);
  }
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, directory_.c_str(), IN_OPEN), 0);
  ASSERT_GE(::inotify_add_watch(watch, in("sub").c_str(), IN_OPEN), 0);
  for (const std::string& name : names) {
    EXPECT_EQ(openNamespaceFile(in(name).c_str()).errorNumber, kNotANamespaceFile) << name;
  }
  EXPECT_EQ(test::queuedOpens(watch), 0);
  ::close(watch);
}

// A process about to rewrite a file holds a write lease on it: an open for
// reading would break the lease and send it SIGIO. Here the holder is the
// test itself, with SIGIO blocked so that it waits to be counted.
TEST_F(NamespaceFiles, ALeasedFileKeepsItsLease) {
  const int leased = ::open(in("leased").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(leased, 0);
  ASSERT_EQ(::fcntl(leased, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
  ASSERT_EQ(::symlink(in("leased").c_str(), in("to-leased").c_str()), 0);
  sigset_t sigio;
  sigemptyset(&sigio);
  sigaddset(&sigio, SIGIO);
  sigset_t before;
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &sigio, &before), 0);
  for (const char* name : {"leased", "to-leased"}) {
    EXPECT_EQ(openNamespaceFile(in(name).c_str()).errorNumber, kNotANamespaceFile) << name;
  }
  const timespec noWait{};
  EXPECT_EQ(::sigtimedwait(&sigio, nullptr, &noWait), -1) << "the lease was broken";
  EXPECT_EQ(::fcntl(leased, F_GETLEASE), F_WRLCK);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::close(leased);
}

TEST_F(NamespaceFiles, AMissingFileGivesItsErrorNumber) {
  EXPECT_EQ(openNamespaceFile(in("absent").c_str()).errorNumber, ENOENT);
  ASSERT_EQ(::symlink(in("absent").c_str(), in("dangling").c_str()), 0);
  EXPECT_EQ(openNamespaceFile(in("dangling").c_str()).errorNumber, ENOENT);
  ASSERT_EQ(::symlink("loop", in("loop").c_str()), 0);
  EXPECT_EQ(openNamespaceFile(in("loop").c_str()).errorNumber, ELOOP);
}

}  // namespace
}  // namespace vethdiag
