// One RTM_NEWADDR payload through the address decoder.
#include <cstdint>

#include "fuzz_input.h"
#include "netstate/addresses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vethdiag;
  constexpr std::uint8_t kAfInet = 2;
  const auto decoded = decodeAddress(Bytes(data, size));
  if (decoded.error.failed()) {
    fuzz::require(decoded.error.is(QueryErrorKind::SystemError) && decoded.error.errorNumber == 22,
                  "an address that does not decode fails with EINVAL");
    return 0;
  }
  // The report prints an IPv4 address as four numbers and a prefix.
  const auto& info = decoded.records.info;
  if (decoded.records.family != kAfInet) return 0;
  fuzz::require(!info.address || info.address->size() == 4, "an IPv4 address has 4 bytes");
  fuzz::require(info.prefixLength <= 32, "an IPv4 prefix is at most 32 bits");
  return 0;
}
