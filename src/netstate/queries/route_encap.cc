// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/route_encap.h"

#include <arpa/inet.h>
#include <linux/lwtunnel.h>
#include <linux/mpls.h>
#include <linux/mpls_iptunnel.h>
#include <linux/rtnetlink.h>
#include <linux/seg6_iptunnel.h>
#include <linux/seg6_local.h>

#include <cstddef>

#include "netstate/queries/address_sizes.h"
#include "netstate/queries/route_layout.h"

namespace vethdiag {

namespace {

constexpr std::size_t kMplsLabelSize = sizeof(mpls_label);
// The segment list is a flexible array at the end of the struct, so sizeof counts only the 8 fixed
// bytes.
constexpr std::size_t kSrhHeaderSize = sizeof(ipv6_sr_hdr);
constexpr std::size_t kSrhUnit = 8;  // hdrlen counts 8-byte units beyond the first
constexpr std::size_t kSegmentSize = kIpv6AddressSize;
constexpr std::size_t kSeg6ModeSize = sizeof(seg6_iptunnel_encap::mode);

// A label stack entry is big-endian on the wire whatever the host order.
std::uint32_t labelEntryAt(Bytes value, std::size_t offset) {
  // The loaded optional is dereferenced without a test, so the caller must make sure that four
  // bytes lie at offset; checkMplsLabels does so by requiring whole entries first.
  return ntohl(*loadAt<std::uint32_t>(value, offset));
}

// The kernel sends a whole label stack with the bottom-of-stack bit on its
// last entry alone.
QueryError checkMplsLabels(Bytes value, const FieldRule& rule) {
  // Zero is a multiple of 4 and the loop below would find nothing to reject, so an empty value
  // needs its own test.
  if (value.empty()) return QueryError::protocol("decoding failed: {} is empty", rule.name);
  if (value.size() % kMplsLabelSize != 0) {
    return QueryError::protocol("decoding failed: {} has {} bytes, not a multiple of 4", rule.name,
                                value.size());
  }
  const std::size_t count = value.size() / kMplsLabelSize;
  for (std::size_t i = 0; i < count; ++i) {
    const bool bottom = labelEntryAt(value, i * kMplsLabelSize) & MPLS_LS_S_MASK;
    // An entry is right when its bit agrees with its being the last one: for three entries the
    // bits must read 0, 0, 1. The first mismatch ends the check, and the value of its bit tells
    // which of the two messages applies.
    if (bottom == (i + 1 == count)) continue;
    const char* format =
        bottom ? "decoding failed: mpls label {} of {} has the bottom-of-stack bit set"
               : "decoding failed: mpls label {} of {} lacks the bottom-of-stack bit";
    return QueryError::protocol(format, i + 1, count);
  }
  return {};
}

// An ipv6_sr_hdr spans (hdrlen + 1) * 8 bytes, exactly the bytes given, and
// its segment list (first_segment + 1 addresses) fits behind the header.
QueryError checkSegmentRoutingHeader(Bytes srh, const char* name) {
  // Both one-byte loads below rely on this test: hdrlen and first_segment lie within the fixed
  // header.
  if (srh.size() < kSrhHeaderSize) {
    return QueryError::protocol("decoding failed: {} has {} bytes, fewer than its 8-byte header",
                                name, srh.size());
  }
  const std::size_t hdrlen = *loadAt<std::uint8_t>(srh, offsetof(ipv6_sr_hdr, hdrlen));
  // hdrlen 2 means (2 + 1) * 8 = 24 bytes, the fixed header and one 16-byte address. Computed in
  // size_t, the largest hdrlen of 255 gives 2048 without wrapping.
  const std::size_t length = (hdrlen + 1) * kSrhUnit;
  if (length != srh.size()) {
    return QueryError::protocol("decoding failed: {} claims {} bytes but has {}", name, length,
                                srh.size());
  }
  const std::size_t segments =
      *loadAt<std::uint8_t>(srh, offsetof(ipv6_sr_hdr, first_segment)) + 1u;
  // Rounds down to whole addresses: a length of 32 leaves 24 bytes behind the header, room for one
  // segment. Bytes left over after the list are accepted, since the header may carry optional data
  // there.
  const std::size_t room = (length - kSrhHeaderSize) / kSegmentSize;
  if (segments <= room) return {};
  return QueryError::protocol("decoding failed: {} lists {} segments but has room for {}", name,
                              segments, room);
}

// Adapts the header check to the signature a FieldRule takes, for an attribute whose value is the
// header alone, with no mode in front.
QueryError checkSrhValue(Bytes value, const FieldRule& rule) {
  return checkSegmentRoutingHeader(value, rule.name);
}

// seg6_iptunnel_encap: a 32-bit mode, then the header to push. The mode's
// value is not checked: newer kernels add modes.
QueryError checkSeg6Tunnel(Bytes value, const FieldRule& rule) {
  if (value.size() < kSeg6ModeSize) {
    return QueryError::protocol("decoding failed: {} has {} bytes, too few for the tunnel mode",
                                rule.name, value.size());
  }
  // The header's own length must match what is left after the mode, not the whole value. A value
  // of exactly four bytes gets here and fails for want of a header.
  return checkSegmentRoutingHeader(value.subspan(kSeg6ModeSize), rule.name);
}

// Each row gives the attribute type, the name used in messages and the check; the number after
// checkFixedWidth is the exact size in bytes.
constexpr FieldRule kMplsFields[] = {
    {MPLS_IPTUNNEL_DST, "mpls destination", checkMplsLabels},
    {MPLS_IPTUNNEL_TTL, "mpls ttl", checkFixedWidth, 1},
};
// The last member names the attribute that must be present; layouts with std::nullopt there demand
// none.
constexpr AttributeLayout kMplsLayout{"mpls encapsulation", kMplsFields, MPLS_IPTUNNEL_DST};

constexpr FieldRule kSeg6Fields[] = {
    {SEG6_IPTUNNEL_SRH, "seg6 segment routing header", checkSeg6Tunnel},
};
constexpr AttributeLayout kSeg6Layout{"seg6 encapsulation", kSeg6Fields, SEG6_IPTUNNEL_SRH};

constexpr FieldRule kBpfProgramFields[] = {
    {LWT_BPF_PROG_FD, "bpf program descriptor", checkFixedWidth, 4},
    {LWT_BPF_PROG_NAME, "bpf program name", checkTerminatedString},
};
constexpr AttributeLayout kBpfProgramLayout{"bpf program", kBpfProgramFields, std::nullopt};

// The 0 only fills the width position so that the nested layout can follow it.
constexpr FieldRule kBpfFields[] = {
    {LWT_BPF_IN, "bpf input program", checkNestedLayout, 0, &kBpfProgramLayout},
    {LWT_BPF_OUT, "bpf output program", checkNestedLayout, 0, &kBpfProgramLayout},
    {LWT_BPF_XMIT, "bpf transmit program", checkNestedLayout, 0, &kBpfProgramLayout},
    {LWT_BPF_XMIT_HEADROOM, "bpf transmit headroom", checkFixedWidth, 4},
};
constexpr AttributeLayout kBpfLayout{"bpf encapsulation", kBpfFields, std::nullopt};

constexpr FieldRule kSeg6LocalBpfFields[] = {
    {SEG6_LOCAL_BPF_PROG, "seg6local bpf program id", checkFixedWidth, 4},
    {SEG6_LOCAL_BPF_PROG_NAME, "seg6local bpf program name", checkTerminatedString},
};
constexpr AttributeLayout kSeg6LocalBpfLayout{"seg6local bpf program", kSeg6LocalBpfFields,
                                              std::nullopt};

// SEG6_LOCAL_CNT_PAD has no row, so a padding attribute among the 64-bit counters is passed over
// as unknown.
constexpr FieldRule kSeg6LocalCounterFields[] = {
    {SEG6_LOCAL_CNT_PACKETS, "seg6local packet counter", checkFixedWidth, 8},
    {SEG6_LOCAL_CNT_BYTES, "seg6local byte counter", checkFixedWidth, 8},
    {SEG6_LOCAL_CNT_ERRORS, "seg6local error counter", checkFixedWidth, 8},
};
constexpr AttributeLayout kSeg6LocalCounterLayout{"seg6local counters", kSeg6LocalCounterFields,
                                                  std::nullopt};

constexpr FieldRule kSeg6LocalFlavorFields[] = {
    {SEG6_LOCAL_FLV_OPERATION, "seg6local flavor operations", checkFixedWidth, 4},
    {SEG6_LOCAL_FLV_LCBLOCK_BITS, "seg6local locator block bits", checkFixedWidth, 1},
    {SEG6_LOCAL_FLV_LCNODE_FN_BITS, "seg6local node function bits", checkFixedWidth, 1},
};
constexpr AttributeLayout kSeg6LocalFlavorLayout{"seg6local flavors", kSeg6LocalFlavorFields,
                                                 std::nullopt};

constexpr FieldRule kSeg6LocalFields[] = {
    {SEG6_LOCAL_ACTION, "seg6local action", checkFixedWidth, 4},
    {SEG6_LOCAL_SRH, "seg6local segment routing header", checkSrhValue},
    {SEG6_LOCAL_TABLE, "seg6local table", checkFixedWidth, 4},
    {SEG6_LOCAL_NH4, "seg6local ipv4 next hop", checkFixedWidth, kIpv4AddressSize},
    {SEG6_LOCAL_NH6, "seg6local ipv6 next hop", checkFixedWidth, kIpv6AddressSize},
    {SEG6_LOCAL_IIF, "seg6local input interface", checkFixedWidth, 4},
    {SEG6_LOCAL_OIF, "seg6local output interface", checkFixedWidth, 4},
    {SEG6_LOCAL_BPF, "seg6local bpf program", checkNestedLayout, 0, &kSeg6LocalBpfLayout},
    {SEG6_LOCAL_VRFTABLE, "seg6local vrf table", checkFixedWidth, 4},
    {SEG6_LOCAL_COUNTERS, "seg6local counters", checkNestedLayout, 0, &kSeg6LocalCounterLayout},
    {SEG6_LOCAL_FLAVORS, "seg6local flavors", checkNestedLayout, 0, &kSeg6LocalFlavorLayout},
};
constexpr AttributeLayout kSeg6LocalLayout{"seg6local encapsulation", kSeg6LocalFields,
                                           SEG6_LOCAL_ACTION};

// A null result means that the payload is left unexamined, not that it is wrong. MPLS is tested
// before the scope because it is checked in both places; the types in the switch count at route
// level only.
const AttributeLayout* layoutFor(std::uint16_t type, EncapScope scope) {
  if (type == LWTUNNEL_ENCAP_MPLS) return &kMplsLayout;
  if (scope == EncapScope::NextHop) return nullptr;
  switch (type) {
    case LWTUNNEL_ENCAP_SEG6:
      return &kSeg6Layout;
    case LWTUNNEL_ENCAP_BPF:
      return &kBpfLayout;
    case LWTUNNEL_ENCAP_SEG6_LOCAL:
      return &kSeg6LocalLayout;
    default:
      return nullptr;
  }
}

}  // namespace

// A repeated attribute replaces the earlier one and the two may come in either order, so
// checkEncapsulation has to run after the whole list has been walked.
void noteEncapAttribute(EncapAttributes& encap, const Attribute& attribute) {
  if (attribute.type == RTA_ENCAP_TYPE) encap.type = attribute.value;
  if (attribute.type == RTA_ENCAP) encap.payload = attribute.value;
}

// A one-byte type cannot be read and is no type the kernel sends: the
// route is malformed.
QueryError checkEncapsulation(const EncapAttributes& encap, EncapScope scope) {
  // Half a pair or an empty value counts as no encapsulation at all. These tests come before the
  // load, so an empty type passes where a one-byte type fails.
  if (!encap.type || !encap.payload || encap.type->empty() || encap.payload->empty()) return {};
  const auto type = loadAt<std::uint16_t>(*encap.type, 0);
  if (!type) return QueryError::malformed();
  const AttributeLayout* layout = layoutFor(*type, scope);
  return layout ? checkLayout(*encap.payload, *layout) : QueryError{};
}

}  // namespace vethdiag
