// SPDX-License-Identifier: Apache-2.0
// The request and reply exchange fed with hostile datagrams through the
// transport seam, under each query that consumes it.
//
// Input: a 20-byte scene, then datagram records, each a 16-bit length, an
// origin byte and that many bytes (fewer when the input ends). Multi-byte
// numbers are in host order, as on the wire.
//
//   scene: operation u8, switches u8, acceptedType u16, ownPortId u32,
//          foreignPortId u32, index i32, stopAfter u8, errorNumber u8,
//          family u8, unused u8
//
// With the stamp switches set, every message header that the datagram's
// own lengths reach gets the socket's port id, or, as it is received, the
// sequence number of the request it answers (each attempt of a query that
// asks again has its own) written in, so that captured replies pass those
// tests and the fuzzer spends its time on what lies behind them.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "netstate/queries/addresses.h"
#include "netstate/queries/links.h"
#include "netstate/queries/nsid.h"
#include "netstate/queries/routes.h"
#include "netstate/rtnl/rtnl.h"
#include "support/scripted_transport.h"

namespace vethdiag::fuzz {
namespace {

using test::ScriptedReceive;
using test::TransportScript;

constexpr std::size_t kMaxDatagrams = 64;
constexpr std::size_t kLengthOffset = offsetof(nlmsghdr, nlmsg_len);
constexpr std::size_t kSequenceOffset = offsetof(nlmsghdr, nlmsg_seq);
constexpr std::size_t kPortIdOffset = offsetof(nlmsghdr, nlmsg_pid);

enum Switch : std::uint8_t {
  kStampSequence = 0x01,
  kStampPortId = 0x02,
  kFailOpen = 0x04,
  kFailSend = 0x08,
  kFailPortId = 0x10,
};

enum Origin : std::uint8_t { kFromKernel = 0, kFromForeignSender = 1, kReceiveFails = 2 };

struct Scene {
  std::uint8_t operation = 0;
  std::uint8_t switches = 0;
  std::uint16_t acceptedType = 0;
  std::uint32_t ownPortId = 0;
  std::uint32_t foreignPortId = 0;
  std::int32_t index = 0;
  std::uint8_t stopAfter = 0;
  std::uint8_t errorNumber = 0;
  std::uint8_t family = 0;
};

Scene takeScene(FuzzInput& input) {
  Scene scene;
  scene.operation = input.take<std::uint8_t>();
  scene.switches = input.take<std::uint8_t>();
  scene.acceptedType = input.take<std::uint16_t>();
  scene.ownPortId = input.take<std::uint32_t>();
  scene.foreignPortId = input.take<std::uint32_t>();
  scene.index = input.take<std::int32_t>();
  scene.stopAfter = input.take<std::uint8_t>();
  scene.errorNumber = input.take<std::uint8_t>();
  scene.family = input.take<std::uint8_t>();
  input.take<std::uint8_t>();
  return scene;
}

// Walks the headers by their own lengths and stops where one cannot be
// followed, writing `value` at `field` of each; what lies beyond is left as
// the fuzzer made it.
void stampField(std::span<std::uint8_t> datagram, std::size_t field, std::uint32_t value) {
  std::size_t offset = 0;
  while (fitsWithin(offset, kNetlinkHeaderSize, datagram.size())) {
    std::memcpy(datagram.data() + offset + field, &value, sizeof value);
    const auto length = *loadAt<std::uint32_t>(datagram, offset + kLengthOffset);
    if (length < kNetlinkHeaderSize) return;
    offset += align4(length);
  }
}

ScriptedReceive takeReceive(FuzzInput& input, const Scene& scene) {
  const auto length = input.take<std::uint16_t>();
  const auto origin = input.take<std::uint8_t>() % 3;
  const Bytes bytes = input.takeBytes(length);
  if (origin == kReceiveFails) return {{}, 0, scene.errorNumber ? scene.errorNumber : EAGAIN};
  ScriptedReceive receive{{bytes.begin(), bytes.end()}, 0, 0};
  if (origin == kFromForeignSender) receive.senderPortId = scene.foreignPortId;
  if (scene.switches & kStampPortId) stampField(receive.datagram, kPortIdOffset, scene.ownPortId);
  return receive;
}

std::shared_ptr<TransportScript> takeScript(FuzzInput& input, const Scene& scene) {
  auto script = std::make_shared<TransportScript>();
  const int error = scene.errorNumber ? scene.errorNumber : EIO;
  if (scene.switches & kFailOpen) script->openError = error;
  if (scene.switches & kFailSend) script->sendError = error;
  if (scene.switches & kFailPortId) script->portIdError = error;
  script->ownPortId = scene.ownPortId;
  while (input.remaining() > 0 && script->receives.size() < kMaxDatagrams) {
    script->receives.push_back(takeReceive(input, scene));
  }
  return script;
}

// The receive buffer outlasts each datagram, so a read past the end of
// one would find the bytes of an earlier one and go unnoticed. Whatever
// lies beyond the datagram and its padding is poisoned until the next
// receive, so that AddressSanitizer reports any read of it.
class BoundedTransport : public RtnlTransport {
 public:
  BoundedTransport(std::unique_ptr<RtnlTransport> inner, bool stampSequence)
      : inner_(std::move(inner)), stampSequence_(stampSequence) {}
  int open() override { return inner_->open(); }
  int send(Bytes datagram) override {
    sequence_ = loadAt<std::uint32_t>(datagram, kSequenceOffset).value_or(0);
    return inner_->send(datagram);
  }
  int ownPortId(std::uint32_t& portId) override { return inner_->ownPortId(portId); }
  int receive(std::span<std::uint8_t> buffer, std::size_t& received,
              std::uint32_t& senderPortId) override {
    ASAN_UNPOISON_MEMORY_REGION(buffer.data(), buffer.size());
    const int error = inner_->receive(buffer, received, senderPortId);
    if (error) return error;
    if (stampSequence_) {
      stampField(buffer.first(std::min(received, buffer.size())), kSequenceOffset, sequence_);
    }
    const std::size_t end = std::min(align4(received), buffer.size());
    ASAN_POISON_MEMORY_REGION(buffer.data() + end, buffer.size() - end);
    return 0;
  }

 private:
  std::unique_ptr<RtnlTransport> inner_;
  bool stampSequence_;
  std::uint32_t sequence_ = 0;  // of the request this transport sent
};

TransportOpener boundedOpener(std::shared_ptr<TransportScript> script, const Scene& scene) {
  const bool stampSequence = (scene.switches & kStampSequence) != 0;
  return [script, stampSequence] {
    return std::make_unique<BoundedTransport>(std::make_unique<test::ScriptedTransport>(script),
                                              stampSequence);
  };
}

// Records come back beside no error but an interrupted dump, and a
// decoding failure of addresses keeps what came before it.
template <typename Records>
void requireNothingBeside(const QueryResult<Records>& result) {
  if (!result.error.failed() || result.error.is(QueryErrorKind::DumpInterrupted)) return;
  require(result.records.empty(), "no records come back beside a failure");
}

void runExchange(const Scene& scene, const TransportOpener& opener) {
  const RtnlRequest request{RTM_GETLINK, kDumpRequestFlags, nextSequenceNumber()};
  std::size_t delivered = 0;
  bool askedForNoMore = false;
  const auto consumer = [&](Bytes payload) {
    require(!askedForNoMore, "no payload after the consumer asked for no more");
    // Touching every byte lets AddressSanitizer judge where the payload lies.
    volatile std::uint8_t sum = 0;
    for (const auto byte : payload) sum = sum + byte;
    askedForNoMore = ++delivered > scene.stopAfter;
    return askedForNoMore ? VisitResult::Stop : VisitResult::Continue;
  };
  const auto restart = [&] {
    delivered = 0;
    askedForNoMore = false;
  };
  rtnlExchange(request, scene.acceptedType, consumer, restart, opener);
}

void runOperation(const Scene& scene, const TransportOpener& opener) {
  switch (scene.operation % 7) {
    case 0:
      return runExchange(scene, opener);
    case 1: {
      const RtnlRequest request{RTM_GETADDR, kDumpRequestFlags, nextSequenceNumber()};
      return requireNothingBeside(rtnlCollect(request, scene.acceptedType, opener));
    }
    case 2:
      return requireNothingBeside(listLinks(opener));
    case 3: {
      const auto found = findLinkByIndex(static_cast<std::uint32_t>(scene.index), opener);
      require(found.error.failed() != found.records.has_value(), "a link or an error");
      return;
    }
    case 4: {
      LinkInfo link;
      link.index = scene.index;
      listAddresses(link, scene.family, opener);
      return;
    }
    case 5:
      return requireNothingBeside(listRoutes(opener));
    default:
      queryNamespaceId(scene.index, opener);
      return;
  }
}

// The stamping above relies on the request carrying the number taken for
// it; the kernel relies on nlmsg_len and a zero nlmsg_pid.
void requireWellFormedRequests(const TransportScript& script, std::uint32_t sequence) {
  require(script.sent.size() <= std::size_t{kExchangeAttempts},
          "a query is asked at most ten times");
  for (const auto& sent : script.sent) {
    const Bytes request(sent);
    require(loadAt<std::uint32_t>(request, kLengthOffset) == sent.size(),
            "nlmsg_len is the request's size");
    require(loadAt<std::uint32_t>(request, kSequenceOffset) == sequence++,
            "each attempt's request carries the next sequence number");
    require(loadAt<std::uint32_t>(request, kPortIdOffset) == 0u, "nlmsg_pid is 0");
  }
}

}  // namespace
}  // namespace vethdiag::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vethdiag;
  fuzz::FuzzInput input(data, size);
  const fuzz::Scene scene = fuzz::takeScene(input);
  // Every operation builds one request per attempt, each taking the next number.
  const std::uint32_t sequence = nextSequenceNumber() + 1;
  const auto script = fuzz::takeScript(input, scene);
  fuzz::runOperation(scene, fuzz::boundedOpener(script, scene));
  fuzz::require(script->opened == script->closed, "every opened transport is closed");
  fuzz::requireWellFormedRequests(*script, sequence);
  return 0;
}
