// SPDX-License-Identifier: Apache-2.0
#include "term/color_profile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <span>

namespace vethdiag {
namespace {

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

void PrintTo(const DetectionCase& c, std::ostream* out) { *out << c.name; }

class DetectColorProfileTest : public testing::TestWithParam<DetectionCase> {};

TEST_P(DetectColorProfileTest, GivesExpectedProfile) {
  const DetectionCase& c = GetParam();
  EXPECT_EQ(detectColorProfileFrom(lookupIn(c.variables), c.isTerminal), c.expected);
}

using enum ColorProfile;

const DetectionCase kOptOutAndForcing[] = {
    {"NoColorOnColourTerminal",
     {{"NO_COLOR", "1"}, {"TERM", "xterm-256color"}},
     kTerminal,
     Monochrome},
    {"NoColorBeatsForce",
     {{"NO_COLOR", "yes"}, {"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-256color"}},
     kTerminal,
     Monochrome},
    {"NoColorBeatsForceOnPipe", {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, kPipe, Monochrome},
    {"EmptyNoColorHasNoEffect", {{"NO_COLOR", ""}, {"TERM", "xterm-256color"}}, kTerminal, Ansi256},
    {"CliColorZero", {{"CLICOLOR", "0"}, {"TERM", "xterm-256color"}}, kTerminal, Monochrome},
    {"CliColorZeroWithForceKeepsDetectedLevel",
     {{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-256color"}},
     kTerminal,
     Ansi256},
    {"CliColorZeroWithForceOnPipe", {{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}}, kPipe, Ansi16},
    {"CliColorZeroWithForceZero",
     {{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "0"}, {"TERM", "xterm-256color"}},
     kTerminal,
     Monochrome},
    {"CliColorOneHasNoEffect", {{"CLICOLOR", "1"}, {"TERM", "xterm-256color"}}, kTerminal, Ansi256},
    {"CliColorOneDoesNotColourPipe",
     {{"CLICOLOR", "1"}, {"TERM", "xterm-256color"}},
     kPipe,
     Monochrome},
    {"ForceOnPipe", {{"CLICOLOR_FORCE", "1"}}, kPipe, Ansi16},
    {"ForceAnyNonZeroValue", {{"CLICOLOR_FORCE", "yes"}}, kPipe, Ansi16},
    {"ForceZeroIsUnset", {{"CLICOLOR_FORCE", "0"}}, kPipe, Monochrome},
    {"ForceDoesNotLowerAnsi256",
     {{"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-256color"}},
     kTerminal,
     Ansi256},
    {"ForceDoesNotLowerRgb24",
     {{"CLICOLOR_FORCE", "1"}, {"COLORTERM", "truecolor"}},
     kTerminal,
     Rgb24},
    {"ForceDoesNotRaiseAnsi16", {{"CLICOLOR_FORCE", "1"}, {"TERM", "xterm"}}, kTerminal, Ansi16},
    {"ForceLiftsCi",
     {{"CLICOLOR_FORCE", "1"}, {"CI", "true"}, {"TERM", "xterm-256color"}},
     kTerminal,
     Ansi16},
    {"ForceLiftsDumbTerminal", {{"CLICOLOR_FORCE", "1"}, {"TERM", "dumb"}}, kTerminal, Ansi16},
};

const DetectionCase kTerminalLevel[] = {
    {"NothingSetOnTerminal", {}, kTerminal, Monochrome},
    {"NothingSetOnPipe", {}, kPipe, Monochrome},
    {"CiOn256ColourTerminal", {{"CI", "true"}, {"TERM", "xterm-256color"}}, kTerminal, Monochrome},
    {"CiAnyValue", {{"CI", "false"}, {"COLORTERM", "truecolor"}}, kTerminal, Monochrome},
    {"CiBeatsCloudShell", {{"CI", "1"}, {"GOOGLE_CLOUD_SHELL", "true"}}, kTerminal, Monochrome},
    {"PipeWith256ColourTerm", {{"TERM", "xterm-256color"}}, kPipe, Monochrome},
    {"PipeWithTruecolor", {{"COLORTERM", "truecolor"}}, kPipe, Monochrome},
    {"CloudShellOnDumbTerminal",
     {{"GOOGLE_CLOUD_SHELL", "true"}, {"TERM", "dumb"}},
     kTerminal,
     Rgb24},
    {"CloudShellOnPipe", {{"GOOGLE_CLOUD_SHELL", "true"}, {"TERM", "dumb"}}, kPipe, Monochrome},
    {"CloudShellIsCaseSensitive",
     {{"GOOGLE_CLOUD_SHELL", "TRUE"}, {"TERM", "dumb"}},
     kTerminal,
     Monochrome},
    {"CloudShellBeatsColorTermYes",
     {{"GOOGLE_CLOUD_SHELL", "true"}, {"COLORTERM", "yes"}},
     kTerminal,
     Rgb24},
    {"Truecolor", {{"COLORTERM", "truecolor"}, {"TERM", "xterm-256color"}}, kTerminal, Rgb24},
    {"TwentyFourBit", {{"COLORTERM", "24bit"}}, kTerminal, Rgb24},
    {"TruecolorMixedCase", {{"COLORTERM", "TrueColor"}}, kTerminal, Rgb24},
    {"TwentyFourBitUpperCase", {{"COLORTERM", "24BIT"}}, kTerminal, Rgb24},
    {"TruecolorBeatsDumbTerm", {{"COLORTERM", "truecolor"}, {"TERM", "dumb"}}, kTerminal, Rgb24},
    {"TruecolorInsideScreen", {{"COLORTERM", "truecolor"}, {"TERM", "screen"}}, kTerminal, Ansi256},
    {"TruecolorInsideScreen256",
     {{"COLORTERM", "truecolor"}, {"TERM", "screen-256color"}},
     kTerminal,
     Ansi256},
    {"TruecolorInsideTmux",
     {{"COLORTERM", "truecolor"}, {"TERM", "screen"}, {"TERM_PROGRAM", "tmux"}},
     kTerminal,
     Rgb24},
    {"TmuxNameIsCaseSensitive",
     {{"COLORTERM", "truecolor"}, {"TERM", "screen"}, {"TERM_PROGRAM", "Tmux"}},
     kTerminal,
     Ansi256},
    {"ScreenMustBeThePrefix", {{"COLORTERM", "truecolor"}, {"TERM", "xscreen"}}, kTerminal, Rgb24},
    {"ScreenWithoutTruecolor",
     {{"TERM", "screen"}, {"TERM_PROGRAM", "tmux"}},
     kTerminal,
     Monochrome},
    {"ColorTermYes", {{"COLORTERM", "yes"}, {"TERM", "xterm"}}, kTerminal, Ansi256},
    {"ColorTermTrueUpperCase", {{"COLORTERM", "TRUE"}}, kTerminal, Ansi256},
    {"ColorTermOtherValueFallsToTerm", {{"COLORTERM", "1"}, {"TERM", "xterm"}}, kTerminal, Ansi16},
    {"Alacritty", {{"TERM", "alacritty"}}, kTerminal, Rgb24},
    {"Contour", {{"TERM", "contour"}}, kTerminal, Rgb24},
    {"Rio", {{"TERM", "rio"}}, kTerminal, Rgb24},
    {"Wezterm", {{"TERM", "wezterm"}}, kTerminal, Rgb24},
    {"Ghostty", {{"TERM", "xterm-ghostty"}}, kTerminal, Rgb24},
    {"Kitty", {{"TERM", "xterm-kitty"}}, kTerminal, Rgb24},
    {"KittyNameMustBeExact", {{"TERM", "xterm-kitty-direct"}}, kTerminal, Monochrome},
    {"Xterm", {{"TERM", "xterm"}}, kTerminal, Ansi16},
    {"Linux", {{"TERM", "linux"}}, kTerminal, Ansi16},
    {"XtermInCapitals", {{"TERM", "XTERM"}}, kTerminal, Monochrome},
    {"Xterm256Color", {{"TERM", "xterm-256color"}}, kTerminal, Ansi256},
    {"Rxvt256Color", {{"TERM", "rxvt-unicode-256color"}}, kTerminal, Ansi256},
    {"Wezterm256Color", {{"TERM", "wezterm-256color"}}, kTerminal, Ansi256},
    {"XtermColor", {{"TERM", "xterm-color"}}, kTerminal, Ansi16},
    {"Ansi", {{"TERM", "ansi"}}, kTerminal, Ansi16},
    {"Xterm256ColorInCapitals", {{"TERM", "XTERM-256COLOR"}}, kTerminal, Monochrome},
    {"Dumb", {{"TERM", "dumb"}}, kTerminal, Monochrome},
    {"Vt100", {{"TERM", "vt100"}}, kTerminal, Monochrome},
};

std::string caseName(const testing::TestParamInfo<DetectionCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(OptOutAndForcing, DetectColorProfileTest,
                         testing::ValuesIn(kOptOutAndForcing), caseName);
INSTANTIATE_TEST_SUITE_P(TerminalLevel, DetectColorProfileTest, testing::ValuesIn(kTerminalLevel),
                         caseName);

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
