// The writer of crash dumps: a thread prepared at start that writes one
// minidump for the process's first crash, whichever handler saw it.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_CRASH_DUMP_WRITER_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_CRASH_DUMP_WRITER_H_

#include <windows.h>

#include <string>

#include "host/diagnostics/log_file.h"

namespace tavolinix {

// Prepares everything a dump needs (dbghelp.dll, events, the writer thread)
// for dumps into `folder`, recorded in `log`. Returns false when a dump could
// not be written; nothing is dumped then.
bool PrepareCrashDumpWriter(const std::wstring& folder, const LogFile& log);

// Points the crash line at `logFile`, the log's handle after a rotation:
// the writer takes a copy of its own and lets go of the file it had. Call it
// after every rotation, from the thread that rotates; nothing when the
// writer has no log.
void FollowLogForCrashes(HANDLE logFile);

// Dumps the crash `exception` of the calling thread, described as `cause`
// in the log line, and returns when the dump is written (or the writer took
// too long). Only the process's first crash is dumped: a later one, on any
// thread, waits for that dump and returns.
void DumpCrash(EXCEPTION_POINTERS* exception, const char* cause);

// Dumps a crash that comes without an exception (abort, terminate, a runtime
// handler): with an exception record of code `code` and the calling thread's
// context, so that a dump reader opens on this thread.
void DumpCrashHere(DWORD code, const char* cause);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_CRASH_DUMP_WRITER_H_
