// Crash dumps: an unhandled exception in the host's process writes a
// minidump to %LOCALAPPDATA%\Tavolinix\crashes\ before the crash goes on as
// it would have (Windows Error Reporting, restart registration and the exit
// code unchanged).
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_CRASH_DUMPS_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_CRASH_DUMPS_H_

#include "host/diagnostics/log_file.h"

namespace tavolinix {

// The newest dumps kept: a few crashes are enough to tell a pattern, and
// each dump is small (threads and stacks only).
inline constexpr int kCrashDumpsKept = 5;

// Prunes the crash folder to the newest kCrashDumpsKept - 1 dumps (this run's
// would be the one more), then installs the handler. `log` (which must live
// as long as the process; it may be closed) receives the dump's path;
// without a log, the path goes to standard error. Call it once, early, on a
// sound heap: everything the handler needs is prepared here.
void InstallCrashDumps(const LogFile& log);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_CRASH_DUMPS_H_
