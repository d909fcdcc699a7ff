// SPDX-License-Identifier: Apache-2.0
// The peer search seen from inside the process: after it, the thread is
// back in the starting namespace and no descriptor is left open.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/world.h"
#include "netns/namespace_handle.h"
#include "netstate/queries/links.h"
#include "report/output.h"
#include "report/peer_search.h"
#include "report/report_world.h"
#include "support/presentations.h"

namespace vethdiag::e2e {
namespace {

// A forked child builds a small world in namespaces of its own, searches the peer of each veth
// there, and compares its network namespace and descriptor count with those taken before the first
// search. Its result travels to the parent as the exit status, so the number in a failed
// comparison tells which stage went wrong.
enum ChildResult {
  kPassed = 0,
  kWorldFailed = 10,
  kNoVeth = 11,
  kNamespaceChanged = 12,
  kDescriptorLeaked = 13,
};

// stat follows the link to the namespace itself, whose inode number identifies it. The path is the
// thread's because setns moves only the calling thread.
ino_t currentNamespaceInode() {
  struct stat status {};
  ::stat("/proc/thread-self/ns/net", &status);
  return status.st_ino;
}

// With 0, 1 and 2 open, the listing shows those and its own descriptor; the dot entries are
// skipped, so 4 - 1 gives 3.
int openDescriptorCount() {
  int count = 0;
  DIR* directory = ::opendir("/proc/self/fd");
  while (const dirent* entry = ::readdir(directory)) count += entry->d_name[0] != '.';
  ::closedir(directory);
  return count - 1;  // the listing's own descriptor
}

bool buildWorld() {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return false;
  // Without this, the mount on /run could propagate to the host's mount namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0) return false;
  return std::system(
             "set -e; mkdir /run/netns; ip netns add aaa; ip netns add ns1;"
             " ip -n aaa link add x0 type veth peer name x1;"
             " ip link add veth0 type veth peer name veth1 netns ns1;"
             " ip -n ns1 link set veth1 up; ip -n ns1 addr add 10.0.0.2/24 dev veth1;"
             " ip link add veth2 type veth peer name veth3 >/dev/null 2>&1") == 0;
}

ChildResult searchEveryVeth() {
  if (!buildWorld()) return kWorldFailed;
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(devNull, STDOUT_FILENO);
  ::close(devNull);
  // Opened before the count below, so that this handle belongs to the baseline and is not taken
  // for a leak.
  NamespaceOpening origNS = openCurrentNamespace();
  const ino_t before = currentNamespaceInode();
  const int descriptors = openDescriptorCount();
  int veths = 0;
  KernelWorld kernel;
  const LineFormer lines(test::kPlainText);
  const TextSink output = standardOutputSink();
  ReportCompleteness completeness;
  ReportIo io{kernel, output, lines, completeness, origNS.handle};
  // The range keeps the whole listing alive through the loop, so the links are read once, before
  // the first search.
  for (const auto& link : listLinks().records) {
    if (link.kind != "veth") continue;
    ++veths;
    if (searchVethPeer(link, io) != 0) return kNamespaceChanged;
    // Checked after each search, so that a later one cannot hide a wrong return.
    if (currentNamespaceInode() != before) return kNamespaceChanged;
    if (openDescriptorCount() != descriptors) return kDescriptorLeaked;
  }
  // The starting namespace holds veth0, veth2 and veth3; veth1 lies in ns1, x0 and x1 in aaa.
  return veths == 3 ? kPassed : kNoVeth;
}

class PeerSearchProcess : public WorldTest {};

TEST_F(PeerSearchProcess, ReturnsToTheStartingNamespaceAndClosesEverything) {
  const pid_t child = ::fork();
  // _exit keeps the child from returning into the test runner and from flushing output buffers
  // copied by fork.
  if (child == 0) ::_exit(searchEveryVeth());
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit status has a meaning only if the child was not ended by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kPassed);
}

}  // namespace
}  // namespace vethdiag::e2e
