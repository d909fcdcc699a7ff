// SPDX-License-Identifier: Apache-2.0
// Swaps what two names in one directory hold, again and again:
//
//   name_swapper SECONDS PATH OTHER
//
// Each pass exchanges PATH and OTHER with renameat2(RENAME_EXCHANGE), so
// both names always exist and each holds now one file, now the other. It
// stops after SECONDS, or earlier when killed; its status is 1 when an
// exchange failed.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
  while (std::chrono::steady_clock::now() < end) {
    if (::renameat2(AT_FDCWD, argv[2], AT_FDCWD, argv[3], RENAME_EXCHANGE) != 0) return 1;
  }
  return 0;
}
