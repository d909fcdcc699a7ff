// SPDX-License-Identifier: Apache-2.0
#include "term/color_profile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <span>

#include "support/named_rows.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using Variables = std::map<std::string, std::string>;

EnvironmentLookup lookupIn(const Variables& variables) {
  return [&variables](const char* name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  };
}

constexpr bool kTerminal = true;
constexpr bool kPipe = false;

struct DetectionCase {
  const char* name;
  Variables variables;
  bool isTerminal;
  ColorProfile expected;
};

class DetectColorProfileTest : public testing::TestWithParam<DetectionCase> {};

TEST_P(DetectColorProfileTest, GivesExpectedProfile) {
  const DetectionCase& c = GetParam();
  EXPECT_EQ(detectColorProfileFrom(lookupIn(c.variables), c.isTerminal), c.expected);
}

using enum ColorProfile;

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

INSTANTIATE_TEST_SUITE_P(OptOutAndForcing, DetectColorProfileTest,
                         testing::ValuesIn(kOptOutAndForcing), test::rowName);
INSTANTIATE_TEST_SUITE_P(TerminalLevel, DetectColorProfileTest, testing::ValuesIn(kTerminalLevel),
                         test::rowName);

// Over the cases of both tables, each of the eight variables is read in
// some case and nothing else ever is.
TEST(DetectColorProfileFromTest, ReadsTheEightVariablesAndNoOther) {
  const std::set<std::string> known = {"NO_COLOR",  "CLICOLOR",           "CLICOLOR_FORCE",
                                       "CI",        "GOOGLE_CLOUD_SHELL", "TERM",
                                       "COLORTERM", "TERM_PROGRAM"};
  std::set<std::string> asked;
  using Table = std::span<const DetectionCase>;
  for (const Table table : {Table(kOptOutAndForcing), Table(kTerminalLevel)}) {
    for (const DetectionCase& c : table) {
      const EnvironmentLookup lookup = lookupIn(c.variables);
      const EnvironmentLookup recording = [&asked, &lookup](const char* name) {
        asked.insert(name);
        return lookup(name);
      };
      detectColorProfileFrom(recording, c.isTerminal);
    }
  }
  EXPECT_EQ(asked, known);
}

// Points descriptor 1 somewhere else for the life of the object.
class StandardOutputRedirect {
 public:
  explicit StandardOutputRedirect(int target) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(target, STDOUT_FILENO);
  }
  ~StandardOutputRedirect() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StandardOutputRedirect(const StandardOutputRedirect&) = delete;
  StandardOutputRedirect& operator=(const StandardOutputRedirect&) = delete;

 private:
  int saved_;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

TEST(StandardOutputIsTerminalTest, FalseForAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const Descriptor readEnd(ends[0]);
  const Descriptor writeEnd(ends[1]);
  const StandardOutputRedirect redirect(writeEnd.get());
  EXPECT_FALSE(standardOutputIsTerminal());
}

TEST(StandardOutputIsTerminalTest, FalseForARegularFile) {
  const Descriptor file(open("/dev/null", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(file.get(), 0);
  const StandardOutputRedirect redirect(file.get());
  EXPECT_FALSE(standardOutputIsTerminal());
}

TEST(StandardOutputIsTerminalTest, TrueForAPseudoTerminal) {
  const Descriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0) GTEST_SKIP() << "no pseudo-terminal available";
  ASSERT_EQ(grantpt(master.get()), 0);
  ASSERT_EQ(unlockpt(master.get()), 0);
  const Descriptor terminal(open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(terminal.get(), 0);
  const StandardOutputRedirect redirect(terminal.get());
  EXPECT_TRUE(standardOutputIsTerminal());
}

// Sets a process environment variable and puts back the old state at the end.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* previous = getenv(name);
    if (previous) saved_ = previous;
    wasSet_ = previous != nullptr;
    setenv(name, value, 1);
  }
  ~ScopedVariable() { wasSet_ ? setenv(name_, saved_.c_str(), 1) : unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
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
    const ScopedVariable noColor("NO_COLOR", "");
    EXPECT_EQ(detectColorProfile(kPipe), Ansi16);
  }
  const ScopedVariable noColor("NO_COLOR", "1");
  EXPECT_EQ(detectColorProfile(kTerminal), Monochrome);
}

}  // namespace
}  // namespace vethdiag
