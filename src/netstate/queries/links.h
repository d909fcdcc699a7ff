// SPDX-License-Identifier: Apache-2.0
// Link queries: every link of the namespace, and one link by index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netstate/queries/hardware_address.h"
#include "netstate/queries/short_text.h"
#include "netstate/rtnl/rtnl.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

// A link's name: the kernel's fit IFNAMSIZ (16 bytes, <linux/if.h>) with
// their terminating byte.
using LinkName = ShortText<16>;
// A link's kind: the kernel's are short words ("veth", "bridge", "ip6gretap").
using LinkKind = ShortText<32>;

struct LinkInfo {
  LinkName name;
  std::int32_t index = 0;
  std::uint32_t parentIndex = 0;
  HardwareAddress hardwareAddress;  // empty when absent or all zero
  std::uint32_t mtu = 0;
  std::uint32_t flags = 0;
  LinkKind kind = "device";
  std::optional<std::int32_t> linkNetnsId;  // IFLA_LINK_NETNSID
};

RtnlRequest linkDumpRequest();
RtnlRequest linkLookupRequest(std::int32_t index);

// Decodes one RTM_NEWLINK payload into `link`, a default LinkInfo; EINVAL
// when the payload does not decode.
QueryError decodeLink(Bytes payload, LinkInfo& link);

QueryResult<std::vector<LinkInfo>> listLinks(const TransportOpener& opener = {});
// The same links into `links`, emptied first, whose room is reused: the
// caller keeps memory from one listing to the next, never an answer.
QueryError listLinks(std::vector<LinkInfo>& links, const TransportOpener& opener = {});
// The index as routes and parent links carry it; sent as the kernel's
// 32-bit ifi_index, bit for bit.
QueryResult<std::optional<LinkInfo>> findLinkByIndex(std::uint32_t index,
                                                     const TransportOpener& opener = {});

}  // namespace vethdiag
