#include "host/diagnostics/crash_dump_writer.h"

#include <dbghelp.h>

#include <atomic>

#include "host/common/log_line.h"
#include "host/common/unique_handle.h"
#include "host/diagnostics/crash_channel.h"
#include "host/diagnostics/crash_dumps.h"

namespace tavolinix {

namespace {

// How long a crashing thread waits for its dump; a writer that takes longer
// is stuck, and the crash must go on regardless. On Windows a dump of threads
// and stacks takes well under a second; Wine's MiniDumpWriteDump, which also
// reads the modules' symbols (less with deferred loading, below), was seen
// taking 55 s on a busy two-core machine.
// The wait costs nothing while the dump progresses, and the readiness mark
// is gone meanwhile, so launches do not hand links to the dying instance.
constexpr DWORD kDumpWriteTimeoutMs = 120000;
// Room for the crash folder's path and a dump's name.
constexpr std::size_t kPathCapacity = 1024;

using MiniDumpWriteDumpFunction = decltype(&MiniDumpWriteDump);

// NOTE: a crash happens in a process whose heap may be broken and on a thread
// whose stack may be exhausted. So the crashing thread makes nothing: the
// folder's path, dbghelp.dll and its function, the events and a thread with a
// fresh stack are prepared at start, and the crashing thread only hands its
// exception over and waits, with a bound. The writer thread formats names and
// the log line into fixed buffers, but CreateFileW, MiniDumpWriteDump and
// MoveFileExW do allocate from the process heap: with a heap the crash broke,
// the dump may fail or hang, and then the bounded wait lets the crash go on
// without it (a half-written file keeps its temporary name, which the next
// start deletes).
struct CrashState {
  wchar_t folder[kPathCapacity];
  MiniDumpWriteDumpFunction writeDump;
  // A copy of the log's handle of its own, for the crash line: a rotation
  // closes the log's own handle, and a crash on another thread meanwhile
  // would write through a closed (or reused) handle value. Each rotation
  // puts a copy of the new file's handle here (FollowLogForCrashes), so that
  // the line reaches the current tavolinix.log and no kept file stays open.
  // Null: no log, the line goes to standard error.
  std::atomic<HANDLE> log;
  void (*beforeDump)();
  HANDLE requested;
  HANDLE written;
  DWORD writerThreadId;
  // The first crash's, set by the crashing thread before it signals `requested`.
  EXCEPTION_POINTERS* exception;
  DWORD threadId;
  const char* cause;
  // Set by the first crashing thread: every later one waits instead.
  LONG claimed;
};
CrashState state;

// Writes "<folder>\tavolinix-YYYYMMDD-HHMMSS-<pid>.dmp<suffix>" into `path`.
void DumpPath(wchar_t (&path)[kPathCapacity], const SYSTEMTIME& time, const wchar_t* suffix) {
  // wsprintfW formats into the caller's buffer; installation made sure that
  // the folder leaves room for the name.
  (void)wsprintfW(path, L"%s\\tavolinix-%04u%02u%02u-%02u%02u%02u-%lu.dmp%s", state.folder, time.wYear,
                  time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                  static_cast<unsigned long>(GetCurrentProcessId()), suffix);
}

// Writes one log record through the crash path's copy of the log's handle.
void RecordThroughLogCopy(HANDLE log, const char* text) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  const LogTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  char line[kPathCapacity * 3 + 256];
  const std::size_t length = FormatLogLine(line, sizeof line, time, GetCurrentProcessId(), text);
  DWORD ignored = 0;
  (void)WriteFile(log, line, static_cast<DWORD>(length), &ignored, nullptr);  // nothing to tell it to
}

// Records "crash: CAUSE (0x…); minidump written to PATH (in-process)" in the
// log, or on standard error without one.
void RecordDump(DWORD exceptionCode, const wchar_t* path, bool written) {
  char utf8Path[kPathCapacity * 3];
  const int converted = WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8Path, sizeof utf8Path, nullptr, nullptr);
  if (converted == 0) utf8Path[0] = '\0';
  char text[sizeof utf8Path + 160];
  (void)wsprintfA(text, "crash: %s (0x%08lX); %s %s (in-process)", state.cause,
                  static_cast<unsigned long>(exceptionCode),
                  written ? "minidump written to" : "no minidump could be written to", utf8Path);
  const HANDLE log = state.log.load();
  if (log != nullptr) {
    RecordThroughLogCopy(log, text);
    return;
  }
  // Without standard error both writes fail, and the path is lost.
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD ignored = 0;
  (void)WriteFile(error, text, static_cast<DWORD>(lstrlenA(text)), &ignored, nullptr);
  (void)WriteFile(error, "\n", 1, &ignored, nullptr);
}

// Writes the dump under a temporary name and gives it its final one only
// once it is complete: a dump under the final name is always whole.
void WriteDump() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  wchar_t path[kPathCapacity];
  wchar_t partialPath[kPathCapacity];
  DumpPath(path, now, L"");
  DumpPath(partialPath, now, L".partial");
  bool written = false;
  UniqueKernelHandle file(NullIfInvalid(
      CreateFileW(partialPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (file) {
    MINIDUMP_EXCEPTION_INFORMATION exception{state.threadId, state.exception, FALSE};
    // Threads and their stacks, no full memory: small enough to mail.
    written = state.writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), MiniDumpNormal,
                              &exception, nullptr, nullptr) != FALSE;
    file.Reset();
    written = written && MoveFileExW(partialPath, path, MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!written) (void)DeleteFileW(partialPath);  // a half-written dump only misleads
  }
  RecordDump(state.exception->ExceptionRecord->ExceptionCode, path, written);
}

// NOTE: Wine's MiniDumpWriteDump starts dbghelp's symbol handler for the
// process, which unless told to defer reads the debug information of every
// loaded module before the dump is written: tens of seconds on a busy
// machine, past kDumpWriteTimeoutMs. Windows' writer reads no symbols; there
// the option defers what would never be loaded. A dbghelp without the
// functions only loses the speed-up.
void DeferSymbolLoading(HMODULE dbghelp) {
  const auto getOptions = reinterpret_cast<decltype(&SymGetOptions)>(
      reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymGetOptions")));
  const auto setOptions = reinterpret_cast<decltype(&SymSetOptions)>(
      reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymSetOptions")));
  if (getOptions == nullptr || setOptions == nullptr) return;
  (void)setOptions(getOptions() | SYMOPT_DEFERRED_LOADS);  // returns the options now in force
}

DWORD WINAPI DumpWriterThread(void*) {
  if (WaitForSingleObject(state.requested, INFINITE) == WAIT_OBJECT_0) {
    WriteDump();
    (void)SetEvent(state.written);
  }
  return 0;
}

}  // namespace

bool PrepareCrashDumpWriter(const std::wstring& folder, const LogFile& log) {
  if (folder.empty() || folder.size() + 64 >= kPathCapacity) return false;
  // dbghelp.dll stays loaded for the process: loading a library inside a
  // crash could deadlock on the loader lock the crash may hold.
  const HMODULE dbghelp = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto writeDump = dbghelp != nullptr
                             ? reinterpret_cast<MiniDumpWriteDumpFunction>(
                                   reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")))
                             : nullptr;
  if (writeDump == nullptr) return false;
  DeferSymbolLoading(dbghelp);

  (void)wcscpy_s(state.folder, kPathCapacity, folder.c_str());
  state.writeDump = writeDump;
  HANDLE logCopy = nullptr;
  if (log.IsOpen() && !DuplicateHandle(GetCurrentProcess(), log.Handle(), GetCurrentProcess(), &logCopy, 0, FALSE,
                                       DUPLICATE_SAME_ACCESS)) {
    logCopy = nullptr;  // the crash's line goes to standard error instead
  }
  state.log.store(logCopy);
  state.requested = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  state.written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The thread waits, idle, for the whole run: it and its events belong to
  // the process until it ends.
  const HANDLE writer = state.requested != nullptr && state.written != nullptr
                            ? CreateThread(nullptr, 0, &DumpWriterThread, nullptr, 0, &state.writerThreadId)
                            : nullptr;
  if (writer == nullptr) return false;
  (void)CloseHandle(writer);
  return true;
}

void SetCrashPreparation(void (*prepare)()) { state.beforeDump = prepare; }

void FollowLogForCrashes(HANDLE logFile) {
  if (state.log.load() == nullptr) return;
  HANDLE copy = nullptr;
  // Without a copy the crash line goes on into the rotated file: late, but
  // not lost.
  if (!DuplicateHandle(GetCurrentProcess(), logFile, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return;
  }
  const HANDLE old = state.log.exchange(copy);
  // The writer reads the copy only once a crash has claimed the dump: then
  // it may be writing through the old one right now, and the old one stays
  // open (the process is ending). Otherwise every later crash finds the new
  // copy, and the old one can go.
  if (InterlockedCompareExchange(&state.claimed, 0, 0) == 0) (void)CloseHandle(old);
}

void DumpCrash(EXCEPTION_POINTERS* exception, const char* cause) {
  // Not prepared, or the writer itself crashed: nothing to wait for.
  if (state.writeDump == nullptr || GetCurrentThreadId() == state.writerThreadId) return;
  if (InterlockedExchange(&state.claimed, 1) != 0) {
    // Another thread's crash is being dumped (or this thread's, reaching a
    // second handler: terminate, then abort): wait until its dump is written,
    // so that this crash does not end the process under the writer.
    (void)WaitForSingleObject(state.written, kDumpWriteTimeoutMs);
    return;
  }
  if (state.beforeDump != nullptr) state.beforeDump();
  // A watching watchdog writes the dump from outside, where this process's
  // heap and stack do not matter; it names the dump in the log itself.
  if (HandCrashToWatchdog(exception)) return;
  state.exception = exception;
  state.threadId = GetCurrentThreadId();
  state.cause = cause;
  (void)SetEvent(state.requested);
  (void)WaitForSingleObject(state.written, kDumpWriteTimeoutMs);
}

void DumpCrashHere(DWORD code, const char* cause) {
  CONTEXT context{};
  RtlCaptureContext(&context);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = code;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
#if defined(_M_X64) || defined(__x86_64__)
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
#endif
  EXCEPTION_POINTERS pointers{&record, &context};
  DumpCrash(&pointers, cause);
}

}  // namespace tavolinix
