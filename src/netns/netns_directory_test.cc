// SPDX-License-Identifier: Apache-2.0
#include "netns/netns_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vethdiag {
namespace {

class NamespaceDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/vethdiag-netns-XXXXXX";
    ASSERT_NE(::mkdtemp(path), nullptr);
    directory_ = path;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  void touch(const std::string& name) { std::ofstream(directory_ + "/" + name) << "x"; }
  std::string directory_;
};

TEST_F(NamespaceDirectory, NamesSortedByByteValuePrefixFirst) {
  for (const char* name : {"ns10", "ns1", "B", "a", "ns1-", "\xc3\xa9"}) touch(name);
  ASSERT_EQ(::mkdir((directory_ + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/nowhere", (directory_ + "/dangling").c_str()), 0);
  const auto names = listNamespaceEntries(directory_);
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"B", "a", "dangling", "ns1", "ns1-", "ns10", "sub",
                                              "\xc3\xa9"}));
}

TEST(EntryPath, HoldsTheLongestName) {
  EXPECT_STREQ(EntryPath("ns1").c_str(), "/var/run/netns/ns1");
  const std::string longest(NAME_MAX, 'n');
  EXPECT_EQ(EntryPath(longest).c_str(), "/var/run/netns/" + longest);
}

TEST_F(NamespaceDirectory, EmptyDirectoryListsNothing) {
  const auto names = listNamespaceEntries(directory_);
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
}

TEST_F(NamespaceDirectory, MissingDirectoryFails) {
  EXPECT_FALSE(listNamespaceEntries(directory_ + "/absent"));
  touch("file");
  EXPECT_FALSE(listNamespaceEntries(directory_ + "/file"));
}

}  // namespace
}  // namespace vethdiag
