// SPDX-License-Identifier: Apache-2.0
#include "os/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vethdiag {
namespace {

// Follows a /dev/null descriptor through moves and explicit closes, asking the kernel with
// F_GETFD, which fails for a number that is not open, whether it still lives.
bool isOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

TEST(FileDescriptor, ClosesOnceOnEveryPath) {
  const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    FileDescriptor first(raw);
    FileDescriptor second(std::move(first));
    EXPECT_EQ(first.get(), -1);
    EXPECT_TRUE(isOpen(raw));
    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
  }
  // The number was last held by third, whose destructor ran at the end of the scope.
  EXPECT_FALSE(isOpen(raw));
}

TEST(FileDescriptor, AnExplicitCloseGivesTheNumberUp) {
  FileDescriptor descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(descriptor.close(), 0);
  EXPECT_EQ(descriptor.get(), -1);
  // With no number left, a second close answers 0, not EBADF.
  EXPECT_EQ(descriptor.close(), 0);
  FileDescriptor bad(1 << 20);  // no such descriptor: the close fails, once
  EXPECT_EQ(bad.close(), EBADF);
  EXPECT_EQ(bad.get(), -1);
}

}  // namespace
}  // namespace vethdiag
