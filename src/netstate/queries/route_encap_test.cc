// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/route_encap.h"

#include <gtest/gtest.h>

#include <linux/lwtunnel.h>
#include <linux/mpls_iptunnel.h>
#include <linux/seg6_iptunnel.h>

#include <string>

#include "netstate/queries/routes.h"
#include "support/decoders.h"
#include "support/named_rows.h"
#include "support/route_payloads.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using namespace test;

// kIp and kRpl have no layout, so their payloads must pass whatever they hold; the other four are
// the types that are checked.
constexpr std::uint16_t kMpls = LWTUNNEL_ENCAP_MPLS;
constexpr std::uint16_t kIp = LWTUNNEL_ENCAP_IP;
constexpr std::uint16_t kSeg6 = LWTUNNEL_ENCAP_SEG6;
constexpr std::uint16_t kBpf = LWTUNNEL_ENCAP_BPF;
constexpr std::uint16_t kSeg6Local = LWTUNNEL_ENCAP_SEG6_LOCAL;
constexpr std::uint16_t kRpl = LWTUNNEL_ENCAP_RPL;

// A label stack entry in network order, bottom-of-stack bit as given.
Buffer labelEntry(std::uint32_t label, bool bottom) {
  // The label takes the top 20 bits and 0x100 is the bottom-of-stack bit; the traffic class and
  // the time to live stay zero. Label 100 at the bottom gives 0x00064100, sent as 00 06 41 00.
  const std::uint32_t entry = (label << 12) | (bottom ? 0x100 : 0) | 0;
  return {static_cast<std::uint8_t>(entry >> 24), static_cast<std::uint8_t>(entry >> 16),
          static_cast<std::uint8_t>(entry >> 8), static_cast<std::uint8_t>(entry)};
}

Buffer labels(std::initializer_list<std::uint32_t> stack) {
  Buffer out;
  std::size_t i = 0;
  for (auto label : stack) {
    // i is raised before the comparison, so it equals the stack size just for the last label,
    // which alone gets the bit.
    const auto entry = labelEntry(label, ++i == stack.size());
    out.insert(out.end(), entry.begin(), entry.end());
  }
  return out;
}

Buffer mplsDestination(const Buffer& value) { return attribute(MPLS_IPTUNNEL_DST, value); }

// ipv6_sr_hdr: nexthdr, hdrlen, type 4, segments_left, first_segment,
// flags, tag, then `segments` addresses.
Buffer srh(std::uint8_t hdrlen, std::uint8_t firstSegment, std::size_t segments) {
  // The arguments are not compared with each other, so a row can build a header that contradicts
  // itself. A consistent one has hdrlen = 2 * segments and firstSegment = segments - 1, as in
  // srh(4, 1, 2): 8 + 32 = 40 bytes, which is (4 + 1) * 8.
  Buffer out = {41, hdrlen, 4, firstSegment, firstSegment, 0, 0, 0};
  out.resize(out.size() + 16 * segments, 0xab);
  return out;
}

Buffer seg6Tunnel(const Buffer& header, std::int32_t mode = 1) {
  return attribute(SEG6_IPTUNNEL_SRH, joined({bytesOf(mode), header}));
}

// type picks the hook, 1 for input, 2 for output, 3 for transmit; nested holds that program's own
// attributes, where 1 is the descriptor and 2 the name.
Buffer bpfProgram(std::uint16_t type, const Buffer& nested) { return attribute(type, nested); }

// One of every seg6local field, each well formed.
Buffer fullSeg6Local() {
  // Each value has to keep the exact width that kSeg6LocalFields gives its field, or EveryField
  // fails. The counter list starts with an empty attribute of type 1, the padding type, which has
  // no rule and must not make the list fail.
  return joined({
      u32Attribute(1, 7),                                                       // action End.DT6
      attribute(2, srh(2, 0, 1)),                                               // srh
      u32Attribute(3, 100),                                                     // table
      attribute(4, {10, 0, 0, 1}),                                              // nh4
      attribute(5, Buffer(16, 1)),                                              // nh6
      u32Attribute(6, 2),                                                       // iif
      u32Attribute(7, 3),                                                       // oif
      attribute(8, joined({u32Attribute(1, 12), attribute(2, text("prog"))})),  // bpf
      u32Attribute(9, 10),                                                      // vrftable
      attribute(10, joined({attribute(1, {}), attribute(2, Buffer(8, 0)),
                            attribute(3, Buffer(8, 0)), attribute(4, Buffer(8, 0))})),
      attribute(11, joined({u32Attribute(1, 2), attribute(2, {32}), attribute(3, {16})})),
  });
}

// The faults are found by route decoding, which the report keeps silent:
// what counts is that the route fails, not the wording of why.
struct EncapCase {
  std::string name;
  Buffer attributes;  // of the route, after rtmsg
  QueryErrorKind kind = QueryErrorKind::None;
};

EncapCase ok(std::string name, Buffer attributes) {
  return {
      .name = std::move(name), .attributes = std::move(attributes), .kind = QueryErrorKind::None};
}

// Broken attribute lists inside an encapsulation belong here too: the layout check reports them as
// a ProtocolError, not as the SystemError of an unreadable route.
EncapCase fails(std::string name, Buffer attributes) {
  return {.name = std::move(name),
          .attributes = std::move(attributes),
          .kind = QueryErrorKind::ProtocolError};
}

// Not a layout's fault but a reply that cannot be read at all.
EncapCase malformed(std::string name, Buffer attributes) {
  return {.name = std::move(name),
          .attributes = std::move(attributes),
          .kind = QueryErrorKind::SystemError};
}

class RouteEncapTest : public ::testing::TestWithParam<EncapCase> {};

// Decodes a whole route instead of calling checkEncapsulation directly, so it also covers how the
// pair is collected from the attribute list.
TEST_P(RouteEncapTest, Decodes) {
  const auto decoded = test::decodedRoute(routePayload({}, GetParam().attributes));
  EXPECT_EQ(decoded.error.kind, GetParam().kind) << decoded.error.text();
}

// DestinationNotWholeLabels has 6 bytes, one label and a half. EarlierLabelBottomOfStack sets the
// bit on both entries, so the first is the one at fault. TtlOfTwoBytes keeps a good destination to
// isolate the width of the second field. MalformedAttributes claims 12 bytes where header and
// label make 8.
INSTANTIATE_TEST_SUITE_P(
    Mpls, RouteEncapTest,
    ::testing::Values(
        ok("OneLabel", encap(kMpls, mplsDestination(labels({100})))),
        ok("LabelStackWithTtl",
           encap(kMpls, joined({mplsDestination(labels({100, 200, 300})), attribute(2, {64})}))),
        ok("UnknownFieldPassedOver",
           encap(kMpls, joined({mplsDestination(labels({16})), attribute(9, {1})}))),
        fails("DestinationNotWholeLabels", encap(kMpls, mplsDestination({0, 1, 0x91, 0, 0, 1}))),
        fails("EmptyDestination", encap(kMpls, mplsDestination({}))),
        fails("LastLabelNotBottomOfStack", encap(kMpls, mplsDestination(labelEntry(100, false)))),
        fails("EarlierLabelBottomOfStack",
              encap(kMpls,
                    mplsDestination(joined({labelEntry(100, true), labelEntry(200, true)})))),
        fails("TtlOfTwoBytes",
              encap(kMpls, joined({mplsDestination(labels({100})), attribute(2, {64, 0})}))),
        fails("WithoutDestination", encap(kMpls, attribute(2, {64}))),
        fails("MalformedAttributes", encap(kMpls, rawAttribute(12, 1, labels({100}))))),
    test::rowName);

// TwoSegmentsAnyMode uses mode 99 to show that the mode is not judged. HdrlenBeyondValue claims (4
// + 1) * 8 = 40 bytes and has 24; BytesBeyondHdrlen is the reverse, 24 claimed and 40 present. In
// MoreSegmentsThanRoom the length agrees, but two segments are listed where 24 - 8 = 16 bytes hold
// one. The last row gives a length of 2, less than the attribute header itself.
INSTANTIATE_TEST_SUITE_P(
    Seg6, RouteEncapTest,
    ::testing::Values(ok("OneSegment", encap(kSeg6, seg6Tunnel(srh(2, 0, 1)))),
                      ok("TwoSegmentsAnyMode", encap(kSeg6, seg6Tunnel(srh(4, 1, 2), 99))),
                      fails("TooShortForMode", encap(kSeg6, attribute(1, {1, 0}))),
                      fails("HeaderCutShort", encap(kSeg6, seg6Tunnel({41, 2, 4, 0}))),
                      fails("HdrlenBeyondValue", encap(kSeg6, seg6Tunnel(srh(4, 0, 1)))),
                      fails("BytesBeyondHdrlen", encap(kSeg6, seg6Tunnel(srh(2, 0, 2)))),
                      fails("MoreSegmentsThanRoom", encap(kSeg6, seg6Tunnel(srh(2, 1, 1)))),
                      fails("WithoutHeader", encap(kSeg6, attribute(2, {1}))),
                      fails("MalformedAttributes", encap(kSeg6, rawAttribute(2, 1, {})))),
    test::rowName);

// The passing row has programs with a name alone and one with both fields, so the descriptor is
// not required. A name must hold at least its zero byte, which is why an empty one fails like one
// without a terminator. MalformedProgram puts the fault one level down, to show that a nested
// failure reaches the route.
INSTANTIATE_TEST_SUITE_P(
    Bpf, RouteEncapTest,
    ::testing::Values(
        ok("EveryProgramAndHeadroom",
           encap(kBpf,
                 joined({bpfProgram(1, attribute(2, text("in"))),
                         bpfProgram(2, joined({u32Attribute(1, 5), attribute(2, text("out"))})),
                         bpfProgram(3, attribute(2, text("xmit"))), u32Attribute(4, 16)}))),
        fails("NameWithoutTerminator", encap(kBpf, bpfProgram(2, attribute(2, {'o', 'u', 't'})))),
        fails("EmptyName", encap(kBpf, bpfProgram(1, attribute(2, {})))),
        fails("ShortDescriptor", encap(kBpf, bpfProgram(1, attribute(1, {5, 0})))),
        fails("ShortHeadroom", encap(kBpf, attribute(4, {16}))),
        fails("MalformedProgram", encap(kBpf, bpfProgram(3, rawAttribute(20, 2, text("x"))))),
        fails("MalformedAttributes", encap(kBpf, rawAttribute(9, 4, {16, 0, 0, 0})))),
    test::rowName);

// Rows about a field other than the action put a four-byte action first, so that the
// missing-action rule cannot be what fails them. BadHeader claims 24 bytes through hdrlen 2 and
// has 8. ShortCounter gives 4 bytes to an 8-byte counter, and WideFlavorBits gives 4 bytes to a
// one-byte field.
INSTANTIATE_TEST_SUITE_P(
    Seg6Local, RouteEncapTest,
    ::testing::Values(
        ok("EveryField", encap(kSeg6Local, fullSeg6Local())),
        ok("ActionAlone", encap(kSeg6Local, u32Attribute(1, 1))),
        fails("WithoutAction", encap(kSeg6Local, u32Attribute(3, 100))),
        fails("ShortAction", encap(kSeg6Local, attribute(1, {1, 0}))),
        fails("LongTable",
              encap(kSeg6Local, joined({u32Attribute(1, 3), attribute(3, Buffer(8, 0))}))),
        fails("Ipv4NextHopOfSixteenBytes",
              encap(kSeg6Local, joined({u32Attribute(1, 6), attribute(4, Buffer(16, 0))}))),
        fails("Ipv6NextHopOfFourBytes",
              encap(kSeg6Local, joined({u32Attribute(1, 5), attribute(5, {10, 0, 0, 1})}))),
        fails("ShortInputInterface",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(6, {2})}))),
        fails("LongOutputInterface",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(7, {2, 0, 0, 0, 0})}))),
        fails("BadHeader",
              encap(kSeg6Local, joined({u32Attribute(1, 9), attribute(2, srh(2, 0, 0))}))),
        fails("BpfNameWithoutTerminator",
              encap(kSeg6Local, joined({u32Attribute(1, 15), attribute(8, attribute(2, {'p'}))}))),
        fails("ShortBpfProgramId",
              encap(kSeg6Local, joined({u32Attribute(1, 15), attribute(8, attribute(1, {1}))}))),
        fails("ShortVrfTable", encap(kSeg6Local, joined({u32Attribute(1, 16), attribute(9, {})}))),
        fails("ShortCounter",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(10, u32Attribute(2, 1))}))),
        fails("WideFlavorBits",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(11, u32Attribute(2, 32))}))),
        fails("MalformedCounters",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(10, {9, 0, 2, 0})}))),
        fails("MalformedAttributes", encap(kSeg6Local, rawAttribute(3, 1, {})))),
    test::rowName);

// Garbage that no checked layout would accept, to show when nothing is examined.
const Buffer kGarbage = {0xff, 0xff, 0xff, 0xff};

// In LastTypeCounts an IP type replaces the MPLS type before the check; had the first type stood,
// the garbage would fail the row. LastEncapCounts does the same for the payload: valid labels give
// way to garbage. OrderOfThePairIsFree puts the payload before its type and must still fail, which
// shows that the check waits for the end of the list.
INSTANTIATE_TEST_SUITE_P(
    Examined, RouteEncapTest,
    ::testing::Values(
        ok("UnknownTypesPassedOver", joined({encap(kIp, kGarbage), encap(kRpl, kGarbage),
                                             encap(0, kGarbage), encap(0x1234, kGarbage)})),
        ok("EmptyEncapNotExamined",
           joined({attribute(RTA_ENCAP_TYPE, bytesOf<std::uint16_t>(kMpls)),
                   attribute(RTA_ENCAP, {})})),
        ok("EmptyTypeNotExamined",
           joined({attribute(RTA_ENCAP_TYPE, {}), attribute(RTA_ENCAP, kGarbage)})),
        ok("TypeWithoutEncapNotExamined", attribute(RTA_ENCAP_TYPE, bytesOf<std::uint16_t>(kSeg6))),
        ok("EncapWithoutTypeNotExamined", attribute(RTA_ENCAP, kGarbage)),
        ok("LastTypeCounts", joined({attribute(RTA_ENCAP_TYPE, bytesOf<std::uint16_t>(kMpls)),
                                     encap(kIp, kGarbage)})),
        fails("LastEncapCounts", joined({encap(kMpls, mplsDestination(labels({100}))),
                                         attribute(RTA_ENCAP, kGarbage)})),
        fails("OrderOfThePairIsFree",
              joined({attribute(RTA_ENCAP, kGarbage),
                      attribute(RTA_ENCAP_TYPE, bytesOf<std::uint16_t>(kBpf))})),
        malformed("OneByteType",
                  joined({attribute(RTA_ENCAP_TYPE, {1}), attribute(RTA_ENCAP, kGarbage)}))),
    test::rowName);

// The hop under test comes second, behind one without attributes, so the walk has to step over the
// first by its length to reach it. A walk that stopped after one hop would let MalformedMpls pass.
Buffer multipathOf(const Buffer& hopAttributes) {
  return attribute(RTA_MULTIPATH, joined({nextHop({}), nextHop(hopAttributes)}));
}

// Inside a next hop only MPLS is decoded.
INSTANTIATE_TEST_SUITE_P(
    NextHop, RouteEncapTest,
    ::testing::Values(
        ok("Mpls", multipathOf(encap(kMpls, mplsDestination(labels({100, 200}))))),
        ok("Seg6NotDecoded", multipathOf(encap(kSeg6, kGarbage))),
        ok("BpfNotDecoded", multipathOf(encap(kBpf, kGarbage))),
        ok("Seg6LocalNotDecoded", multipathOf(encap(kSeg6Local, kGarbage))),
        ok("EmptyMplsNotExamined",
           multipathOf(joined({attribute(RTA_ENCAP_TYPE, bytesOf<std::uint16_t>(kMpls)),
                               attribute(RTA_ENCAP, {})}))),
        fails("MalformedMpls", multipathOf(encap(kMpls, mplsDestination({1, 2, 3, 4, 5})))),
        fails("HopEncapDoesNotPairWithRoute",
              joined({attribute(RTA_ENCAP_TYPE, bytesOf<std::uint16_t>(kMpls)),
                      multipathOf(attribute(RTA_ENCAP, kGarbage)),
                      attribute(RTA_ENCAP, kGarbage)}))),
    test::rowName);

}  // namespace
}  // namespace vethdiag
