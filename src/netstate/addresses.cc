/*
 * Asks the kernel over rtnetlink for a dump of addresses and reduces it to those of one link and
 * one family. A request built with an unspecified link index goes through rtnlQuery, which hands
 * reply payloads to a callback; each is decoded, checked for plausible lengths and reduced to one
 * address with its prefix length. The callback, the restart hook and the code after the query
 * share the result and a separate decoding error, so a malformed payload is told apart from a
 * failed query.
 */
#include "netstate/addresses.h"

#include <algorithm>
#include <utility>

#include "netstate/attributes.h"

namespace vethdiag {

namespace {

constexpr std::uint16_t kRtmNewAddr = 20;
constexpr std::uint16_t kRtmGetAddr = 22;
constexpr std::uint16_t kDumpFlags = 0x0301;  // NLM_F_REQUEST | NLM_F_DUMP
constexpr std::size_t kIfaddrmsgSize = 8;
constexpr std::uint8_t kAfInet = 2;
constexpr std::size_t kIpv4Size = 4;
constexpr std::size_t kLongestAddress = 16;  // IPv6

constexpr std::uint16_t IFA_ADDRESS = 1;
constexpr std::uint16_t IFA_LOCAL = 2;

using AddressBytes = std::optional<std::vector<std::uint8_t>>;

struct AddressAttributes {
  AddressBytes address;  // IFA_ADDRESS: on a point-to-point link, the peer
  AddressBytes local;    // IFA_LOCAL
};

// Gives nothing when the attribute walk finds the bytes malformed. Other attribute types are
// skipped, and a repeated one replaces the value before it.
std::optional<AddressAttributes> readAddressAttributes(Bytes bytes) {
  AddressAttributes found;
  const auto copyInto = [](AddressBytes& field, Bytes value) {
    field.emplace(value.begin(), value.end());
  };
  const bool wellFormed = forEachAttribute(bytes, [&](const Attribute& attribute) {
    if (attribute.type == IFA_ADDRESS) copyInto(found.address, attribute.value);
    if (attribute.type == IFA_LOCAL) copyInto(found.local, attribute.value);
    return true;
  });
  if (!wellFormed) return std::nullopt;
  return found;
}

// The kernel never sends an IPv4 address of another length or a prefix
// longer than 32; refusing them keeps the later text forms well defined.
bool plausibleValue(std::uint8_t family, const AddressBytes& value) {
  // An absent attribute passes, so a message with neither address decodes to a record without one.
  if (!value) return true;
  // The cap of 16 bytes also keeps the bit count in chooseAddress within a byte: 16 * 8 = 128.
  return family == kAfInet ? value->size() == kIpv4Size : value->size() <= kLongestAddress;
}

bool plausible(std::uint8_t family, std::uint8_t prefixLength, const AddressAttributes& found) {
  if (family == kAfInet && prefixLength > 32) return false;
  return plausibleValue(family, found.address) && plausibleValue(family, found.local);
}

AddressInfo chooseAddress(std::uint8_t family, std::uint8_t prefixLength, AddressAttributes found) {
  if (!found.local) return {std::move(found.address), prefixLength};
  if (family == kAfInet && found.address == found.local) {
    return {std::move(found.address), prefixLength};
  }
  // Point to point: the local end, as a host address.
  const auto bits = static_cast<std::uint8_t>(found.local->size() * 8);
  return {std::move(found.local), bits};
}

}  // namespace

RtnlRequest addressDumpRequest(std::uint8_t family) {
  RtnlRequest request{kRtmGetAddr, kDumpFlags, nextSequenceNumber(), {}};
  // The appends follow the field order of ifaddrmsg, four single bytes and a 32-bit index, which
  // make up its 8 bytes.
  appendValue(request.body, family);
  appendValue(request.body, std::uint8_t{0});   // ifa_prefixlen
  appendValue(request.body, std::uint8_t{0});   // ifa_flags
  appendValue(request.body, std::uint8_t{0});   // ifa_scope
  appendValue(request.body, std::uint32_t{0});  // ifa_index: every link
  return request;
}

QueryResult<AddressRecord> decodeAddress(Bytes payload) {
  const auto invalid = [] {
    return QueryResult<AddressRecord>{{}, QueryError::system(kInvalidArgument)};
  };
  if (payload.size() < kIfaddrmsgSize) return invalid();
  AddressRecord record;
  record.family = payload[0];
  const std::uint8_t prefixLength = payload[1];
  // The size check above makes this dereference valid: the index takes bytes 4 to 7 of the header.
  record.index = *loadAt<std::uint32_t>(payload, 4);
  auto found = readAddressAttributes(payload.subspan(kIfaddrmsgSize));
  if (!found || !plausible(record.family, prefixLength, *found)) return invalid();
  record.info = chooseAddress(record.family, prefixLength, std::move(*found));
  return {std::move(record), {}};
}

QueryResult<std::vector<AddressInfo>> listAddresses(const LinkInfo& link, std::uint8_t family,
                                                    const TransportOpener& opener) {
  // The dump covers every link of the namespace; this link's own are picked
  // here, as each payload arrives, so none is copied.
  QueryResult<std::vector<AddressInfo>> result;
  QueryError decodingError;
  const RtnlConsumer keepOwn = [&](Bytes payload) {
    auto decoded = decodeAddress(payload);
    if (decoded.error.failed()) {
      decodingError = std::move(decoded.error);
      return false;
    }
    if (std::cmp_equal(decoded.records.index, link.index) && decoded.records.family == family) {
      result.records.push_back(std::move(decoded.records.info));
    }
    return true;
  };
  // Without this a repeated dump would add its addresses to those of the abandoned pass, or report
  // that pass's decoding error.
  const RtnlRestart restart = [&] {
    result.records.clear();
    decodingError = {};
  };
  const auto build = [family] { return addressDumpRequest(family); };
  result.error = rtnlQuery(build, kRtmNewAddr, keepOwn, restart, opener);
  // An interrupted dump keeps its records beside the error; any other failure returns none.
  if (result.error.failed() && !result.error.is(QueryErrorKind::DumpInterrupted)) {
    return {{}, std::move(result.error)};
  }
  // A decoding error takes precedence over an interrupted dump, and the records kept before it
  // stay in the result.
  if (decodingError.failed()) result.error = std::move(decodingError);
  return result;
}

}  // namespace vethdiag
