// SPDX-License-Identifier: Apache-2.0
// The colour capability of standard output, detected from the environment
// and the terminal test. Nothing here keeps the answer: the caller does.
#pragma once

#include <functional>
#include <string>

namespace vethdiag {

enum class ColorProfile { Monochrome, Ansi16, Ansi256, Rgb24 };

// Looks up an environment variable; unset and empty are the same.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// What the terminal-attributes query (TCGETS) on descriptor 1 tells.
// Unknown: the query failed for another reason than the descriptor's
// being no terminal (a sandbox refusing it, say), so that standard output
// may be a terminal all the same.
enum class TerminalAnswer { Terminal, NotTerminal, Unknown };

// The terminal test of standard output: one query.
TerminalAnswer testStandardOutput();

// The profile for the given environment and terminal answer.
ColorProfile detectColorProfileFrom(const EnvironmentLookup& environment, bool isTerminal);

// The profile for the process environment and the answer of the terminal
// test, which the caller has asked once and may use for more.
ColorProfile detectColorProfile(bool isTerminal);

}  // namespace vethdiag
