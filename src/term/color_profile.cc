// SPDX-License-Identifier: Apache-2.0
#include "term/color_profile.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace vethdiag {

namespace {

std::string lowerCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

// Terminals that announce themselves by name and are known to take 24-bit colour.
bool isTruecolorTerminalName(std::string_view term) {
  return isOneOf(term, {"alacritty", "contour", "rio", "wezterm", "xterm-ghostty", "xterm-kitty"});
}

ColorProfile levelFromTermName(std::string_view term) {
  if (isTruecolorTerminalName(term)) return ColorProfile::Rgb24;
  if (isOneOf(term, {"linux", "xterm"})) return ColorProfile::Ansi16;
  if (term.find("256color") != std::string_view::npos) return ColorProfile::Ansi256;
  if (term.find("color") != std::string_view::npos || term.find("ansi") != std::string_view::npos) {
    return ColorProfile::Ansi16;
  }
  return ColorProfile::Monochrome;
}

// GNU screen passes only the 256-colour palette through, whatever the outer
// terminal claims; tmux sets TERM to screen too but does pass 24-bit colour.
ColorProfile truecolorLevel(const EnvironmentLookup& environment) {
  const bool screenOutsideTmux =
      environment("TERM").starts_with("screen") && environment("TERM_PROGRAM") != "tmux";
  return screenOutsideTmux ? ColorProfile::Ansi256 : ColorProfile::Rgb24;
}

ColorProfile terminalLevel(const EnvironmentLookup& environment, bool isTerminal) {
  if (!environment("CI").empty() || !isTerminal) return ColorProfile::Monochrome;
  if (environment("GOOGLE_CLOUD_SHELL") == "true") return ColorProfile::Rgb24;
  const std::string colorTerm = lowerCased(environment("COLORTERM"));
  if (isOneOf(colorTerm, {"24bit", "truecolor"})) return truecolorLevel(environment);
  if (isOneOf(colorTerm, {"yes", "true"})) return ColorProfile::Ansi256;
  return levelFromTermName(environment("TERM"));
}

std::string processVariable(const char* name) {
  // The report detects once, on its one thread, and nothing in the
  // process changes the environment.
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  return value ? std::string(value) : std::string();
}

}  // namespace

TerminalAnswer testStandardOutput() {
  if (isatty(STDOUT_FILENO) == 1) return TerminalAnswer::Terminal;
  // ENOTTY, or EINVAL as some device drivers answer a query they do not
  // know: the descriptor is no terminal.
  if (errno == ENOTTY || errno == EINVAL) return TerminalAnswer::NotTerminal;
  return TerminalAnswer::Unknown;
}

ColorProfile detectColorProfileFrom(const EnvironmentLookup& environment, bool isTerminal) {
  if (!environment("NO_COLOR").empty()) return ColorProfile::Monochrome;
  const std::string force = environment("CLICOLOR_FORCE");
  const bool forced = !force.empty() && force != "0";
  if (environment("CLICOLOR") == "0" && !forced) return ColorProfile::Monochrome;
  const ColorProfile level = terminalLevel(environment, isTerminal);
  // Forcing asks for colour where none was detected; it never overrides a level that was.
  return forced && level == ColorProfile::Monochrome ? ColorProfile::Ansi16 : level;
}

ColorProfile detectColorProfile(bool isTerminal) {
  return detectColorProfileFrom(processVariable, isTerminal);
}

}  // namespace vethdiag
