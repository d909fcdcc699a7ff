// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/addresses.h"

#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "netstate/queries/address_sizes.h"
#include "netstate/queries/dump.h"
#include "netstate/wire/attributes.h"

namespace vethdiag {

namespace {

using AddressBytes = std::optional<Bytes>;

// Stores views, not copies, so `message` is usable only while the payload is. If an attribute type
// occurs twice, the later value wins; neither has to be present.
VisitResult noteAddressAttribute(const Attribute& attribute, AddressMessage& message) {
  if (attribute.type == IFA_ADDRESS) message.address = attribute.value;
  if (attribute.type == IFA_LOCAL) message.local = attribute.value;
  return VisitResult::Continue;
}

// The kernel never sends an IPv4 address of another length or a prefix
// longer than 32; refusing them keeps the later text forms well defined.
bool plausibleValue(std::uint8_t family, const AddressBytes& value) {
  // An absent attribute is no fault: a message with neither address still decodes.
  if (!value) return true;
  // IPv4 needs exactly 4 bytes. Other families may be shorter than 16 bytes but not longer, which
  // also bounds the bit count worked out in addressInfoOf.
  return family == AF_INET ? value->size() == kIpv4AddressSize : value->size() <= kIpv6AddressSize;
}

// The prefix is bounded for IPv4 only, at 8 * 4 = 32, so 33 is refused even when the message
// carries no address.
bool plausible(const AddressMessage& message) {
  const std::uint8_t family = message.header.ifa_family;
  if (family == AF_INET && message.header.ifa_prefixlen > 8 * kIpv4AddressSize) return false;
  return plausibleValue(family, message.address) && plausibleValue(family, message.local);
}

// Passing both end iterators makes ranges of different lengths unequal instead of reading past the
// shorter one.
bool sameBytes(Bytes one, Bytes other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end());
}

// Takes its own copy of the bytes, so the result outlives the payload. Without an address the
// prefix length is still set.
AddressInfo copyOf(const AddressBytes& address, std::uint8_t prefixLength) {
  AddressInfo info;
  if (address) info.address.emplace(address->begin(), address->end());
  info.prefixLength = prefixLength;
  return info;
}

}  // namespace

RtnlRequest addressDumpRequest(std::uint8_t family) {
  ifaddrmsg header{};  // ifa_index 0: every link
  header.ifa_family = family;
  return {RTM_GETADDR, kDumpRequestFlags, nextSequenceNumber(), header};
}

QueryError decodeAddress(Bytes payload, AddressMessage& message) {
  // The header has to load before anything else: the subspan below starts right behind it and
  // needs a payload at least that long.
  const auto header = loadAt<ifaddrmsg>(payload, 0);
  if (!header) return QueryError::malformed();
  message.header = *header;
  const auto note = [&message](const Attribute& attribute) {
    return noteAddressAttribute(attribute, message);
  };
  // The plausibility check runs only after a complete walk over the attributes. On failure
  // `message` may already hold the header and some views.
  if (forEachAttribute(payload.subspan(sizeof(ifaddrmsg)), note,
                       attributeTypes({IFA_ADDRESS, IFA_LOCAL})) == VisitResult::Fail ||
      !plausible(message)) {
    return QueryError::malformed();
  }
  return {};
}

AddressInfo addressInfoOf(const AddressMessage& message) {
  const std::uint8_t family = message.header.ifa_family;
  const std::uint8_t prefixLength = message.header.ifa_prefixlen;
  if (!message.local) return copyOf(message.address, prefixLength);
  // An ordinary IPv4 address arrives in both attributes and keeps its prefix, say 24. Equal values
  // in another family fall through and become a host address.
  if (family == AF_INET && message.address && sameBytes(*message.address, *message.local)) {
    return copyOf(message.address, prefixLength);
  }
  // Point to point: the local end, as a host address.
  return copyOf(message.local, static_cast<std::uint8_t>(message.local->size() * 8));
}

// The dump covers every link of the namespace. Every payload is checked;
// only this link's own addresses are chosen and copied, as each arrives.
QueryResult<std::vector<AddressInfo>> listAddresses(const LinkInfo& link, std::uint8_t family,
                                                    const TransportOpener& opener) {
  const auto takeOwn = [&link, family](Bytes payload, std::vector<AddressInfo>& own) {
    AddressMessage message;
    // Decoding comes before the filter, so a malformed message of another link also ends the
    // gathering with an error.
    QueryError error = decodeAddress(payload, message);
    // The header's index is unsigned and the link's is signed; std::cmp_equal keeps a negative
    // index from matching a large unsigned one.
    if (!error.failed() && std::cmp_equal(message.header.ifa_index, link.index) &&
        message.header.ifa_family == family) {
      own.push_back(addressInfoOf(message));
    }
    return error;
  };
  return gatherDump<AddressInfo>(addressDumpRequest(family), RTM_NEWADDR, takeOwn,
                                 PartialRecords::BesideDecodingFailure, opener);
}

}  // namespace vethdiag
