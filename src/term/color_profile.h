// SPDX-License-Identifier: Apache-2.0
// The colour capability of standard output, detected once per run.
#pragma once

#include <functional>
#include <string>

namespace vethdiag {

enum class ColorProfile { Monochrome, Ansi16, Ansi256, Rgb24 };

// Looks up an environment variable; unset and empty are the same.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// True when the terminal-attributes query (TCGETS) on descriptor 1 succeeds.
bool standardOutputIsTerminal();

// The same answer, asked once and kept for the run: the colour detection
// and the escaping of names share it.
bool outputIsTerminalThisRun();

// The profile for the given environment and terminal answer.
ColorProfile detectColorProfileFrom(const EnvironmentLookup& environment, bool isTerminal);

// The process environment and descriptor 1.
ColorProfile detectColorProfile();

// Runs the detection on the first call; later calls return the same value.
ColorProfile currentColorProfile();

}  // namespace vethdiag
