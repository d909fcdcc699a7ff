// SPDX-License-Identifier: Apache-2.0
// Test support: for the tests that talk to the kernel of the namespace
// they run in.
#pragma once

#include <gtest/gtest.h>

#include "netstate/rtnl/kernel_transport.h"
#include "netstate/wire/query_error.h"

namespace vethdiag::test {

// Skips the calling test where no routing-netlink socket can be opened;
// the test returns when IsSkipped() says so.
inline void skipWithoutNetlink() {
  KernelTransport transport;
  if (const int error = transport.open()) {
    GTEST_SKIP() << "no routing netlink socket here: " << errnoText(error);
  }
}

}  // namespace vethdiag::test
