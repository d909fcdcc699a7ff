// SPDX-License-Identifier: Apache-2.0
// What the process is handed at start: standard descriptors and the
// disposition of SIGPIPE, both put right before anything is opened.
#pragma once

namespace vethdiag {

// A closed standard descriptor would be handed to the first socket or
// namespace file the report opens, and the report would then be written
// into it. /dev/null takes its place instead, read-only for 0 and
// write-only for 1 and 2; open descriptors are left alone. Returns false
// when standard output was closed: the report then cannot be written at
// all.
bool reserveStandardDescriptors();

// A reader that has gone away ends the run at once: SIGPIPE gets its
// default action and is unblocked, whatever the parent left.
void restoreSigpipe();

}  // namespace vethdiag
