# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by the scripts that build and test (the whole suite, the fuzz
# run, the valgrind check).
#
#   default_jobs
#
# How many jobs the build tools and ctest run at once where the
# environment does not say: one per CPU, at most 8.
default_jobs() {
  local cpus
  cpus=$(nproc)
  echo $((cpus > 8 ? 8 : cpus))
}
