// SPDX-License-Identifier: Apache-2.0
// The id under which the calling thread's namespace knows another one.
#pragma once

#include <cstdint>
#include <optional>

#include "netstate/rtnl/rtnl.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

// RTM_GETNSID for the namespace open at `namespaceFd`.
RtnlRequest nsidRequest(int namespaceFd);

// The id, or nothing when the kernel has assigned none.
QueryResult<std::optional<std::int32_t>> queryNamespaceId(int namespaceFd,
                                                          const TransportOpener& opener = {});

}  // namespace vethdiag
