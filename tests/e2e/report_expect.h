// SPDX-License-Identifier: Apache-2.0
// Shared checks of end-to-end runs.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/world.h"

namespace vethdiag::e2e {

inline const std::vector<std::string> kPlainEnvironment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

// Runs the binary in a world and checks that the set-up worked and that
// nothing went to standard error.
inline WorldRun runChecked(const std::string& setup, const RunOptions& options = {}) {
  RunOptions withEnvironment = options;
  if (withEnvironment.environment.empty()) withEnvironment.environment = kPlainEnvironment;
  WorldRun run = runInWorld(setup, withEnvironment);
  EXPECT_FALSE(run.setupFailed) << run.setupLog;
  EXPECT_EQ(run.errors, "");
  return run;
}

// The world most peer cases start from, and its report.
inline const char* const kNotFound = "   Peer not found \xE2\x80\x94 may be deleted or hidden\n";

// The local veth0 up, its peer veth1 in ns1, up, holding 10.0.0.2/24, which
// gives ns1 the connected route 10.0.0.0/24.
inline const char* const kNs1World = R"sh(
ip netns add ns1
ip link add veth0 address 02:00:00:00:00:01 type veth peer name veth1 address 02:00:00:00:00:02 netns ns1
ip link set veth0 up
ip -n ns1 link set veth1 up
ip -n ns1 addr add 10.0.0.2/24 dev veth1
)sh";

inline const char* const kVeth0Line = "veth0  02:00:00:00:00:01 1500 UP\n";

inline const std::string kNs1Block =
    "   Veth interface\n"
    "   Peer in namespace: ns1 as veth1\n"
    "      10.0.0.2/24\n"
    "   Interfaces in namespace: ns1\n"
    "     lo DOWN\n"
    "     veth1 UP\n"
    "        10.0.0.2/24\n"
    "   Routes in namespace: ns1\n"
    "     10.0.0.0/24  dev veth1 src 10.0.0.2\n";

inline std::string reportWithVeth0Block(const std::string& block) {
  return std::string("lo   65536 DOWN\n\n") + kVeth0Line + block +
         "\nRoutes in main namespace:\n\n";
}

// The outputs of several runs in one world, each followed by a line
// "=== " and its status: the outputs without those lines, and the
// statuses apart.
struct SeparatedRuns {
  std::vector<std::string> outputs;
  std::vector<std::string> statuses;
};

inline SeparatedRuns splitRuns(const std::string& output) {
  SeparatedRuns runs;
  std::istringstream lines(output);
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("=== ")) {
      runs.outputs.push_back(current);
      runs.statuses.push_back(line.substr(4));
      current.clear();
    } else {
      current += line + "\n";
    }
  }
  return runs;
}

// The escape byte, written out so expected texts stay readable.
inline constexpr const char* ESC = "\x1b";

}  // namespace vethdiag::e2e
