// Minidumps of another process, written by the watchdog: its crashes, handed
// over through the crash channel, and its hangs.
#ifndef TAVOLINIX_WATCHDOG_OUT_OF_PROCESS_DUMP_H_
#define TAVOLINIX_WATCHDOG_OUT_OF_PROCESS_DUMP_H_

#include <windows.h>

#include <cstdint>
#include <string>

namespace tavolinix {

// Dumps the crash whose EXCEPTION_POINTERS lie at `exceptionPointers` in the
// process (on thread `threadId`) into the crash folder. Returns the dump's
// path, empty when none could be written.
std::wstring WriteCrashDump(HANDLE process, DWORD processId, DWORD threadId, std::uint64_t exceptionPointers);

// Dumps a hung process with an exception record of kHangDumpCode on
// `windowThreadId`, carrying that thread's context, so that a dump reader
// opens on the window's stack. Returns the path, empty on failure.
std::wstring WriteHangDump(HANDLE process, DWORD processId, DWORD windowThreadId);

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_OUT_OF_PROCESS_DUMP_H_
