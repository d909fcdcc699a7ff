// SPDX-License-Identifier: Apache-2.0
// Names from the kernel or the file system as a terminal is to show them.
#pragma once

#include <string>
#include <string_view>

namespace vethdiag {

// A name from the kernel or the file system, made safe for a terminal:
// with `escape` set, every byte of a control (C0, DEL, C1), of a code point
// that draws nothing, hides itself or reorders the text around it (a
// default-ignorable code point, a format character, the line or paragraph
// separator: escaped_code_points.h) and of anything that is no valid UTF-8
// becomes \xHH, and a backslash is doubled, so that what a name holds is
// shown rather than obeyed or hidden.
std::string displayName(std::string_view name, bool escape);

}  // namespace vethdiag
