// SPDX-License-Identifier: Apache-2.0
// One route payload through the route decoder: its metrics, next hops,
// via addresses and encapsulations.
#include <cerrno>
#include <cstdint>

#include "fuzz_input.h"
#include "netstate/queries/routes.h"
#include "support/decoders.h"

// Decodes the whole input as one payload, then holds a failure to its permitted kinds and a
// non-empty text, or a decoded route to a prefix its destination can contain.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vethdiag;
  const auto decoded = test::decodedRoute(Bytes(data, size));
  if (decoded.error.failed()) {
    const auto& error = decoded.error;
    // The error number counts only for a SystemError; a ProtocolError passes with any.
    fuzz::require(error.is(QueryErrorKind::ProtocolError) ||
                      (error.is(QueryErrorKind::SystemError) && error.errorNumber == EINVAL),
                  "a route that does not decode fails with EINVAL or a protocol error");
    fuzz::require(!error.text().empty(), "a route failure has a text");
    return 0;
  }
  const auto& route = decoded.records;
  if (route.prefixLength) {
    // A 4-byte destination allows at most 32 bits, an empty one only 0.
    fuzz::require(*route.prefixLength <= 8 * route.destination.size(),
                  "a prefix fits its destination");
  }
  return 0;
}
