// SPDX-License-Identifier: Apache-2.0
#include "report/completeness.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/named_rows.h"

namespace vethdiag {
namespace {

using test::PrintTo;

// Pins which failures make a report incomplete. The table hands absenceAfter one error per row and
// expects the blame to fall on the host or on the report. The last test sends a run of errors
// through ReportCompleteness, which uses the same judgement but keeps its result from call to
// call.
struct AbsenceRow {
  const char* name;
  QueryError error;
  Absence absence;
};

class AbsenceAfter : public ::testing::TestWithParam<AbsenceRow> {};

TEST_P(AbsenceAfter, IsJudgedByKindAndErrorNumber) {
  EXPECT_EQ(absenceAfter(GetParam().error), GetParam().absence);
}

constexpr Absence kHost = Absence::OfTheHost;
constexpr Absence kFailed = Absence::ReportFailed;

// A protocol error or an interrupted dump is judged by its kind alone, a system error by its
// number. EIO has no case of its own in the switch, so its row holds the default in place: an
// unlisted number counts as the report's failure. An error number newly accepted as a fact of the
// host needs a row in the first group.
INSTANTIATE_TEST_SUITE_P(
    Report, AbsenceAfter,
    ::testing::Values(
        // Facts of the host: nothing there, or nothing the report may see.
        AbsenceRow{.name = "NoError", .error = {}, .absence = kHost},
        AbsenceRow{.name = "LinkGone", .error = QueryError::linkNotFound(), .absence = kHost},
        AbsenceRow{.name = "NoPrivilege", .error = QueryError::system(EPERM), .absence = kHost},
        AbsenceRow{.name = "NoAccess", .error = QueryError::system(EACCES), .absence = kHost},
        AbsenceRow{.name = "EntryVanished", .error = QueryError::system(ENOENT), .absence = kHost},
        AbsenceRow{.name = "NotADirectory", .error = QueryError::system(ENOTDIR), .absence = kHost},
        AbsenceRow{.name = "LinkLoop", .error = QueryError::system(ELOOP), .absence = kHost},
        AbsenceRow{.name = "SocketEntry", .error = QueryError::system(ENXIO), .absence = kHost},
        AbsenceRow{.name = "NoSuchDevice", .error = QueryError::system(ENODEV), .absence = kHost},
        AbsenceRow{.name = "NotANamespaceOrIndexRefused",
                   .error = QueryError::system(EINVAL),
                   .absence = kHost},
        AbsenceRow{
            .name = "DeadFuseMount", .error = QueryError::system(ENOTCONN), .absence = kHost},
        // The report could not look.
        AbsenceRow{
            .name = "StillInterrupted", .error = QueryError::dumpInterrupted(), .absence = kFailed},
        AbsenceRow{.name = "UnexpectedReply",
                   .error = QueryError::protocol("Wrong Seq nr {}, expected {}", 3, 2),
                   .absence = kFailed},
        AbsenceRow{.name = "MalformedReply", .error = QueryError::malformed(), .absence = kFailed},
        AbsenceRow{.name = "NoDescriptor", .error = QueryError::system(EMFILE), .absence = kFailed},
        AbsenceRow{.name = "NoDescriptorInSystem",
                   .error = QueryError::system(ENFILE),
                   .absence = kFailed},
        AbsenceRow{.name = "NoMemory", .error = QueryError::system(ENOMEM), .absence = kFailed},
        AbsenceRow{
            .name = "NoBufferSpace", .error = QueryError::system(ENOBUFS), .absence = kFailed},
        AbsenceRow{.name = "Timeout", .error = QueryError::system(EAGAIN), .absence = kFailed},
        AbsenceRow{
            .name = "MessageTooLong", .error = QueryError::system(EMSGSIZE), .absence = kFailed},
        AbsenceRow{.name = "Interrupted", .error = QueryError::system(EINTR), .absence = kFailed},
        AbsenceRow{.name = "UnknownNumber", .error = QueryError::system(EIO), .absence = kFailed}),
    test::rowName);

// One failure of the report makes the run incomplete for good; facts of
// the host and successes, before or after, change nothing.
TEST(ReportCompleteness, OneFailureOfTheReportIsEnough) {
  ReportCompleteness completeness;
  // An empty error has the kind None, and 0 stands for a call that did not fail, so neither may
  // count.
  completeness.leftOut(QueryError{});
  completeness.leftOut(0);
  // A bare number is wrapped by QueryError::system first, so it meets the same judgement as the
  // table's rows.
  completeness.leftOut(EPERM);
  completeness.leftOut(QueryError::linkNotFound());
  // Checked halfway, because the final check alone could not tell whether EMFILE or one of the
  // four calls above cleared the flag.
  EXPECT_TRUE(completeness.complete());
  completeness.leftOut(EMFILE);
  // A fact of the host and a success follow the failure. If the class kept its latest judgement
  // instead of only ever clearing the flag, the run would count as complete again here.
  completeness.leftOut(ENOENT);
  completeness.leftOut(QueryError{});
  EXPECT_FALSE(completeness.complete());
}

}  // namespace
}  // namespace vethdiag
