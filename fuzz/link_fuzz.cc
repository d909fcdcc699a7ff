// SPDX-License-Identifier: Apache-2.0
// One RTM_NEWLINK payload through the link decoder.
#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "fuzz_input.h"
#include "support/decoders.h"

// Decodes the whole input as one payload and aborts through require when a failure has another
// error than EINVAL or a decoded hardware address is all zeros.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vethdiag;
  const auto decoded = test::decodedLink(Bytes(data, size));
  if (decoded.error.failed()) {
    fuzz::require(
        decoded.error.is(QueryErrorKind::SystemError) && decoded.error.errorNumber == EINVAL,
        "a link that does not decode fails with EINVAL");
    return 0;
  }
  const auto& address = decoded.records.hardwareAddress;
  // any_of is false on an empty range, so an empty address needs its own test; six zero bytes
  // would abort.
  fuzz::require(
      address.empty() || std::any_of(address.begin(), address.end(), [](auto b) { return b != 0; }),
      "an all-zero hardware address is left empty");
  return 0;
}
