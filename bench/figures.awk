# SPDX-License-Identifier: Apache-2.0
# Renders a benchmark run's summary.txt (written by bench/run.sh):
#
#   awk -v section=SECTION -f bench/figures.awk summary.txt
#
# SECTION is one of
#   terminal  the main columns and the verdicts, plain text
#   table     every figure as markdown tables, and the verdicts
#   doc       the generated part of docs/performance.md
#   appendix  one markdown table row per N, for the appendix of older runs
#   plot      "N report iproute2 floor" median wall times in ms, for gnuplot
#
# summary.txt holds "key=value" lines about the run and one line per world,
# "n=N key=value key=value ...": floor_* fields compare the report (a) with
# the floor (b), ip_* fields the iproute2 way (a) with the report (b), sc_*
# are the report's system call counts. A missing figure shows as "-".

function get(n, key) { return ((n, key) in D) ? D[n, key] : "-" }
function has(n, key) { return get(n, key) != "-" }
function fixed(value, decimals) {
  return value == "-" ? "-" : sprintf("%." decimals "f", value)
}
function ratio(n, key, decimals) {
  if (!has(n, key)) return "-"
  return sprintf("%s [%s, %s]", fixed(get(n, key), decimals), fixed(get(n, key "_lo"), decimals),
                 fixed(get(n, key "_hi"), decimals))
}
function rounds(n, pair) {
  if (!has(n, pair "_rounds")) return "-"
  return get(n, pair "_rounds") " (" get(n, pair "_flagged") " flagged)"
}
function visits(n) { return n * (n + 1) / 2 }
function per(value, count, scale) { return value == "-" ? "-" : sprintf("%.1f", value * scale / count) }

# The figure a verdict is judged on: the unflagged rounds when there are
# enough of them, all rounds otherwise.
function judged(n, pair, key) {
  return get(n, pair "_clean_rounds") + 0 >= 11 ? pair "_clean_" key : pair "_" key
}
function basis(n, pair) {
  if (get(n, pair "_clean_rounds") + 0 >= 11) return get(n, pair "_clean_rounds") " unflagged rounds"
  return "all " get(n, pair "_rounds") " rounds: too few unflagged"
}
# Targets of the form "at most LIMIT": met when the whole interval is at or
# below it, missed when the whole interval is above it.
function at_most(n, pair, key, limit, decimals, what, k, v, lo, hi, result) {
  k = judged(n, pair, key)
  v = get(n, k); lo = get(n, k "_lo"); hi = get(n, k "_hi")
  if (v == "-") result = "NOT MEASURED"
  else if (hi + 0 <= limit) result = "met"
  else if (lo + 0 > limit)
    result = sprintf("MISSED by %s [%s, %s]", fixed(v - limit, decimals), fixed(lo - limit, decimals),
                     fixed(hi - limit, decimals))
  else result = "UNDECIDED"
  if (v == "-") return sprintf("- N = %d: %s at most %s: %s", n, what, limit, result)
  return sprintf("- N = %d: %s at most %s: %s (%s [%s, %s], %s)", n, what, limit, result,
                 fixed(v, decimals), fixed(lo, decimals), fixed(hi, decimals), basis(n, pair))
}
function faster_than_iproute2(n, v, lo, hi, result) {
  v = get(n, "ip_wall"); lo = get(n, "ip_wall_lo"); hi = get(n, "ip_wall_hi")
  if (v == "-") result = "NOT MEASURED"
  else if (lo + 0 > 1) result = "met"
  else if (hi + 0 < 1) result = "MISSED"
  else result = "UNDECIDED"
  return sprintf("- N = %d: faster than the iproute2 way: %s (iproute2 / report %s, %s rounds)",
                 n, result, ratio(n, "ip_wall", 2), get(n, "ip_rounds"))
}
function peak_rss(n, rss) {
  rss = get(n, "floor_a_rss")
  if (rss == "-") return sprintf("- N = %d: report peak RSS at most 1536 KiB: NOT MEASURED", n)
  return sprintf("- N = %d: report peak RSS at most 1536 KiB: %s (%d KiB, largest of all rounds)", n,
                 rss + 0 <= 1536 ? "met" : "MISSED", rss)
}
# Start-up alone (N = 0) within 1.05, N = 10 within 1.03, the large worlds
# within 1.02.
function wall_limit(n) {
  n += 0
  return n == 0 ? 1.05 : n == 10 ? 1.03 : (n == 100 || n == 250) ? 1.02 : ""
}
# Instructions in user space, report / floor: counted exactly, so the
# verdict is met or missed.
function instructions_limit(n) { n += 0; return n == 10 ? 1.6 : (n == 100 || n == 250) ? 1.3 : "" }
function instructions_ratio(n) {
  if (!has(n, "ir_report") || !has(n, "ir_floor") || get(n, "ir_floor") + 0 == 0) return "-"
  return get(n, "ir_report") / get(n, "ir_floor")
}
function at_most_instructions(n, limit, r) {
  limit = instructions_limit(n); r = instructions_ratio(n)
  if (r == "-") return sprintf("- N = %d: report / floor instructions at most %s: NOT MEASURED", n, limit)
  return sprintf("- N = %d: report / floor instructions at most %s: %s (%.3f: %d against %d)", n, limit,
                 r + 0 <= limit ? "met" : sprintf("MISSED by %.3f", r - limit), r, get(n, "ir_report"),
                 get(n, "ir_floor"))
}
function print_verdicts(i, n) {
  if (H["mode"] == "quick") {
    print "No verdicts on the targets: --quick checks that the benchmark works; it is no evidence."
    return
  }
  for (i = 1; i <= count; i++) {
    n = size[i]
    print faster_than_iproute2(n)
    if (wall_limit(n) != "")
      print at_most(n, "floor", "wall", wall_limit(n), 3, "report / floor wall time")
    if (instructions_limit(n) != "" && counted_instructions()) print at_most_instructions(n)
    if (n + 0 == 100) print at_most(n, "floor", "user", 1.5, 2, "report / floor user CPU")
    print peak_rss(n)
    if (has(n, "floor_a_wall") && has(n, "floor_b_wall"))
      printf "  (medians: report %.2f ms, floor %.2f ms, the report %+.2f ms a run)\n",
        get(n, "floor_a_wall"), get(n, "floor_b_wall"), get(n, "floor_a_wall") - get(n, "floor_b_wall")
  }
}

function print_floor_ratios(i, n) {
  print "| N | rounds | report wall ms | floor wall ms | report / floor wall | the same, unflagged rounds | CPU ratio (user + system) | user CPU ratio |"
  print "|---:|---:|---:|---:|---|---|---|---|"
  for (i = 1; i <= count; i++) {
    n = size[i]
    printf "| %d | %s | %s | %s | %s | %s | %s | %s |\n", n, rounds(n, "floor"),
      fixed(get(n, "floor_a_wall"), 2), fixed(get(n, "floor_b_wall"), 2), ratio(n, "floor_wall", 3),
      ratio(n, "floor_clean_wall", 3) " of " get(n, "floor_clean_rounds"), ratio(n, "floor_cpu", 3),
      ratio(n, "floor_user", 2)
  }
}
function print_programs(i, n) {
  print "| N | report user ms | report sys ms | report peak RSS KiB | report page faults | floor user ms | floor sys ms | floor peak RSS KiB | floor page faults |"
  print "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for (i = 1; i <= count; i++) {
    n = size[i]
    printf "| %d | %s | %s | %s | %s | %s | %s | %s | %s |\n", n, fixed(get(n, "floor_a_user"), 2),
      fixed(get(n, "floor_a_sys"), 2), get(n, "floor_a_rss"), fixed(get(n, "floor_a_faults"), 0),
      fixed(get(n, "floor_b_user"), 2), fixed(get(n, "floor_b_sys"), 2), get(n, "floor_b_rss"),
      fixed(get(n, "floor_b_faults"), 0)
  }
}
function print_iproute2(i, n) {
  print "| N | rounds | iproute2 wall ms | report wall ms | iproute2 / report | iproute2 user ms | iproute2 sys ms | iproute2 peak RSS KiB |"
  print "|---:|---:|---:|---:|---|---:|---:|---:|"
  for (i = 1; i <= count; i++) {
    n = size[i]
    printf "| %d | %s | %s | %s | %s | %s | %s | %s |\n", n, rounds(n, "ip"),
      fixed(get(n, "ip_a_wall"), 1), fixed(get(n, "ip_b_wall"), 2), ratio(n, "ip_wall", 2),
      fixed(get(n, "ip_a_user"), 1), fixed(get(n, "ip_a_sys"), 1), get(n, "ip_a_rss")
  }
}
function counted_instructions(i) {
  for (i = 1; i <= count; i++) if (has(size[i], "ir_report")) return 1
  return 0
}
function print_instructions(i, n) {
  print "| N | report instructions | floor instructions | report / floor |"
  print "|---:|---:|---:|---:|"
  for (i = 1; i <= count; i++) {
    n = size[i]
    printf "| %d | %s | %s | %s |\n", n, get(n, "ir_report"), get(n, "ir_floor"),
      instructions_ratio(n) == "-" ? "-" : sprintf("%.3f", instructions_ratio(n))
  }
}
function print_system_calls(i, n, j, names, total) {
  split("socket bind connect getsockname sendto recvfrom setns openat newfstatat ioctl poll brk", names, " ")
  printf "| N | total"
  for (j = 1; j in names; j++) printf " | %s", names[j]
  printf " |\n|---:|---:"
  for (j = 1; j in names; j++) printf "|---:"
  print "|"
  for (i = 1; i <= count; i++) {
    n = size[i]
    printf "| %d | %s", n, get(n, "sc_total")
    for (j = 1; j in names; j++) printf " | %s", has(n, "sc_" names[j]) ? get(n, "sc_" names[j]) : 0
    print " |"
  }
}
function print_growth(i, n) {
  print "| N | namespace visits N(N+1)/2 | report µs per visit | floor µs per visit | iproute2 commands 3 + 3N | iproute2 ms per command |"
  print "|---:|---:|---:|---:|---:|---:|"
  for (i = 1; i <= count; i++) {
    n = size[i]
    if (n + 0 == 0) continue
    printf "| %d | %d | %s | %s | %d | %s |\n", n, visits(n), per(get(n, "floor_a_wall"), visits(n), 1e3),
      per(get(n, "floor_b_wall"), visits(n), 1e3), 3 + 3 * n, per(get(n, "ip_a_wall"), 3 + 3 * n, 1)
  }
}
function print_run_notes(i, n) {
  for (i = 1; i <= count; i++) {
    n = size[i]
    if (get(n, "peers") + 0 != n + 0) printf "- N = %d: the report found %s of %d peers.\n", n, get(n, "peers"), n
    if (get(n, "floor_check") != "passed")
      printf "- N = %d: the floor check FAILED; the floor was not timed.\n", n
    if (get(n, "floor_failed") + get(n, "ip_failed") > 0)
      printf "- N = %d: some runs exited with a nonzero status (see raw/).\n", n
  }
}

function list_ratio(key, decimals, unit, missing, i, n, text, value) {
  for (i = 1; i <= count; i++) {
    n = size[i]
    value = has(n, key) ? ratio(n, key, decimals) unit : missing
    text = text (i > 1 ? (i == count ? " and " : ", ") : "") value " at N = " n
  }
  return text
}
function print_headline(i, n, rss_lo, rss_hi, floor_rss) {
  printf "- **Report / floor wall time** (the median of the per-round ratios, 95 %% bootstrap "
  print "interval): " list_ratio("floor_wall", 3, "", "not measured") "; over the unflagged rounds only: " \
    list_ratio("floor_clean_wall", 3, "", "no unflagged round") "."
  print "- **Faster than the iproute2 way**: " list_ratio("ip_wall", 1, " times", "not measured") "."
  print "- **User CPU, report / floor**: " list_ratio("floor_user", 2, "", "no user time booked to the floor") "."
  for (i = 1; i <= count; i++) {
    n = size[i]
    if (!has(n, "floor_a_rss")) continue
    if (rss_lo == "" || get(n, "floor_a_rss") + 0 < rss_lo) rss_lo = get(n, "floor_a_rss") + 0
    if (get(n, "floor_a_rss") + 0 > rss_hi) rss_hi = get(n, "floor_a_rss") + 0
    if (get(n, "floor_b_rss") + 0 > floor_rss) floor_rss = get(n, "floor_b_rss") + 0
  }
  printf "- **Peak RSS**: %s to %s KiB at every N (the floor: at most %s KiB).\n", rss_lo, rss_hi, floor_rss
  printf "- **Disturbed rounds**: "
  for (i = 1; i <= count; i++)
    printf "%s%s of %s flagged at N = %d", (i > 1 ? (i == count ? " and " : ", ") : ""),
      get(size[i], "floor_flagged"), get(size[i], "floor_rounds"), size[i]
  printf "; load average %s at the start, %s at the end, on %s CPUs.\n", H["load_start"],
    H["load_end"], H["nproc"]
}
function spaced(list) {
  gsub(",", ", ", list)
  return list
}
function print_machine() {
  printf "One run of `bench/run.sh`%s, %s, N = %s, measuring the program of commit %s%s%s:\n\n",
    (H["mode"] == "quick" ? " --quick" : ""), H["date"], spaced(H["sizes"]), H["commit"],
    (("head" in H) ? " (the last commit to change `src/` or `debian/`; checkout at " H["head"] ")" : ""),
    (H["uncommitted"] == "yes" ? " with uncommitted changes" : "")
  printf "- binary under test: %s; %s, shared libraries %s;\n", H["binary"],
    H["cxx_runtime"] == "static" ? "C++ runtime linked in" : \
    H["cxx_runtime"] == "none" ? "no C++ runtime (the program's own few pieces)" : \
    "C++ runtime shared", spaced(H["needed"])
  printf "- %s CPUs (`nproc`), CPU model \"%s\", kernel %s, iproute2 %s;\n", H["nproc"], H["cpu"],
    H["kernel"], H["iproute2"]
  printf "- load average %s at the start, %s at the end.\n", H["load_start"], H["load_end"]
}
function print_doc() {
  print_headline()
  print ""
  print "## Latest run: machine"
  print ""
  print_machine()
  print ""
  print "## Latest run: the report against the floor"
  print ""
  print "Each round runs the report and the floor once each, in turns first. Ratios are the median"
  print "of the per-round ratios with a 95 % bootstrap interval in brackets (the user CPU ratio: the"
  print "ratio of the means, see \"Reading the figures\"). A round is flagged when either program"
  print "waited off the CPU for more than a fifth of its wall time."
  print ""
  print_floor_ratios()
  print ""
  print "Per program (medians; peak RSS: the largest of all rounds):"
  print ""
  print_programs()
  print ""
  if (counted_instructions()) {
    print "Instructions in user space of one report and one floor (valgrind's callgrind), which no"
    print "other work on the machine changes:"
    print ""
    print_instructions()
    print ""
  }
  print "## Latest run: against the iproute2 way"
  print ""
  print_iproute2()
  print ""
  print "## Latest run: targets"
  print ""
  print_verdicts()
  print_run_notes()
  print ""
  print "## Latest run: system calls of one report"
  print ""
  print "From `strace -c -f` (the floor's are the same after start-up, heap calls aside):"
  print ""
  print_system_calls()
  print ""
  print "## Latest run: cost per namespace visit"
  print ""
  print_growth()
  print ""
  print "![Median wall time against N](performance.png)"
}

function print_table() {
  print "# Report against the floor"
  print ""
  print_floor_ratios()
  print ""
  print_programs()
  print ""
  if (counted_instructions()) {
    print_instructions()
    print ""
  }
  print "# Against the iproute2 way"
  print ""
  print_iproute2()
  print ""
  print "# Targets"
  print ""
  print_verdicts()
  print_run_notes()
}
function print_terminal(i, n) {
  printf "%5s %8s %10s  %-21s  %-21s  %s\n", "N", "flagged", "report ms", "report/floor, 95 %",
    "unflagged rounds", "iproute2/report"
  for (i = 1; i <= count; i++) {
    n = size[i]
    printf "%5d %8s %10s  %-21s  %-21s  %s\n", n, get(n, "floor_flagged") "/" get(n, "floor_rounds"),
      fixed(get(n, "floor_a_wall"), 2), ratio(n, "floor_wall", 3), ratio(n, "floor_clean_wall", 3),
      fixed(get(n, "ip_wall"), 1)
  }
  print ""
  print_verdicts()
  print_run_notes()
}
function print_appendix(i, n, date) {
  date = substr(H["date"], 1, 10)
  for (i = 1; i <= count; i++) {
    n = size[i]
    printf "| %s | %s | %d | %s | %s | %s | %s | %s | %s |\n", date, H["commit"], n,
      rounds(n, "floor"), fixed(get(n, "floor_a_wall"), 2), fixed(get(n, "floor_b_wall"), 2),
      ratio(n, "floor_wall", 3), ratio(n, "ip_wall", 1), get(n, "floor_a_rss")
  }
}
function print_plot(i, n) {
  for (i = 1; i <= count; i++) {
    n = size[i]
    if (n + 0 == 0) continue
    print n, (has(n, "floor_a_wall") ? get(n, "floor_a_wall") : get(n, "ip_b_wall")),
      (has(n, "ip_a_wall") ? get(n, "ip_a_wall") : "?"), (has(n, "floor_b_wall") ? get(n, "floor_b_wall") : "?")
  }
}

/^n=/ {
  n = substr($1, 3)
  size[++count] = n
  for (f = 2; f <= NF; f++) D[n, substr($f, 1, index($f, "=") - 1)] = substr($f, index($f, "=") + 1)
  next
}
/=/ { H[substr($0, 1, index($0, "=") - 1)] = substr($0, index($0, "=") + 1) }

END {
  if (section == "terminal") print_terminal()
  else if (section == "table") print_table()
  else if (section == "doc") print_doc()
  else if (section == "appendix") print_appendix()
  else if (section == "plot") print_plot()
  else {
    print "figures.awk: unknown section " section > "/dev/stderr"
    exit 2
  }
}
