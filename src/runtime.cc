// SPDX-License-Identifier: Apache-2.0
// The pieces of the C++ runtime that the program calls, its own. The
// program is built without exceptions and run-time type information and
// linked against the C library and the compiler's support library only,
// so no part of libstdc++ is loaded at run time; a use of any other
// compiled part of it fails to link.
//
// What the library would throw ends the run here: status 1, nothing on
// standard error, no core. The report's text is written as it is formed,
// never held in a buffer, so what was written stays written.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void endRun() { ::_exit(1); }

void* allocate(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) endRun();
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

// What the library's checks of sizes, indexes and empty callables call,
// under the library's own reserved names and signatures.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl5*-cpp)
namespace std {
void __throw_bad_alloc() { endRun(); }
void __throw_length_error(const char*) { endRun(); }
void __throw_logic_error(const char*) { endRun(); }
void __throw_out_of_range_fmt(const char*, ...) { endRun(); }
void __throw_bad_function_call() { endRun(); }
}  // namespace std
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl5*-cpp)
