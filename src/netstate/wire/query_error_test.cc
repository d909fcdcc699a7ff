// SPDX-License-Identifier: Apache-2.0
#include "netstate/wire/query_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vethdiag {
namespace {

// Pins the exact wording that callers print, for system error numbers and for each kind of
// QueryError. Both tests run through a local table and name the row in the failure message, so a
// wrong text does not keep the later rows from being checked. The texts are compared whole, so a
// change of case or spacing fails too.
struct ErrnoCase {
  int number;
  const char* text;
};

TEST(ErrnoTextTest, LowerCaseMessagesAndTheirExceptions) {
  // A number without a message falls back to "errno" and the number itself, with its sign kept for
  // a negative one.
  const ErrnoCase cases[] = {
      {EPERM, "operation not permitted"},
      {ENOENT, "no such file or directory"},
      {EAGAIN, "resource temporarily unavailable"},
      {ENOMEM, "cannot allocate memory"},
      {EACCES, "permission denied"},
      {ENODEV, "no such device"},
      {EINVAL, "invalid argument"},
      {ENFILE, "too many open files in system"},
      {EMFILE, "too many open files"},
      {EMSGSIZE, "message too long"},
      {EAFNOSUPPORT, "address family not supported by protocol"},
      {ENOBUFS, "no buffer space available"},
      {ERFKILL, "operation not possible due to RF-kill"},
      // Traditional wordings kept instead of today's.
      {EDOTDOT, "RFS specific error"},
      {ESTALE, "stale NFS file handle"},
      // Numbers without a message (41 and 58 are unused on Linux).
      {41, "errno 41"},
      {58, "errno 58"},
      {133, "errno 133"},
      {200, "errno 200"},
      {-5, "errno -5"},
  };
  for (const auto& c : cases) EXPECT_EQ(errnoText(c.number), c.text) << c.number;
}

// Each kind's text as callers print it, formed only when asked for; a
// protocol text takes its numbers and names in the order given.
TEST(QueryErrorTextTest, EachKindAndEveryPlaceholderFilledIn) {
  // The protocol rows mix signed, unsigned and text arguments: -1 must keep its sign, adjacent
  // placeholders are filled without a separator, and a brace that is not part of a "{}" pair is
  // left as it stands.
  const struct {
    QueryError error;
    const char* text;
  } cases[] = {
      {QueryError{}, ""},
      {QueryError::system(ENODEV), "no such device"},
      {QueryError::malformed(), "invalid argument"},
      {QueryError::dumpInterrupted(), "results may be incomplete or inconsistent"},
      {QueryError::linkNotFound(), "Link not found"},
      {QueryError::protocol("Got short response from netlink"), "Got short response from netlink"},
      {QueryError::protocol("Wrong Seq nr {}, expected {}", std::int32_t{-1}, 77u),
       "Wrong Seq nr -1, expected 77"},
      {QueryError::protocol("decoding failed: {} has {} bytes, not {}", "mpls ttl", std::size_t{2},
                            1),
       "decoding failed: mpls ttl has 2 bytes, not 1"},
      {QueryError::protocol("{}{}{}", "a", -2, "c"), "a-2c"},
      {QueryError::protocol("lone { and } stay"), "lone { and } stay"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text) << c.text;
  // The text alone would not show which number is stored, so that is checked apart.
  EXPECT_EQ(QueryError::malformed().errorNumber, EINVAL);
}

}  // namespace
}  // namespace vethdiag
