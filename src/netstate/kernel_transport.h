// The routing-netlink transport that talks to the kernel.
#pragma once

#include <chrono>
#include <memory>

#include "netstate/rtnl.h"

namespace vethdiag {

// A NETLINK_ROUTE socket in the calling thread's namespace, opened by
// open(). The send and each receive give up with EAGAIN once `limit` has
// passed; openKernelTransport uses 60 seconds.
std::unique_ptr<RtnlTransport> openKernelTransportWithLimit(std::chrono::milliseconds limit);

}  // namespace vethdiag
