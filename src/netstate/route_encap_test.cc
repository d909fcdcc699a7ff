/*
 * Feeds decodeRoute with routes that carry tunnel encapsulations and checks that each is accepted
 * or refused with an exact text. The builders at the top make label and header bytes, good or
 * broken, which are wrapped as attributes and put behind a route header by routePayload. Each case
 * pairs such attributes with an expected text through ok or fails, and one parameterised test
 * judges them all. The suites go through the MPLS, seg6, BPF and seg6local layouts, then which
 * attribute pairs are looked at, then encapsulations inside a next hop.
 */
#include "netstate/route_encap.h"

#include <gtest/gtest.h>

#include <linux/lwtunnel.h>
#include <linux/mpls_iptunnel.h>
#include <linux/seg6_iptunnel.h>

#include <ostream>
#include <string>

#include "netstate/routes.h"
#include "support/route_payloads.h"

namespace vethdiag {
namespace {

using namespace testing;

// The kernel's enumerators are narrowed to the 16 bits that RTA_ENCAP_TYPE carries; a type value
// of one byte is refused, as OneByteType shows.
constexpr std::uint16_t kMpls = LWTUNNEL_ENCAP_MPLS;
constexpr std::uint16_t kIp = LWTUNNEL_ENCAP_IP;
constexpr std::uint16_t kSeg6 = LWTUNNEL_ENCAP_SEG6;
constexpr std::uint16_t kBpf = LWTUNNEL_ENCAP_BPF;
constexpr std::uint16_t kSeg6Local = LWTUNNEL_ENCAP_SEG6_LOCAL;
constexpr std::uint16_t kRpl = LWTUNNEL_ENCAP_RPL;

// A label stack entry in network order, bottom-of-stack bit as given.
Buffer labelEntry(std::uint32_t label, bool bottom) {
  // The label takes the top 20 bits, bit 8 marks the bottom of the stack and the low 8 bits are a
  // TTL of zero. Label 100 at the bottom gives 0x64000 | 0x100 = 0x64100, written as the bytes 00
  // 06 41 00.
  const std::uint32_t entry = (label << 12) | (bottom ? 0x100 : 0) | 0;
  return {static_cast<std::uint8_t>(entry >> 24), static_cast<std::uint8_t>(entry >> 16),
          static_cast<std::uint8_t>(entry >> 8), static_cast<std::uint8_t>(entry)};
}

// Only the last entry gets the bottom bit: for {100, 200, 300} the counter reads 3 at label 300
// alone. An empty list gives no bytes. Cases that need the bit in the wrong place call labelEntry
// themselves.
Buffer labels(std::initializer_list<std::uint32_t> stack) {
  Buffer out;
  std::size_t i = 0;
  for (auto label : stack) {
    const auto entry = labelEntry(label, ++i == stack.size());
    out.insert(out.end(), entry.begin(), entry.end());
  }
  return out;
}

Buffer mplsDestination(const Buffer& value) { return attribute(MPLS_IPTUNNEL_DST, value); }

// ipv6_sr_hdr: nexthdr, hdrlen, type 4, segments_left, first_segment,
// flags, tag, then `segments` addresses.
Buffer srh(std::uint8_t hdrlen, std::uint8_t firstSegment, std::size_t segments) {
  // hdrlen counts 8-byte units after the first 8 bytes, so srh(2, 0, 1) claims 8 + 2 * 8 = 24
  // bytes and has 8 + 16 = 24. The arguments are not checked against each other, which lets a case
  // make them disagree. firstSegment is an index, so 1 means two segments.
  Buffer out = {41, hdrlen, 4, firstSegment, firstSegment, 0, 0, 0};
  out.resize(out.size() + 16 * segments, 0xab);
  return out;
}

// The 4-byte mode stands ahead of the header in the same value, so the header's own length starts
// counting after it. Its value is not judged: 99 passes.
Buffer seg6Tunnel(const Buffer& header, std::int32_t mode = 1) {
  return attribute(SEG6_IPTUNNEL_SRH, joined({bytesOf(mode), header}));
}

Buffer bpfProgram(std::uint16_t type, const Buffer& nested) { return attribute(type, nested); }

// One of every seg6local field, each well formed.
Buffer fullSeg6Local() {
  // Each value has the width that the failing seg6local cases ask for, so a single wrong one would
  // break EveryField. The empty type 1 attribute that opens the type 10 list is accepted without
  // any bytes.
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

struct EncapCase {
  // Becomes part of the GoogleTest name, so it may hold only letters, digits and underscores and
  // must be unique within its suite.
  std::string name;
  Buffer attributes;    // of the route, after rtmsg
  std::string failure;  // empty: the route decodes
};

void PrintTo(const EncapCase& c, std::ostream* os) { *os << c.name; }

EncapCase ok(std::string name, Buffer attributes) {
  return {std::move(name), std::move(attributes), ""};
}

// Adds the prefix that decodingFailure puts before a fault, so a case states the fault alone.
EncapCase fails(std::string name, Buffer attributes, std::string fault) {
  return {std::move(name), std::move(attributes), "decoding failed: " + fault};
}

class RouteEncapTest : public ::testing::TestWithParam<EncapCase> {};

TEST_P(RouteEncapTest, Decodes) {
  // The route header keeps its defaults, so the attributes alone decide the outcome. For an
  // accepted case only the absence of an error is checked, not the decoded route.
  const auto decoded = decodeRoute(routePayload({}, GetParam().attributes));
  if (GetParam().failure.empty()) {
    EXPECT_FALSE(decoded.error.failed()) << decoded.error.text;
  } else {
    // A fault inside an encapsulation is a protocol error, unlike a broken attribute list of the
    // route itself, which is SystemError 22.
    EXPECT_EQ(decoded.error.kind, QueryErrorKind::ProtocolError);
    EXPECT_EQ(decoded.error.text, GetParam().failure);
  }
}

// A destination must be a non-empty multiple of 4 bytes in which the last entry, and no earlier
// one, has the bottom bit. Labels are counted from 1, so two entries that both have the bit fail
// at label 1 of 2. In MalformedAttributes the attribute claims 12 bytes while its header and value
// take 8, so the list is reported and not the label.
INSTANTIATE_TEST_SUITE_P(
    Mpls, RouteEncapTest,
    ::testing::Values(
        ok("OneLabel", encap(kMpls, mplsDestination(labels({100})))),
        ok("LabelStackWithTtl",
           encap(kMpls, joined({mplsDestination(labels({100, 200, 300})), attribute(2, {64})}))),
        ok("UnknownFieldPassedOver",
           encap(kMpls, joined({mplsDestination(labels({16})), attribute(9, {1})}))),
        fails("DestinationNotWholeLabels", encap(kMpls, mplsDestination({0, 1, 0x91, 0, 0, 1})),
              "mpls destination has 6 bytes, not a multiple of 4"),
        fails("EmptyDestination", encap(kMpls, mplsDestination({})), "mpls destination is empty"),
        fails("LastLabelNotBottomOfStack", encap(kMpls, mplsDestination(labelEntry(100, false))),
              "mpls label 1 of 1 lacks the bottom-of-stack bit"),
        fails("EarlierLabelBottomOfStack",
              encap(kMpls, mplsDestination(joined({labelEntry(100, true), labelEntry(200, true)}))),
              "mpls label 1 of 2 has the bottom-of-stack bit set"),
        fails("TtlOfTwoBytes",
              encap(kMpls, joined({mplsDestination(labels({100})), attribute(2, {64, 0})})),
              "mpls ttl has 2 bytes, not 1"),
        fails("WithoutDestination", encap(kMpls, attribute(2, {64})),
              "mpls encapsulation without mpls destination"),
        fails("MalformedAttributes", encap(kMpls, rawAttribute(12, 1, labels({100}))),
              "mpls encapsulation attributes are malformed")),
    [](const auto& info) { return info.param.name; });

// The value must hold 4 bytes of mode, then an 8-byte header, then exactly what hdrlen claims:
// srh(4, 0, 1) claims 8 + 4 * 8 = 40 bytes against 24, and srh(2, 0, 2) claims 24 against 40.
// srh(2, 1, 1) agrees on 24 bytes, but index 1 means two segments where (24 - 8) / 16 leaves room
// for one.
INSTANTIATE_TEST_SUITE_P(
    Seg6, RouteEncapTest,
    ::testing::Values(
        ok("OneSegment", encap(kSeg6, seg6Tunnel(srh(2, 0, 1)))),
        ok("TwoSegmentsAnyMode", encap(kSeg6, seg6Tunnel(srh(4, 1, 2), 99))),
        fails("TooShortForMode", encap(kSeg6, attribute(1, {1, 0})),
              "seg6 segment routing header has 2 bytes, too few for the tunnel mode"),
        fails("HeaderCutShort", encap(kSeg6, seg6Tunnel({41, 2, 4, 0})),
              "seg6 segment routing header has 4 bytes, fewer than its 8-byte header"),
        fails("HdrlenBeyondValue", encap(kSeg6, seg6Tunnel(srh(4, 0, 1))),
              "seg6 segment routing header claims 40 bytes but has 24"),
        fails("BytesBeyondHdrlen", encap(kSeg6, seg6Tunnel(srh(2, 0, 2))),
              "seg6 segment routing header claims 24 bytes but has 40"),
        fails("MoreSegmentsThanRoom", encap(kSeg6, seg6Tunnel(srh(2, 1, 1))),
              "seg6 segment routing header lists 2 segments but has room for 1"),
        fails("WithoutHeader", encap(kSeg6, attribute(2, {1})),
              "seg6 encapsulation without seg6 segment routing header"),
        fails("MalformedAttributes", encap(kSeg6, rawAttribute(2, 1, {})),
              "seg6 encapsulation attributes are malformed")),
    [](const auto& info) { return info.param.name; });

// A program name must end in a zero byte, so an empty value fails just like one without the
// terminator. A program may have a name without a descriptor. A broken list inside a program is
// reported as the program's, one around the programs as the encapsulation's; the latter claims 9
// bytes where 8 are present.
INSTANTIATE_TEST_SUITE_P(
    Bpf, RouteEncapTest,
    ::testing::Values(
        ok("EveryProgramAndHeadroom",
           encap(kBpf,
                 joined({bpfProgram(1, attribute(2, text("in"))),
                         bpfProgram(2, joined({u32Attribute(1, 5), attribute(2, text("out"))})),
                         bpfProgram(3, attribute(2, text("xmit"))), u32Attribute(4, 16)}))),
        fails("NameWithoutTerminator", encap(kBpf, bpfProgram(2, attribute(2, {'o', 'u', 't'}))),
              "bpf program name is not a zero-terminated string"),
        fails("EmptyName", encap(kBpf, bpfProgram(1, attribute(2, {}))),
              "bpf program name is not a zero-terminated string"),
        fails("ShortDescriptor", encap(kBpf, bpfProgram(1, attribute(1, {5, 0}))),
              "bpf program descriptor has 2 bytes, not 4"),
        fails("ShortHeadroom", encap(kBpf, attribute(4, {16})),
              "bpf transmit headroom has 1 byte, not 4"),
        fails("MalformedProgram", encap(kBpf, bpfProgram(3, rawAttribute(20, 2, text("x")))),
              "bpf program attributes are malformed"),
        fails("MalformedAttributes", encap(kBpf, rawAttribute(9, 4, {16, 0, 0, 0})),
              "bpf encapsulation attributes are malformed")),
    [](const auto& info) { return info.param.name; });

// Only the action is required. The cases for other fields include one, so the missing action
// cannot be what they report. Widths are exact both ways: a table of 8 bytes fails, and so does an
// interface of 1. ShortAction is reported by its width and not as missing, because the attribute
// is there. In MalformedCounters the 4-byte list holds an attribute header that claims 9 bytes.
INSTANTIATE_TEST_SUITE_P(
    Seg6Local, RouteEncapTest,
    ::testing::Values(
        ok("EveryField", encap(kSeg6Local, fullSeg6Local())),
        ok("ActionAlone", encap(kSeg6Local, u32Attribute(1, 1))),
        fails("WithoutAction", encap(kSeg6Local, u32Attribute(3, 100)),
              "seg6local encapsulation without seg6local action"),
        fails("ShortAction", encap(kSeg6Local, attribute(1, {1, 0})),
              "seg6local action has 2 bytes, not 4"),
        fails("LongTable",
              encap(kSeg6Local, joined({u32Attribute(1, 3), attribute(3, Buffer(8, 0))})),
              "seg6local table has 8 bytes, not 4"),
        fails("Ipv4NextHopOfSixteenBytes",
              encap(kSeg6Local, joined({u32Attribute(1, 6), attribute(4, Buffer(16, 0))})),
              "seg6local ipv4 next hop has 16 bytes, not 4"),
        fails("Ipv6NextHopOfFourBytes",
              encap(kSeg6Local, joined({u32Attribute(1, 5), attribute(5, {10, 0, 0, 1})})),
              "seg6local ipv6 next hop has 4 bytes, not 16"),
        fails("ShortInputInterface",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(6, {2})})),
              "seg6local input interface has 1 byte, not 4"),
        fails("LongOutputInterface",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(7, {2, 0, 0, 0, 0})})),
              "seg6local output interface has 5 bytes, not 4"),
        fails("BadHeader",
              encap(kSeg6Local, joined({u32Attribute(1, 9), attribute(2, srh(2, 0, 0))})),
              "seg6local segment routing header claims 24 bytes but has 8"),
        fails("BpfNameWithoutTerminator",
              encap(kSeg6Local, joined({u32Attribute(1, 15), attribute(8, attribute(2, {'p'}))})),
              "seg6local bpf program name is not a zero-terminated string"),
        fails("ShortBpfProgramId",
              encap(kSeg6Local, joined({u32Attribute(1, 15), attribute(8, attribute(1, {1}))})),
              "seg6local bpf program id has 1 byte, not 4"),
        fails("ShortVrfTable", encap(kSeg6Local, joined({u32Attribute(1, 16), attribute(9, {})})),
              "seg6local vrf table has 0 bytes, not 4"),
        fails("ShortCounter",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(10, u32Attribute(2, 1))})),
              "seg6local packet counter has 4 bytes, not 8"),
        fails("WideFlavorBits",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(11, u32Attribute(2, 32))})),
              "seg6local locator block bits has 4 bytes, not 1"),
        fails("MalformedCounters",
              encap(kSeg6Local, joined({u32Attribute(1, 1), attribute(10, {9, 0, 2, 0})})),
              "seg6local counters attributes are malformed"),
        fails("MalformedAttributes", encap(kSeg6Local, rawAttribute(3, 1, {})),
              "seg6local encapsulation attributes are malformed")),
    [](const auto& info) { return info.param.name; });

// Garbage that no checked layout would accept, to show when nothing is examined.
const Buffer kGarbage = {0xff, 0xff, 0xff, 0xff};

// An encapsulation is examined only if type and value are both present and not empty, and the type
// has a layout to check. Of repeated attributes the last counts: in LastTypeCounts the later IP
// type replaces MPLS, so the garbage passes, while in LastEncapCounts the garbage replaces a good
// label stack and fails. Read as an attribute, kGarbage claims 0xffff bytes in a list of 4.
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
        fails("LastEncapCounts",
              joined({encap(kMpls, mplsDestination(labels({100}))),
                      attribute(RTA_ENCAP, kGarbage)}),
              "mpls encapsulation attributes are malformed"),
        fails("OrderOfThePairIsFree",
              joined({attribute(RTA_ENCAP, kGarbage),
                      attribute(RTA_ENCAP_TYPE, bytesOf<std::uint16_t>(kBpf))}),
              "bpf encapsulation attributes are malformed"),
        fails("OneByteType",
              joined({attribute(RTA_ENCAP_TYPE, {1}), attribute(RTA_ENCAP, kGarbage)}),
              "encapsulation type has 1 byte, not 2")),
    [](const auto& info) { return info.param.name; });

// Puts a plain hop ahead of the one under test, so a fault shows only if the decoder walks on past
// the first hop.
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
        fails("MalformedMpls", multipathOf(encap(kMpls, mplsDestination({1, 2, 3, 4, 5}))),
              "mpls destination has 5 bytes, not a multiple of 4"),
        fails("HopEncapDoesNotPairWithRoute",
              joined({attribute(RTA_ENCAP_TYPE, bytesOf<std::uint16_t>(kMpls)),
                      multipathOf(attribute(RTA_ENCAP, kGarbage)), attribute(RTA_ENCAP, kGarbage)}),
              "mpls encapsulation attributes are malformed")),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vethdiag
