// SPDX-License-Identifier: Apache-2.0
// The six styles of the report, fixed before its first line.
#pragma once

#include "term/style.h"

namespace vethdiag {

struct ReportStyles {
  TextStyle headerStyle;  // interface names, "Routes in main namespace:"
  TextStyle ipStyle;      // address texts
  TextStyle upStyle;      // "UP"
  TextStyle downStyle;    // "DOWN"
  TextStyle addrStyle;    // the hardware address and MTU fields
  TextStyle infoStyle;    // the veth notes and headings
};

inline constexpr ReportStyles kReportStyles = {
    .headerStyle = {.bold = true, .foreground = "63"},
    .ipStyle = {.foreground = "203"},
    .upStyle = {.foreground = "42"},
    .downStyle = {.foreground = "196"},
    .addrStyle = {.faint = true, .foreground = {}},
    .infoStyle = {.foreground = "33"},
};

}  // namespace vethdiag
