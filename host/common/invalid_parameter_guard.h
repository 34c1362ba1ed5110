// InvalidParameterGuard: while it lives, a C runtime function that is given
// an invalid argument on this thread returns an error instead of ending the
// process.
#ifndef TAVOLINIX_HOST_COMMON_INVALID_PARAMETER_GUARD_H_
#define TAVOLINIX_HOST_COMMON_INVALID_PARAMETER_GUARD_H_

#include <stdlib.h>

#include <cstdint>

#include "host/common/ucrt_declarations.h"

namespace tavolinix {

// NOTE: under the Universal CRT (Visual Studio's runtime) a descriptor
// function such as _dup2 or _fileno that meets a closed or missing
// descriptor calls the invalid-parameter handler, whose default is a
// fail-fast (0xC0000409: no dump, no log). The host's descriptor work checks
// its descriptors first and wraps the rest in this guard, whose thread-local
// handler only returns, so the call reports EBADF as documented. msvcrt.dll
// (our MinGW builds) has no thread-local handler and its descriptor functions
// return EBADF without one: there the guard is empty.
class InvalidParameterGuard {
 public:
#if defined(_UCRT) || defined(_MSC_VER)
  InvalidParameterGuard() : previous(_set_thread_local_invalid_parameter_handler(&Return)) {}
  ~InvalidParameterGuard() { (void)_set_thread_local_invalid_parameter_handler(previous); }
#else
  // User-provided, so that a guard is a variable in use on both runtimes.
  InvalidParameterGuard() {}
  ~InvalidParameterGuard() {}
#endif
  InvalidParameterGuard(const InvalidParameterGuard&) = delete;
  InvalidParameterGuard& operator=(const InvalidParameterGuard&) = delete;

#if defined(_UCRT) || defined(_MSC_VER)
 private:
  static void __cdecl Return(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, std::uintptr_t) {}

  _invalid_parameter_handler previous;
#endif
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_INVALID_PARAMETER_GUARD_H_
