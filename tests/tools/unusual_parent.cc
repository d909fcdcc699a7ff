// SPDX-License-Identifier: Apache-2.0
// Runs a command the way an unusual parent hands it over:
//
//   unusual_parent [--block-sigpipe] [--nonblocking-output]
//                  [--refuse-connect=EPERM|EACCES]
//                  [--refuse=CALL,ERROR[,ARGUMENT,MASK,VALUE]]... COMMAND...
//
// --block-sigpipe leaves SIGPIPE blocked, --nonblocking-output makes
// standard output non-blocking, --refuse-connect runs the command in a
// sandbox whose every connect(2) fails with that error. --refuse makes
// the system call numbered CALL fail with the error number ERROR, every
// such call or, with ARGUMENT, only those whose argument ARGUMENT (0 to 5)
// has the bits of MASK equal to VALUE; the numbers are C literals (0x...
// for hexadecimal), and the option may be given several times.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/refuse_syscall.h"

namespace {

using vethdiag::test::refuseSyscall;
using vethdiag::test::SyscallRefusal;

// The next comma-separated number of `text`, moved past it; false when
// there is none or it is not a whole number.
bool takeNumber(const char*& text, unsigned long& number) {
  char* end = nullptr;
  errno = 0;
  number = std::strtoul(text, &end, 0);
  if (end == text || errno != 0 || (*end != ',' && *end != '\0')) return false;
  text = *end == ',' ? end + 1 : end;
  return true;
}

// CALL,ERROR or CALL,ERROR,ARGUMENT,MASK,VALUE.
bool parseRefusal(const char* text, SyscallRefusal& refusal) {
  unsigned long numbers[5] = {};
  int count = 0;
  while (count < 5 && *text != '\0' && takeNumber(text, numbers[count])) ++count;
  if (*text != '\0' || (count != 2 && count != 5)) return false;
  refusal = {.call = static_cast<std::uint32_t>(numbers[0]),
             .errorNumber = static_cast<int>(numbers[1]),
             .argument = static_cast<unsigned>(numbers[2]),
             .mask = static_cast<std::uint32_t>(numbers[3]),
             .value = static_cast<std::uint32_t>(numbers[4])};
  return true;
}

int refuseConnect(int errorNumber) {
  return refuseSyscall({.call = __NR_connect, .errorNumber = errorNumber});
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    const char* option = argv[first];
    SyscallRefusal refusal;
    if (std::strcmp(option, "--block-sigpipe") == 0) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGPIPE);
      if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return 126;
    } else if (std::strcmp(option, "--nonblocking-output") == 0) {
      const int flags = fcntl(STDOUT_FILENO, F_GETFL);
      if (flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) return 126;
    } else if (std::strcmp(option, "--refuse-connect=EPERM") == 0) {
      if (refuseConnect(EPERM) != 0) return 126;
    } else if (std::strcmp(option, "--refuse-connect=EACCES") == 0) {
      if (refuseConnect(EACCES) != 0) return 126;
    } else if (std::strncmp(option, "--refuse=", 9) == 0) {
      if (!parseRefusal(option + 9, refusal)) return 125;
      if (refuseSyscall(refusal) != 0) return 126;
    } else {
      return 125;
    }
  }
  if (first == argc) return 125;
  execvp(argv[first], argv + first);
  return 127;
}
