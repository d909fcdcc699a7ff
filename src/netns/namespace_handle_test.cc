// SPDX-License-Identifier: Apache-2.0
#include "netns/namespace_handle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vethdiag {
namespace {

ino_t inodeOf(const NamespaceHandle& handle) {
  struct stat status {};
  return ::fstat(handle.descriptor(), &status) == 0 ? status.st_ino : 0;
}

// Two namespaces are one file only on one device: the roots of /proc and
// /sys share inode 1 on their two file systems and are not the same.
TEST(IsSameNamespace, TakesTheDeviceAndTheInodeTogether) {
  const NamespaceOpening proc = openNamespaceFile("/proc");
  const NamespaceOpening sys = openNamespaceFile("/sys");
  const NamespaceOpening procAgain = openNamespaceFile("/proc");
  ASSERT_EQ(proc.errorNumber, 0);
  ASSERT_EQ(sys.errorNumber, 0);
  ASSERT_EQ(procAgain.errorNumber, 0);
  ASSERT_EQ(inodeOf(proc.handle), inodeOf(sys.handle)) << "the case needs equal inode numbers";
  EXPECT_EQ(isSameNamespace(proc.handle, sys.handle), false);
  EXPECT_EQ(isSameNamespace(proc.handle, procAgain.handle), true);
  EXPECT_EQ(isSameNamespace(proc.handle, NamespaceHandle()), std::nullopt);
}

// An entry may turn out to be a FIFO only at the moment of the open, when
// it was replaced after the listing: with no writer there, the open
// returns at once. Were it to wait for one, the alarm would end the child.
TEST(OpenNamespaceFile, AFifoWithNoWriterDoesNotBlockTheOpen) {
  char directory[] = "/tmp/vethdiag-fifo-XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  const std::string fifo = std::string(directory) + "/ns1";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        ::alarm(10);
        std::_Exit(openNamespaceFile(fifo.c_str()).errorNumber);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vethdiag
