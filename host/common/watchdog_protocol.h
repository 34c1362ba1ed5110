// The crash channel between an instance and its watchdog, both ends in one
// place.
//
// At start an instance that may be watched creates, for its own process id:
//   - a small block of shared memory (CrashChannelBlock);
//   - an auto-reset "crash recorded" event: its crash paths set it after
//     writing where the crash is into the block;
//   - a manual-reset "dump done" event: the watchdog sets it once it has
//     dumped the crash (or declined to).
// The watchdog opens them when it takes the instance on, and writes its own
// process id into the block; from then on the instance's crash paths hand
// their crashes to it. The instance sets `orderlyEnd` before its window goes
// (WM_DESTROY) or its session ends (WM_ENDSESSION with TRUE): an end after
// that is not restarted.
//
// The names carry the instance's process id: a restarted instance never
// meets the leftovers of the one before. Unqualified names live in the
// session's namespace.
#ifndef TAVOLINIX_HOST_COMMON_WATCHDOG_PROTOCOL_H_
#define TAVOLINIX_HOST_COMMON_WATCHDOG_PROTOCOL_H_

#include <windows.h>

#include <string>

#include "host/common/wine_detection.h"

namespace tavolinix {

struct CrashChannelBlock {
  // Nonzero once the instance ends in an orderly way.
  volatile LONG orderlyEnd;
  // The watching watchdog's process id; 0 while none watches.
  volatile LONG watchdogProcessId;
  // Written by the crashing thread before it sets "crash recorded".
  volatile LONG crashThreadId;
  volatile LONG crashCode;
  // The crash's EXCEPTION_POINTERS, an address in the instance's memory.
  volatile LONG64 exceptionPointers;
  // Set by the watchdog before "dump done": one of the values below.
  volatile LONG dumpOutcome;
};

// dumpOutcome: the watchdog wrote the dump and ends the process now.
inline constexpr LONG kDumpWrittenByWatchdog = 1;
// dumpOutcome: the watchdog wrote none (a debugger is attached, or the
// writing failed); the instance goes on with its own writer.
inline constexpr LONG kDumpLeftToInstance = 2;

// How long a crashing thread waits for the watchdog. On Windows the dump of
// threads and stacks takes well under a second: a till is not held frozen
// longer than this. Wine's MiniDumpWriteDump of another process was seen
// taking many seconds on a busy two-core machine (it reads the modules'
// debug information), so there the bound is longer.
inline constexpr DWORD kCrashHandoverBoundMs = 15000;
inline constexpr DWORD kCrashHandoverBoundUnderWineMs = 120000;

// Returns the bound for this system.
inline DWORD CrashHandoverBoundMs() {
  return RunsUnderWine() ? kCrashHandoverBoundUnderWineMs : kCrashHandoverBoundMs;
}

namespace watchdog_protocol_detail {
inline std::wstring NameFor(const wchar_t* prefix, DWORD processId) {
  return std::wstring(prefix) + std::to_wstring(processId);
}
}  // namespace watchdog_protocol_detail

inline std::wstring CrashChannelBlockName(DWORD instanceProcessId) {
  return watchdog_protocol_detail::NameFor(L"Tavolinix_CrashChannel_{3F6B2D9E-5A41-4C87-B0E3-8D12F7A6C54B}_",
                                           instanceProcessId);
}
inline std::wstring CrashRecordedEventName(DWORD instanceProcessId) {
  return watchdog_protocol_detail::NameFor(L"Tavolinix_CrashRecorded_{3F6B2D9E-5A41-4C87-B0E3-8D12F7A6C54B}_",
                                           instanceProcessId);
}
inline std::wstring DumpDoneEventName(DWORD instanceProcessId) {
  return watchdog_protocol_detail::NameFor(L"Tavolinix_DumpDone_{3F6B2D9E-5A41-4C87-B0E3-8D12F7A6C54B}_",
                                           instanceProcessId);
}

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_WATCHDOG_PROTOCOL_H_
