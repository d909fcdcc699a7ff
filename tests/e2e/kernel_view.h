// SPDX-License-Identifier: Apache-2.0
// The kernel's own view of a throwaway world, read with `ip -j` inside it,
// and the report that this view calls for. Lets a test check a world too
// large to write out by hand against what the kernel itself says.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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
  std::string kind;  // "device" when the kernel names none
  // The linked interface's index and the id of its namespace, given only
  // when it lies in another namespace (`ip` names a link of the same
  // namespace instead).
  std::optional<std::int64_t> foreignLinkIndex;
  std::optional<std::int64_t> foreignNamespaceId;
  std::vector<std::string> addresses;  // IPv4, as address/prefix
};

struct NamespaceView {
  std::string name;  // empty for the starting namespace
  std::vector<KernelLink> links;
  std::vector<std::string> routeLines;  // main table: dst via dev src
  // The id this namespace gives the starting one: the only id that no name
  // in /run/netns answers to.
  std::optional<std::int64_t> startingNamespaceId;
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

// The whole plain-text report for the view.
std::string expectedReport(const WorldView& view);

// Compares two reports line by line and, when they differ, names the
// first line that does, so that a long report fails readably.
::testing::AssertionResult sameLines(const std::string& expected, const std::string& actual);

}  // namespace vethdiag::e2e
