// SPDX-License-Identifier: Apache-2.0
// Route attributes that are decoded only to be sure they are well formed:
// the report uses none of them, but a route that carries a broken one
// fails as a whole.
#pragma once

#include "bytes/byte_reader.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

// RTA_VIA: a 16-bit family and an address of that family.
QueryError checkVia(Bytes value);

// RTA_METRICS: a nested list of 32-bit metrics and one text metric, the
// congestion-control name.
QueryError checkMetrics(Bytes value);

// RTA_MULTIPATH: a run of rtnexthop headers, each with its attributes.
QueryError checkMultipath(Bytes value);

}  // namespace vethdiag
