// SPDX-License-Identifier: Apache-2.0
// The reading of one exchange's reply, datagram by datagram: the checks of
// sequence number, port id, NLMSG_DONE and NLMSG_ERROR in one place, and
// each accepted payload handed to the consumer.
#pragma once

#include <cstdint>

#include "bytes/byte_reader.h"
#include "netstate/rtnl/rtnl.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

class ReplyReader {
 public:
  ReplyReader(std::uint32_t sequence, std::uint16_t acceptedType, std::uint32_t ownPortId,
              RtnlConsumer consumer)
      : sequence_(sequence),
        acceptedType_(acceptedType),
        ownPortId_(ownPortId),
        consumer_(consumer) {}

  // The messages of one datagram, padded to 4 bytes, in one walk; false
  // when the datagram failed the reply, whose failure is then kept. A
  // length that does not fit fails the datagram as a whole, also when it
  // comes after a message that ended or failed the reply: once that has
  // happened the rest is only checked for its lengths. A remainder under
  // one header is ignored.
  bool readDatagram(Bytes datagram);

  // Why the reply failed.
  const QueryError& failure() const { return failure_; }
  bool ended() const { return ended_; }
  // The error of a reply that has ended: DumpInterrupted when a message
  // said so, else none.
  QueryError finalError() const;

 private:
  // False once the reply has ended or failed; the failure is kept. Part
  // of the walk of a datagram, not a call of its own per message.
  [[gnu::always_inline]] inline bool readMessage(const nlmsghdr& header, Bytes payload);
  void readStatus(std::uint16_t type, Bytes payload);
  // False, the failure kept: a length that does not fit.
  bool malformedDatagram();

  std::uint32_t sequence_;
  std::uint16_t acceptedType_;
  std::uint32_t ownPortId_;
  RtnlConsumer consumer_;
  QueryError failure_;
  bool wantsMore_ = true;
  bool interrupted_ = false;
  bool ended_ = false;
};

}  // namespace vethdiag
