// Crash dumps: every crash the host's handlers can see writes one minidump to
// %LOCALAPPDATA%\Tavolinix\crashes\ and one log line naming it. With a
// watchdog watching the instance, the watchdog writes the dump from outside
// and ends the process (host/diagnostics/crash_channel.h); without one the
// dump is written in-process, and the crash then goes on as it would have
// (Windows Error Reporting, the exit code).
//
// The handlers: the unhandled-exception filter (access violations and other
// exceptions; on Windows also an uncaught C++ throw, as 0x20474343, before
// std::terminate), a vectored handler for heap corruption only, a terminate
// handler (the executable's own C++ runtime), SIGABRT (abort() in any module
// sharing the C runtime, and through it pure virtual calls and other
// modules' terminate), and the C runtime's invalid parameter and pure-call
// handlers where the runtime has them. Runtime error boxes are turned off:
// on a till nobody clicks them away. Fail-fast crashes run no handler: the
// watchdog names their exit code, Windows Error Reporting's local dumps hold
// their dump.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_CRASH_DUMPS_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_CRASH_DUMPS_H_

#include <windows.h>

#include "host/common/crash_codes.h"
#include "host/diagnostics/log_file.h"

namespace tavolinix {

// The newest dumps kept: a few crashes are enough to tell a pattern, and
// each dump is small (threads and stacks only).
inline constexpr int kCrashDumpsKept = 5;


// Prunes the crash folder to the newest kCrashDumpsKept - 1 dumps (this run's
// would be the one more) and deletes leftovers of unfinished dumps, then
// installs the handlers. `log` (which must live as long as the process; it
// may be closed) receives the dump's path; without a log, the path goes to
// standard error. Call it once, early, on a sound heap: everything the
// handlers need is prepared here.
void InstallCrashDumps(const LogFile& log);

// Sets what a crash does first, before its dump: `prepare` must be safe on
// any thread of a crashing process (no heap, no locks of its own).
void SetCrashPreparation(void (*prepare)());

// Returns true when another module has replaced the process's
// unhandled-exception filter since InstallCrashDumps: its crashes then go to
// that filter, which may not chain to ours. Leaves the filter as it found it.
bool CrashFilterReplaced();

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_CRASH_DUMPS_H_
