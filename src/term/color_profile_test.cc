// SPDX-License-Identifier: Apache-2.0
#include "term/color_profile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <span>

#include "support/named_rows.h"
#include "support/refuse_syscall.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using Variables = std::map<std::string, std::string>;

// The returned lookup holds a reference to the map, not a copy, so the map must outlive it. A name
// that is not in the map gives an empty string, as an unset variable does in the process
// environment.
EnvironmentLookup lookupIn(const Variables& variables) {
  return [&variables](const char* name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  };
}

// Names for the isTerminal argument, so that a row tells which kind of output it stands for. No
// terminal or pipe is opened in the detection tests; the flag is all the detection gets.
constexpr bool kTerminal = true;
constexpr bool kPipe = false;

// One row of the detection tables: the whole environment the detection sees, the terminal answer,
// and the profile that must come out. Variables that a row leaves out read as empty, so the
// environment of the machine running the test has no influence.
struct DetectionCase {
  const char* name;
  Variables variables;
  bool isTerminal;
  ColorProfile expected;
};

class DetectColorProfileTest : public testing::TestWithParam<DetectionCase> {};

// The parameter outlives the call, which the lookup needs because it refers to the variables of
// the row.
TEST_P(DetectColorProfileTest, GivesExpectedProfile) {
  const DetectionCase& c = GetParam();
  EXPECT_EQ(detectColorProfileFrom(lookupIn(c.variables), c.isTerminal), c.expected);
}

using enum ColorProfile;

// Rows for the variables that decide before or after the terminal's own level. NO_COLOR returns
// first, so forcing cannot undo it, while CLICOLOR=0 counts only when nothing forces. In
// ForceLiftsCi, CI makes the detected level Monochrome and forcing lifts that to Ansi16, not to
// the Ansi256 that TERM would have given without CI.
const DetectionCase kOptOutAndForcing[] = {
    {.name = "NoColorOnColourTerminal",
     .variables = {{"NO_COLOR", "1"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "NoColorBeatsForce",
     .variables = {{"NO_COLOR", "yes"}, {"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "NoColorBeatsForceOnPipe",
     .variables = {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}},
     .isTerminal = kPipe,
     .expected = Monochrome},
    {.name = "EmptyNoColorHasNoEffect",
     .variables = {{"NO_COLOR", ""}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "CliColorZero",
     .variables = {{"CLICOLOR", "0"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "CliColorZeroWithForceKeepsDetectedLevel",
     .variables = {{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "CliColorZeroWithForceOnPipe",
     .variables = {{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}},
     .isTerminal = kPipe,
     .expected = Ansi16},
    {.name = "CliColorZeroWithForceZero",
     .variables = {{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "0"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "CliColorOneHasNoEffect",
     .variables = {{"CLICOLOR", "1"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "CliColorOneDoesNotColourPipe",
     .variables = {{"CLICOLOR", "1"}, {"TERM", "xterm-256color"}},
     .isTerminal = kPipe,
     .expected = Monochrome},
    {.name = "ForceOnPipe",
     .variables = {{"CLICOLOR_FORCE", "1"}},
     .isTerminal = kPipe,
     .expected = Ansi16},
    {.name = "ForceAnyNonZeroValue",
     .variables = {{"CLICOLOR_FORCE", "yes"}},
     .isTerminal = kPipe,
     .expected = Ansi16},
    {.name = "ForceZeroIsUnset",
     .variables = {{"CLICOLOR_FORCE", "0"}},
     .isTerminal = kPipe,
     .expected = Monochrome},
    {.name = "ForceDoesNotLowerAnsi256",
     .variables = {{"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "ForceDoesNotLowerRgb24",
     .variables = {{"CLICOLOR_FORCE", "1"}, {"COLORTERM", "truecolor"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "ForceDoesNotRaiseAnsi16",
     .variables = {{"CLICOLOR_FORCE", "1"}, {"TERM", "xterm"}},
     .isTerminal = kTerminal,
     .expected = Ansi16},
    {.name = "ForceLiftsCi",
     .variables = {{"CLICOLOR_FORCE", "1"}, {"CI", "true"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Ansi16},
    {.name = "ForceLiftsDumbTerminal",
     .variables = {{"CLICOLOR_FORCE", "1"}, {"TERM", "dumb"}},
     .isTerminal = kTerminal,
     .expected = Ansi16},
};

// No row here sets NO_COLOR, CLICOLOR or CLICOLOR_FORCE, so the result is the detected level
// itself. The rows pin the order: CI or a pipe ends in Monochrome, then come GOOGLE_CLOUD_SHELL,
// COLORTERM and last TERM. COLORTERM is compared without regard to case, the others exactly:
// "TrueColor" gives Rgb24, but TERM "XTERM" matches nothing and gives Monochrome. Likewise
// "xterm-kitty-direct" is no known name and holds neither "color" nor "ansi".
const DetectionCase kTerminalLevel[] = {
    {.name = "NothingSetOnTerminal",
     .variables = {},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "NothingSetOnPipe", .variables = {}, .isTerminal = kPipe, .expected = Monochrome},
    {.name = "CiOn256ColourTerminal",
     .variables = {{"CI", "true"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "CiAnyValue",
     .variables = {{"CI", "false"}, {"COLORTERM", "truecolor"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "CiBeatsCloudShell",
     .variables = {{"CI", "1"}, {"GOOGLE_CLOUD_SHELL", "true"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "PipeWith256ColourTerm",
     .variables = {{"TERM", "xterm-256color"}},
     .isTerminal = kPipe,
     .expected = Monochrome},
    {.name = "PipeWithTruecolor",
     .variables = {{"COLORTERM", "truecolor"}},
     .isTerminal = kPipe,
     .expected = Monochrome},
    {.name = "CloudShellOnDumbTerminal",
     .variables = {{"GOOGLE_CLOUD_SHELL", "true"}, {"TERM", "dumb"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "CloudShellOnPipe",
     .variables = {{"GOOGLE_CLOUD_SHELL", "true"}, {"TERM", "dumb"}},
     .isTerminal = kPipe,
     .expected = Monochrome},
    {.name = "CloudShellIsCaseSensitive",
     .variables = {{"GOOGLE_CLOUD_SHELL", "TRUE"}, {"TERM", "dumb"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "CloudShellBeatsColorTermYes",
     .variables = {{"GOOGLE_CLOUD_SHELL", "true"}, {"COLORTERM", "yes"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "Truecolor",
     .variables = {{"COLORTERM", "truecolor"}, {"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "TwentyFourBit",
     .variables = {{"COLORTERM", "24bit"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "TruecolorMixedCase",
     .variables = {{"COLORTERM", "TrueColor"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "TwentyFourBitUpperCase",
     .variables = {{"COLORTERM", "24BIT"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "TruecolorBeatsDumbTerm",
     .variables = {{"COLORTERM", "truecolor"}, {"TERM", "dumb"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "TruecolorInsideScreen",
     .variables = {{"COLORTERM", "truecolor"}, {"TERM", "screen"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "TruecolorInsideScreen256",
     .variables = {{"COLORTERM", "truecolor"}, {"TERM", "screen-256color"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "TruecolorInsideTmux",
     .variables = {{"COLORTERM", "truecolor"}, {"TERM", "screen"}, {"TERM_PROGRAM", "tmux"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "TmuxNameIsCaseSensitive",
     .variables = {{"COLORTERM", "truecolor"}, {"TERM", "screen"}, {"TERM_PROGRAM", "Tmux"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "ScreenMustBeThePrefix",
     .variables = {{"COLORTERM", "truecolor"}, {"TERM", "xscreen"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "ScreenWithoutTruecolor",
     .variables = {{"TERM", "screen"}, {"TERM_PROGRAM", "tmux"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "ColorTermYes",
     .variables = {{"COLORTERM", "yes"}, {"TERM", "xterm"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "ColorTermTrueUpperCase",
     .variables = {{"COLORTERM", "TRUE"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "ColorTermOtherValueFallsToTerm",
     .variables = {{"COLORTERM", "1"}, {"TERM", "xterm"}},
     .isTerminal = kTerminal,
     .expected = Ansi16},
    {.name = "Alacritty",
     .variables = {{"TERM", "alacritty"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "Contour",
     .variables = {{"TERM", "contour"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "Rio", .variables = {{"TERM", "rio"}}, .isTerminal = kTerminal, .expected = Rgb24},
    {.name = "Wezterm",
     .variables = {{"TERM", "wezterm"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "Ghostty",
     .variables = {{"TERM", "xterm-ghostty"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "Kitty",
     .variables = {{"TERM", "xterm-kitty"}},
     .isTerminal = kTerminal,
     .expected = Rgb24},
    {.name = "KittyNameMustBeExact",
     .variables = {{"TERM", "xterm-kitty-direct"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "Xterm",
     .variables = {{"TERM", "xterm"}},
     .isTerminal = kTerminal,
     .expected = Ansi16},
    {.name = "Linux",
     .variables = {{"TERM", "linux"}},
     .isTerminal = kTerminal,
     .expected = Ansi16},
    {.name = "XtermInCapitals",
     .variables = {{"TERM", "XTERM"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "Xterm256Color",
     .variables = {{"TERM", "xterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "Rxvt256Color",
     .variables = {{"TERM", "rxvt-unicode-256color"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "Wezterm256Color",
     .variables = {{"TERM", "wezterm-256color"}},
     .isTerminal = kTerminal,
     .expected = Ansi256},
    {.name = "XtermColor",
     .variables = {{"TERM", "xterm-color"}},
     .isTerminal = kTerminal,
     .expected = Ansi16},
    {.name = "Ansi", .variables = {{"TERM", "ansi"}}, .isTerminal = kTerminal, .expected = Ansi16},
    {.name = "Xterm256ColorInCapitals",
     .variables = {{"TERM", "XTERM-256COLOR"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "Dumb",
     .variables = {{"TERM", "dumb"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
    {.name = "Vt100",
     .variables = {{"TERM", "vt100"}},
     .isTerminal = kTerminal,
     .expected = Monochrome},
};

// Both tables run through the same test body. The prefix is part of the full test name and keeps
// the two sets apart, so a row name has to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(OptOutAndForcing, DetectColorProfileTest,
                         testing::ValuesIn(kOptOutAndForcing), test::rowName);
INSTANTIATE_TEST_SUITE_P(TerminalLevel, DetectColorProfileTest, testing::ValuesIn(kTerminalLevel),
                         test::rowName);

// Over the cases of both tables, each of the eight variables is read in
// some case and nothing else ever is.
TEST(DetectColorProfileFromTest, ReadsTheEightVariablesAndNoOther) {
  // A variable newly read by the detection has to be added here, and a row that makes the
  // detection reach it has to be in one of the tables.
  const std::set<std::string> known = {"NO_COLOR",  "CLICOLOR",           "CLICOLOR_FORCE",
                                       "CI",        "GOOGLE_CLOUD_SHELL", "TERM",
                                       "COLORTERM", "TERM_PROGRAM"};
  // Collected over all rows, because a single row reads only part of the variables: a non-empty
  // NO_COLOR, for one, returns before anything else is looked up.
  std::set<std::string> asked;
  using Table = std::span<const DetectionCase>;
  // The two arrays differ in length and so in type; spans give them one type to loop over without
  // copying the rows.
  for (const Table table : {Table(kOptOutAndForcing), Table(kTerminalLevel)}) {
    for (const DetectionCase& c : table) {
      const EnvironmentLookup lookup = lookupIn(c.variables);
      // Wraps the row's lookup and notes each name before passing it on, so the detection takes
      // the same path as in the table tests. Both captures are references: the names must reach
      // the one set shared by all rows, and the inner lookup lives until the end of the iteration.
      const EnvironmentLookup recording = [&asked, &lookup](const char* name) {
        asked.insert(name);
        return lookup(name);
      };
      // The profile is dropped here, since the table tests check it; only the names asked for
      // matter.
      detectColorProfileFrom(recording, c.isTerminal);
    }
  }
  // Equality fails both for a name outside the list and for a listed one that no row reaches.
  // TERM_PROGRAM, for example, is read only when COLORTERM announces 24-bit colour and TERM starts
  // with "screen", so it depends on rows such as TruecolorInsideTmux.
  EXPECT_EQ(asked, known);
}

// Owns one file descriptor and closes it at the end of the scope, also when an assertion or a skip
// leaves the test early. A negative number means that it owns none.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same number a second time, by when it may belong to another open file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes the descriptor held so far before taking over the new one, so the argument must not be
  // the number already held. A negative argument, such as the result of a failed open, leaves the
  // object empty.
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// What the child gets as its descriptor 1.
enum class Output { Pipe, DevNull, PseudoTerminal };

// One row of the terminal test: the kind of output, the error the query is made to fail with, if
// any, and the answer that must come back.
struct TerminalTestCase {
  const char* name;
  Output output;
  int refusedWith;  // the error number TCGETS fails with; 0: not refused
  TerminalAnswer expected;
};

// A sandbox may refuse the query on a real terminal: whatever it answers
// but "no terminal", the terminal test cannot say that there is none.
constexpr TerminalTestCase kTerminalTests[] = {
    {"Pipe", Output::Pipe, 0, TerminalAnswer::NotTerminal},
    {"RegularFile", Output::DevNull, 0, TerminalAnswer::NotTerminal},
    {"PseudoTerminal", Output::PseudoTerminal, 0, TerminalAnswer::Terminal},
    {"PseudoTerminalRefusedEperm", Output::PseudoTerminal, EPERM, TerminalAnswer::Unknown},
    {"PseudoTerminalRefusedEio", Output::PseudoTerminal, EIO, TerminalAnswer::Unknown},
    {"PseudoTerminalRefusedEnotty", Output::PseudoTerminal, ENOTTY, TerminalAnswer::NotTerminal},
    {"PseudoTerminalRefusedEinval", Output::PseudoTerminal, EINVAL, TerminalAnswer::NotTerminal},
    {"PipeRefusedEperm", Output::Pipe, EPERM, TerminalAnswer::Unknown},
};

// Separate from the detection tests, as these rows put real descriptors behind standard output.
class TerminalTest : public ::testing::TestWithParam<TerminalTestCase> {};

// The answer, asked in a child whose descriptor 1 is `target`, under a
// filter when the row refuses the query: a filter stays for the life of
// the process that installed it.
TerminalAnswer answerInChild(int target, int refusedWith) {
  // The child also keeps the change of descriptor 1 away from the test program, whose own output
  // goes on as before.
  const pid_t child = fork();
  if (child == 0) {
    dup2(target, STDOUT_FILENO);
    // The filter is aimed at ioctl calls whose request is TCGETS; counted from 0, the request is
    // argument 1, after the descriptor. It must be in place before the terminal test runs.
    if (refusedWith != 0 && test::refuseSyscall({.call = __NR_ioctl,
                                                 .errorNumber = refusedWith,
                                                 .argument = 1,
                                                 .mask = 0xffffffff,
                                                 .value = TCGETS}) != 0) {
      // Stands for a filter that could not be installed. The number lies outside the values of
      // TerminalAnswer, 0 to 2, so the comparison in the test fails instead of passing on an
      // unfiltered answer.
      _exit(100);
    }
    // The answer travels as the exit status: Terminal is 0, NotTerminal 1 and Unknown 2. Leaving
    // with _exit skips the exit handlers and the flush of stdio buffers copied from the parent,
    // which would otherwise write the parent's pending output into the target.
    _exit(static_cast<int>(testStandardOutput()));
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child that a signal ended has no exit status; 101 marks that case and, like 100, equals no
  // enumerator, so the row fails.
  return static_cast<TerminalAnswer>(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
}

TEST_P(TerminalTest, AnswersWhatTheQueryTells) {
  const TerminalTestCase& row = GetParam();
  // Only rows that need the filter are skipped; the plain ones run everywhere.
  if (row.refusedWith != 0 && !test::kCanRefuseSyscalls) GTEST_SKIP() << "no filter here";
  int ends[2] = {-1, -1};
  // Both owners stand outside the switch so that the descriptors stay open until the child has
  // answered. The master matters although nobody reads it: closing it would hang up the terminal
  // side under test.
  Descriptor master(-1);
  Descriptor target(-1);
  switch (row.output) {
    case Output::Pipe: {
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      // Nothing is written to the pipe, so the write end alone is enough for the query.
      close(ends[0]);
      target.reset(ends[1]);
      break;
    }
    case Output::DevNull:
      // A character device that is no terminal, so being a device does not suffice for a Terminal
      // answer.
      target.reset(open("/dev/null", O_WRONLY | O_CLOEXEC));
      break;
    case Output::PseudoTerminal:
      // O_NOCTTY, here and when the other side is opened, keeps the pseudo-terminal from becoming
      // the controlling terminal of the test process.
      master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
      if (master.get() < 0) GTEST_SKIP() << "no pseudo-terminal available";
      // The terminal side can be opened only after it has been granted and unlocked, so these two
      // calls come before the open.
      ASSERT_EQ(grantpt(master.get()), 0);
      ASSERT_EQ(unlockpt(master.get()), 0);
      target.reset(open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
      break;
  }
  // Catches a failed open of /dev/null or of the terminal side, before the child would be given an
  // invalid descriptor.
  ASSERT_GE(target.get(), 0);
  EXPECT_EQ(answerInChild(target.get(), row.refusedWith), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Outputs, TerminalTest, ::testing::ValuesIn(kTerminalTests), test::rowName);

// Sets a process environment variable and puts back the old state at the end.
class ScopedVariable {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may not stay valid
  // once the variable is changed.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* previous = getenv(name);
    if (previous) saved_ = previous;
    wasSet_ = previous != nullptr;
    setenv(name, value, 1);
  }
  // An unset variable is removed again rather than set to an empty string; saved_ is empty in both
  // cases, so wasSet_ has to tell them apart. Nested objects for the same name unwind in reverse
  // order.
  ~ScopedVariable() { wasSet_ ? setenv(name_, saved_.c_str(), 1) : unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::string saved_;
  bool wasSet_ = false;
};

// The process environment is what the detection reads, with the terminal
// answer the caller gives it.
TEST(DetectColorProfileInProcessTest, ReadsTheProcessEnvironment) {
  const ScopedVariable cliColor("CLICOLOR", "1");
  const ScopedVariable force("CLICOLOR_FORCE", "1");
  {
    // An empty NO_COLOR has no effect, so this covers a value that the test may have inherited.
    // The inner block puts the old state back before the variable is set anew below.
    const ScopedVariable noColor("NO_COLOR", "");
    // A pipe gives Monochrome whatever TERM or CI hold on this machine, and forcing lifts it to
    // Ansi16, so the result depends only on the variables set here.
    EXPECT_EQ(detectColorProfile(kPipe), Ansi16);
  }
  const ScopedVariable noColor("NO_COLOR", "1");
  // Forcing is still on and the output counts as a terminal, so only NO_COLOR can bring about
  // Monochrome with certainty.
  EXPECT_EQ(detectColorProfile(kTerminal), Monochrome);
}

}  // namespace
}  // namespace vethdiag
