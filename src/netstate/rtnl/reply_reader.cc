// SPDX-License-Identifier: Apache-2.0
#include "netstate/rtnl/reply_reader.h"

#include <linux/netlink.h>

namespace vethdiag {

namespace {

// Port ids and sequence numbers are 32-bit fields shown as signed
// decimals, the way netlink tools print them: a port id the kernel chose
// for a user process reads as negative.
std::int32_t shownSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

bool ReplyReader::readMessage(const nlmsghdr& header, Bytes payload) {
  if (header.nlmsg_seq != sequence_) {
    failure_ = QueryError::protocol("Wrong Seq nr {}, expected {}", shownSigned(header.nlmsg_seq),
                                    shownSigned(sequence_));
    return false;
  }
  if (header.nlmsg_pid != ownPortId_) return true;
  if (header.nlmsg_flags & NLM_F_DUMP_INTR) interrupted_ = true;
  if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
    readStatus(header.nlmsg_type, payload);
    return false;
  }
  if (acceptedType_ != 0 && header.nlmsg_type != acceptedType_) return true;
  if (wantsMore_) wantsMore_ = consumer_(payload) == VisitResult::Continue;
  if (!(header.nlmsg_flags & NLM_F_MULTI)) ended_ = true;
  return !ended_;
}

bool ReplyReader::malformedDatagram() {
  failure_ = QueryError::malformed();
  return false;
}

bool ReplyReader::readDatagram(Bytes datagram) {
  ByteCursor messages(datagram);
  bool reading = true;
  while (const auto header = messages.peek<nlmsghdr>()) {
    const std::size_t length = header->nlmsg_len;
    if (length < kNetlinkHeaderSize) return malformedDatagram();
    const auto whole = messages.take(align4(length));
    if (!whole) return malformedDatagram();
    if (reading) {
      reading = readMessage(*header,
                            Bytes(whole->data() + kNetlinkHeaderSize, length - kNetlinkHeaderSize));
    }
  }
  return !failure_.failed();
}

QueryError ReplyReader::finalError() const {
  return interrupted_ ? QueryError::dumpInterrupted() : QueryError{};
}

// NLMSG_DONE and NLMSG_ERROR carry a negated error number, 0 for success;
// a DONE without payload is a plain end. A status payload of 1 to 3 bytes
// cannot hold the code and is refused as malformed rather than read past.
void ReplyReader::readStatus(std::uint16_t type, Bytes payload) {
  ended_ = true;
  if (type == NLMSG_DONE && payload.empty()) return;
  const auto code = loadAt<std::int32_t>(payload, 0);
  if (!code) {
    failure_ = QueryError::malformed();
  } else if (*code != 0) {
    // Negated in 64 bits so that INT32_MIN does not overflow; it wraps back.
    failure_ = QueryError::system(static_cast<int>(-static_cast<std::int64_t>(*code)));
  }
}

}  // namespace vethdiag
