// SPDX-License-Identifier: Apache-2.0
// One RTM_NEWADDR payload through the address decoder.
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "fuzz_input.h"
#include "netstate/queries/address_sizes.h"
#include "support/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vethdiag;
  const auto decoded = test::decodedAddress(Bytes(data, size));
  if (decoded.error.failed()) {
    fuzz::require(
        decoded.error.is(QueryErrorKind::SystemError) && decoded.error.errorNumber == EINVAL,
        "an address that does not decode fails with EINVAL");
    return 0;
  }
  // The report prints an IPv4 address as four numbers and a prefix.
  if (decoded.records.header.ifa_family != AF_INET) return 0;
  const AddressInfo info = addressInfoOf(decoded.records);
  fuzz::require(!info.address || info.address->size() == kIpv4AddressSize,
                "an IPv4 address has 4 bytes");
  fuzz::require(info.prefixLength <= 8 * kIpv4AddressSize, "an IPv4 prefix is at most 32 bits");
  return 0;
}
