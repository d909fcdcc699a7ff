// SPDX-License-Identifier: Apache-2.0
// The fixture of a test that makes files: a fresh directory of its own
// under /tmp, removed with all it holds after the test.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vethdiag::test {

class TemporaryDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/vethdiag-test-XXXXXX";
    ASSERT_NE(::mkdtemp(path), nullptr);
    directory_ = path;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  // The path of `name` in the directory.
  std::string in(const std::string& name) const { return directory_ + "/" + name; }

  std::string directory_;
};

}  // namespace vethdiag::test
