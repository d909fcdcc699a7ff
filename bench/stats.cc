// SPDX-License-Identifier: Apache-2.0
// Summarises a file of paired rounds written by measure.cc:
//
//   stats RESULT_FILE PREFIX
//
// prints one line of PREFIX_key=value fields (times in ms, memory in KiB):
//   rounds, flagged, failed     rounds in all; rounds in which either
//                               program waited off the CPU for more than a
//                               fifth of its wall time (wall - user - sys >
//                               wall / 5); rounds with a nonzero exit status
//   a_wall, a_user, a_sys       medians for A; the same for B with b_
//   a_rss, a_faults             peak resident size (largest of the rounds),
//                               page faults (median, minor and major)
//   wall, wall_lo, wall_hi      median of the per-round ratios A / B of wall
//                               time, with its 95 % bootstrap interval
//   cpu, cpu_lo, cpu_hi         the same for user + system time
//   user, user_lo, user_hi      mean user time of A over that of B, with its
//                               interval; user and system time are split by
//                               sampling the scheduler tick, so a single
//                               short run often books no user time at all
//                               and per-round ratios of it are meaningless,
//                               while their sums are unbiased
//   clean_rounds, clean_wall..., clean_cpu..., clean_user...
//                               the same ratios over the unflagged rounds
// A ratio that cannot be formed (no rounds, a zero divisor) is "-".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Run {
  double wall, user, sys;
  long rss, minorFaults, majorFaults, voluntary, involuntary;
  int status;

  double cpu() const { return user + sys; }
  bool waitedOffCpu() const { return wall - cpu() > wall / 5; }
};

struct Round {
  Run a, b;
  bool flagged() const { return a.waitedOffCpu() || b.waitedOffCpu(); }
};

using Rounds = std::vector<Round>;
using Statistic = std::function<double(const Rounds&)>;

constexpr int kResamples = 10000;

bool readRun(std::istream& in, Run& r) {
  return static_cast<bool>(in >> r.wall >> r.user >> r.sys >> r.rss >> r.minorFaults >>
                           r.majorFaults >> r.voluntary >> r.involuntary >> r.status);
}

Rounds readRounds(const char* path) {
  Rounds rounds;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    long number;
    std::string first;
    Round round{};
    if (in >> number >> first && readRun(in, round.a) && readRun(in, round.b))
      rounds.push_back(round);
  }
  return rounds;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  double upper = values[middle];
  if (values.size() % 2) return upper;
  return (*std::max_element(values.begin(), values.begin() + middle) + upper) / 2;
}

template <typename Field>
std::vector<double> column(const Rounds& rounds, Field field) {
  std::vector<double> values;
  for (const Round& round : rounds) values.push_back(field(round));
  return values;
}

Statistic medianRatio(double (*measure)(const Run&)) {
  return [measure](const Rounds& rounds) {
    return median(column(rounds, [&](const Round& r) { return measure(r.a) / measure(r.b); }));
  };
}

Statistic meanRatio(double (*measure)(const Run&)) {
  return [measure](const Rounds& rounds) {
    double a = 0, b = 0;
    for (const Round& r : rounds) a += measure(r.a), b += measure(r.b);
    return a / b;
  };
}

double wallOf(const Run& r) { return r.wall; }
double cpuOf(const Run& r) { return r.cpu(); }
double userOf(const Run& r) { return r.user; }

// The 2.5th and 97.5th percentiles of the statistic over resamples of the
// rounds drawn with replacement; the seed is fixed so a rerun of the
// summary gives the same interval.
std::pair<double, double> bootstrapInterval(const Rounds& rounds, const Statistic& statistic) {
  std::mt19937_64 random(19);
  std::uniform_int_distribution<size_t> pick(0, rounds.size() - 1);
  std::vector<double> estimates;
  Rounds resample(rounds.size());
  for (int i = 0; i < kResamples; i++) {
    for (Round& round : resample) round = rounds[pick(random)];
    estimates.push_back(statistic(resample));
  }
  std::sort(estimates.begin(), estimates.end());
  return {estimates[kResamples * 25 / 1000], estimates[kResamples * 975 / 1000 - 1]};
}

void printValue(const std::string& key, double value, int decimals = 4) {
  if (std::isfinite(value))
    std::printf(" %s=%.*f", key.c_str(), decimals, value);
  else
    std::printf(" %s=-", key.c_str());
}

void printRatio(const std::string& key, const Rounds& rounds, const Statistic& statistic) {
  if (rounds.empty()) {
    std::printf(" %s=- %s_lo=- %s_hi=-", key.c_str(), key.c_str(), key.c_str());
    return;
  }
  auto [low, high] = bootstrapInterval(rounds, statistic);
  printValue(key, statistic(rounds));
  printValue(key + "_lo", low);
  printValue(key + "_hi", high);
}

void printRatios(const std::string& prefix, const Rounds& rounds) {
  printRatio(prefix + "wall", rounds, medianRatio(wallOf));
  printRatio(prefix + "cpu", rounds, medianRatio(cpuOf));
  printRatio(prefix + "user", rounds, meanRatio(userOf));
}

void printProgram(const std::string& prefix, const Rounds& rounds, const Run Round::*which) {
  auto of = [&](double (*field)(const Run&)) {
    return median(column(rounds, [&](const Round& r) { return field(r.*which); }));
  };
  printValue(prefix + "wall", 1e3 * of(wallOf), 3);
  printValue(prefix + "user", 1e3 * of(userOf), 3);
  printValue(prefix + "sys", 1e3 * of([](const Run& r) { return r.sys; }), 3);
  printValue(prefix + "faults",
             of([](const Run& r) { return double(r.minorFaults + r.majorFaults); }), 1);
  long rss = 0;
  for (const Round& r : rounds) rss = std::max(rss, (r.*which).rss);
  std::printf(" %srss=%ld", prefix.c_str(), rss);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stats RESULT_FILE PREFIX\n");
    return 2;
  }
  std::string prefix = std::string(argv[2]) + "_";
  Rounds rounds = readRounds(argv[1]);
  Rounds clean;
  long failed = 0;
  for (const Round& r : rounds) {
    if (!r.flagged()) clean.push_back(r);
    if (r.a.status != 0 || r.b.status != 0) failed++;
  }
  std::printf("%srounds=%zu %sflagged=%zu %sfailed=%ld", prefix.c_str(), rounds.size(),
              prefix.c_str(), rounds.size() - clean.size(), prefix.c_str(), failed);
  printProgram(prefix + "a_", rounds, &Round::a);
  printProgram(prefix + "b_", rounds, &Round::b);
  printRatios(prefix, rounds);
  std::printf(" %sclean_rounds=%zu", prefix.c_str(), clean.size());
  printRatios(prefix + "clean_", clean);
  std::printf("\n");
  return rounds.empty() ? 1 : 0;
}
