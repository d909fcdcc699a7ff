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

// Fills `found`, which starts empty; false when the list is malformed.
bool readAddressAttributes(Bytes bytes, AddressAttributes& found) {
  return forEachAttribute(bytes, [&found](const Attribute& attribute) {
    if (attribute.type == IFA_ADDRESS) found.address = attribute.value;
    if (attribute.type == IFA_LOCAL) found.local = attribute.value;
    return true;
  });
}

// The kernel never sends an IPv4 address of another length or a prefix
// longer than 32; refusing them keeps the later text forms well defined.
bool plausibleValue(std::uint8_t family, const AddressBytes& value) {
  if (!value) return true;
  return family == AF_INET ? value->size() == kIpv4AddressSize : value->size() <= kIpv6AddressSize;
}

bool plausible(std::uint8_t family, std::uint8_t prefixLength, const AddressAttributes& found) {
  if (family == AF_INET && prefixLength > 8 * kIpv4AddressSize) return false;
  return plausibleValue(family, found.address) && plausibleValue(family, found.local);
}

bool sameBytes(Bytes one, Bytes other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end());
}

AddressView chooseAddress(std::uint8_t family, std::uint8_t prefixLength,
                          const AddressAttributes& found) {
  if (!found.local) return {found.address, prefixLength};
  if (family == AF_INET && found.address && sameBytes(*found.address, *found.local)) {
    return {found.address, prefixLength};
  }
  // Point to point: the local end, as a host address.
  return {found.local, static_cast<std::uint8_t>(found.local->size() * 8)};
}

}  // namespace

AddressInfo copyOf(const AddressView& view) {
  AddressInfo info;
  if (view.address) info.address.emplace(view.address->begin(), view.address->end());
  info.prefixLength = view.prefixLength;
  return info;
}

RtnlRequest addressDumpRequest(std::uint8_t family) {
  RtnlRequest request{RTM_GETADDR, kDumpRequestFlags, nextSequenceNumber(), {}};
  ifaddrmsg header{};  // ifa_index 0: every link
  header.ifa_family = family;
  appendValue(request.body, header);
  return request;
}

bool checkAddressInto(Bytes payload, CheckedAddress& checked) {
  const auto header = loadAt<ifaddrmsg>(payload, 0);
  if (!header) return false;
  checked.header = *header;
  return readAddressAttributes(payload.subspan(sizeof(ifaddrmsg)), checked.found) &&
         plausible(header->ifa_family, header->ifa_prefixlen, checked.found);
}

std::optional<CheckedAddress> checkAddress(Bytes payload) {
  CheckedAddress checked{};
  if (!checkAddressInto(payload, checked)) return std::nullopt;
  return checked;
}

AddressView viewOf(const CheckedAddress& checked) {
  return chooseAddress(checked.header.ifa_family, checked.header.ifa_prefixlen, checked.found);
}

// The dump covers every link of the namespace. Every payload is checked;
// only this link's own addresses are chosen and copied, as each arrives.
QueryResult<std::vector<AddressInfo>> listAddresses(const LinkInfo& link, std::uint8_t family,
                                                    const TransportOpener& opener) {
  const auto takeOwn = [&link, family](Bytes payload, DumpGathering<AddressInfo>& gathered) {
    CheckedAddress checked{};
    if (!checkAddressInto(payload, checked)) {
      gathered.decodingFailure = QueryError::malformed();
      return false;
    }
    const ifaddrmsg& header = checked.header;
    if (std::cmp_equal(header.ifa_index, link.index) && header.ifa_family == family) {
      gathered.records.push_back(copyOf(viewOf(checked)));
    }
    return true;
  };
  return gatherDumpWith<AddressInfo>(addressDumpRequest(family), RTM_NEWADDR, takeOwn,
                                     PartialRecords::BesideDecodingFailure, opener);
}

}  // namespace vethdiag
