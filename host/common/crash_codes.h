// The codes a Tavolinix process ends with or is dumped with, and their names:
// the exception codes of crashes that come without an exception of their own,
// the watchdog's codes for a hang, and the system's codes that the log names.
// scripts/minidump.py names the same codes for a dump reader.
#ifndef TAVOLINIX_HOST_COMMON_CRASH_CODES_H_
#define TAVOLINIX_HOST_COMMON_CRASH_CODES_H_

#include <windows.h>

namespace tavolinix {

// Customer bit set, "TVX" and a number: a dump reader shows them as the
// crash's code, on the crashing thread (or, for a hang, the window's thread).
inline constexpr DWORD kCrashCodeAbort = 0xE0545801;
inline constexpr DWORD kCrashCodeTerminate = 0xE0545802;
inline constexpr DWORD kCrashCodePureCall = 0xE0545803;
inline constexpr DWORD kCrashCodeInvalidParameter = 0xE0545804;
// The exception record of a hang dump, written by the watchdog.
inline constexpr DWORD kHangDumpCode = 0xE0545805;
// The exit code the watchdog ends a hung instance with.
inline constexpr DWORD kHangExitCode = 0xE0545806;

struct NamedCode {
  DWORD code;
  const char* name;
};

inline constexpr NamedCode kNamedCodes[] = {
    {0xC0000005, "access violation"},
    {0xC00000FD, "stack overflow"},
    {0xC0000374, "heap corruption"},
    {0xC0000409, "fail-fast (STATUS_STACK_BUFFER_OVERRUN)"},
    {0xC0000417, "invalid parameter to the C runtime"},
    {0xC000001D, "illegal instruction"},
    {0xC0000094, "integer division by zero"},
    {0xE06D7363, "uncaught C++ exception (Visual C++)"},
    {0x20474343, "uncaught C++ exception (GCC)"},
    {kCrashCodeAbort, "abort()"},
    {kCrashCodeTerminate, "std::terminate"},
    {kCrashCodePureCall, "pure virtual function call"},
    {kCrashCodeInvalidParameter, "invalid parameter to a C runtime function"},
    {kHangDumpCode, "not responding (hang dump)"},
    {kHangExitCode, "ended by the watchdog after not responding"},
};

// Returns the name of `code`, or null when it has none here.
inline const char* NameOfCode(DWORD code) {
  for (const NamedCode& named : kNamedCodes) {
    if (named.code == code) return named.name;
  }
  return nullptr;
}

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_CRASH_CODES_H_
