// SPDX-License-Identifier: Apache-2.0
// The program's own runtime pieces, linked into this test in place of the
// C++ runtime's. Each case runs in a child process that writes a first
// piece of the report and then meets a failure the library would throw.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "report/output.h"
#include "support/named_rows.h"

namespace vethdiag {
namespace {

// Beyond what malloc can give in any address space, and unknown to the
// compiler, so that no allocation is elided.
volatile std::size_t unobtainable = std::numeric_limits<std::size_t>::max() / 2;
const char* volatile nothing = nullptr;
void* volatile kept = nullptr;

struct Failure {
  const char* name;
  void (*meet)();
};

using test::PrintTo;

const Failure kFailures[] = {
    {.name = "OperatorNew", .meet = [] { kept = ::operator new(unobtainable); }},
    {.name = "OperatorNewArray", .meet = [] { kept = new char[unobtainable]; }},
    {.name = "VectorPastItsLargestSize",
     .meet = [] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); }},
    {.name = "StringPastItsLargestSize",
     .meet = [] { std::string().reserve(std::string().max_size() + 1); }},
    {.name = "IndexOutOfRange", .meet = [] { kept = &std::string("ab").at(unobtainable); }},
    {.name = "StringFromANullPointer", .meet = [] { kept = new std::string(nothing); }},
    {.name = "EmptyFunctionCalled", .meet = [] { std::function<void()>()(); }},
};

struct Ending {
  std::string output;
  std::string errors;
  int status = -1;  // the wait status
};

std::string readAll(int fd) {
  std::string text;
  char chunk[256];
  for (ssize_t count; (count = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, count);
  return text;
}

Ending runInChild(void (*meet)()) {
  int output[2], errors[2];
  if (::pipe(output) != 0 || ::pipe(errors) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(errors[1], STDERR_FILENO);
    standardOutputSink()("written before\n");
    meet();
    ::_exit(0);
  }
  ::close(output[1]);
  ::close(errors[1]);
  Ending ending;
  ending.output = readAll(output[0]);
  ending.errors = readAll(errors[0]);
  ::close(output[0]);
  ::close(errors[0]);
  ::waitpid(child, &ending.status, 0);
  return ending;
}

class LibraryFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(LibraryFailure, EndsTheRunWithStatusOneSilentlyKeepingWhatWasWritten) {
  const Ending ending = runInChild(GetParam().meet);
  EXPECT_TRUE(WIFEXITED(ending.status)) << "wait status " << ending.status;
  EXPECT_EQ(WEXITSTATUS(ending.status), 1);
  EXPECT_EQ(ending.output, "written before\n");
  EXPECT_EQ(ending.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Runtime, LibraryFailure, ::testing::ValuesIn(kFailures), test::rowName);

TEST(Allocation, GivesDistinctUsableMemoryAndZeroBytesAreAnAllocationToo) {
  std::vector<std::string> strings(100, std::string(100, 'x'));
  EXPECT_EQ(strings[99], std::string(100, 'x'));
  void* first = ::operator new(0);
  void* second = ::operator new(0);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  ::operator delete(first);
  ::operator delete(second);
}

}  // namespace
}  // namespace vethdiag
