// Universal CRT functions that ucrtbase.dll exports and Visual Studio's
// headers declare, but MinGW-w64's headers (version 10) do not: declared here
// so that the UCRT branch of our code also compiles with MinGW-w64 and
// `_UCRT` (tests/build_checks/ucrt_branch.py).
#ifndef TAVOLINIX_HOST_COMMON_UCRT_DECLARATIONS_H_
#define TAVOLINIX_HOST_COMMON_UCRT_DECLARATIONS_H_

#include <stdlib.h>

#include <cstdint>

#if defined(_UCRT) && !defined(_MSC_VER)
extern "C" {
_invalid_parameter_handler __cdecl _set_thread_local_invalid_parameter_handler(
    _invalid_parameter_handler handler);
__declspec(noreturn) void __cdecl _invoke_watson(const wchar_t* expression, const wchar_t* function,
                                                 const wchar_t* file, unsigned int line,
                                                 std::uintptr_t reserved);
}
#endif

#endif  // TAVOLINIX_HOST_COMMON_UCRT_DECLARATIONS_H_
