// SPDX-License-Identifier: Apache-2.0
// The kernel's own view of a throwaway world, read with `ip -j` inside it,
// and the report that this view calls for. Lets a test check a world too
// large to write out by hand against what the kernel itself says.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vethdiag::e2e {

struct KernelLink {
  std::string name;
  std::int64_t index = 0;
  std::string hardwareAddress;  // empty when the kernel gives none or all zero
  std::int64_t mtu = 0;
  bool up = false;
  std::string kind;                    // "device" when the kernel names none
  std::vector<std::string> addresses;  // IPv4, as address/prefix
};

struct NamespaceView {
  std::string name;  // empty for the starting namespace
  std::vector<KernelLink> links;
  std::vector<std::string> routeLines;  // main table: dst via dev src
};

struct WorldView {
  NamespaceView start;
  std::vector<NamespaceView> named;  // sorted by name, byte by byte
};

// Shell text for RunOptions::probe that prints the view of the world. Every
// entry of /run/netns must then be a namespace.
std::string kernelViewProbe();

// Reads what kernelViewProbe printed; nothing when it cannot be read.
std::optional<WorldView> parseKernelView(const std::string& probeOutput);

// Where a world put the other end of a local veth.
struct BuiltPeer {
  std::string namespaceName;
  std::string name;
};

// By the local veth's name; a veth named by none has no peer.
using BuiltPeers = std::map<std::string, BuiltPeer>;

// The whole plain-text report for the view, with the peers where the world
// was built to have them rather than where the kernel's links point.
std::string expectedReport(const WorldView& view, const BuiltPeers& peers);

// Compares two reports line by line and, when they differ, names the
// first line that does, so that a long report fails readably.
::testing::AssertionResult sameLines(const std::string& expected, const std::string& actual);

}  // namespace vethdiag::e2e
