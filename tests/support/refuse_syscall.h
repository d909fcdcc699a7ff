// SPDX-License-Identifier: Apache-2.0
// A sandbox in one call: a seccomp filter that makes one system call of
// the calling thread, and of whatever it runs from then on, fail with a
// chosen error number, as a container runtime's policy may. It may refuse
// only the calls whose argument matches, so that the dynamic loader and
// the C library, which make the same calls at start-up, go on untouched.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>

namespace vethdiag::test {

#if defined(__x86_64__)
inline constexpr std::uint32_t kNativeAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t kNativeAuditArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr std::uint32_t kNativeAuditArch = 0;  // no filter built here
#endif

// Whether a filter can be built for this architecture.
inline constexpr bool kCanRefuseSyscalls = kNativeAuditArch != 0;

// The call that poll(2) makes: poll itself, or ppoll where the table has
// no poll.
#ifdef __NR_poll
inline constexpr std::uint32_t kPollCall = __NR_poll;
#else
inline constexpr std::uint32_t kPollCall = __NR_ppoll;
#endif

// Which calls fail, and how: the calls numbered `call` (a __NR_ number of
// this architecture) whose argument `argument` (0 to 5) has, in its low 32
// bits, the bits of `mask` equal to `value`. The mask 0 matches every call.
struct SyscallRefusal {
  std::uint32_t call = 0;
  int errorNumber = EPERM;
  unsigned argument = 0;
  std::uint32_t mask = 0;
  std::uint32_t value = 0;
};

// The low 32 bits of an argument: its first word on the little-endian
// architectures that a filter is built for.
inline constexpr std::uint32_t argumentOffset(unsigned argument) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                    sizeof(std::uint64_t) * argument);
}

// Installs the filter; 0 or the error number of the failed prctl (EINVAL
// for an argument past the sixth). A call of another architecture's table
// passes untouched.
inline int refuseSyscall(const SyscallRefusal& refusal) {
  if (!kCanRefuseSyscalls) return ENOSYS;
  if (refusal.argument > 5) return EINVAL;
  const sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeAuditArch, 0, 6),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refusal.call, 0, 4),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentOffset(refusal.argument)),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, refusal.mask),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refusal.value, 0, 1),
      BPF_STMT(
          BPF_RET | BPF_K,
          SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(refusal.errorNumber) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]),
                          const_cast<sock_filter*>(program)};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) return errno;
  return 0;
}

}  // namespace vethdiag::test
