#include "host/diagnostics/crash_dumps.h"

#include <windows.h>
#include <dbghelp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/common/unique_handle.h"
#include "host/diagnostics/diagnostics_folders.h"

namespace tavolinix {

namespace {

// How long the crashing thread waits for its dump; a writer that takes longer
// is stuck, and the crash must go on regardless.
constexpr DWORD kDumpWriteTimeoutMs = 30000;
// Room for the crash folder's path and a dump's name.
constexpr std::size_t kPathCapacity = 1024;

using MiniDumpWriteDumpFunction = decltype(&MiniDumpWriteDump);

// NOTE: the handler runs in a process whose heap may be broken and on a
// thread whose stack may be exhausted. So nothing it uses is made then: the
// folder's path, dbghelp.dll and its function, the events and a thread of
// its own with a fresh stack are all prepared at installation. The crashing
// thread only hands its exception over and waits; the writer thread formats
// into fixed buffers, opens the file and calls MiniDumpWriteDump, and no
// code here touches the heap after installation.
struct CrashState {
  wchar_t folder[kPathCapacity];
  MiniDumpWriteDumpFunction writeDump;
  const LogFile* log;
  HANDLE requested;
  HANDLE written;
  EXCEPTION_POINTERS* exception;
  DWORD threadId;
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter;
};
CrashState state;

// Writes "<folder>\tavolinix-YYYYMMDD-HHMMSS-<pid>.dmp" into `path`.
void DumpPath(wchar_t (&path)[kPathCapacity]) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  // wsprintfW formats into the caller's buffer without touching the heap;
  // installation made sure that the folder leaves room for the name.
  (void)wsprintfW(path, L"%s\\tavolinix-%04u%02u%02u-%02u%02u%02u-%lu.dmp", state.folder, now.wYear,
                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                  static_cast<unsigned long>(GetCurrentProcessId()));
}

// Records "crash: exception 0x…; minidump <path>" in the log, or on standard
// error without one. Heap-free.
void RecordDump(DWORD exceptionCode, const wchar_t* path, bool written) {
  char utf8Path[kPathCapacity * 3];
  const int converted = WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8Path, sizeof utf8Path, nullptr, nullptr);
  if (converted == 0) utf8Path[0] = '\0';
  char text[sizeof utf8Path + 96];
  // wsprintfA formats into the caller's buffer without touching the heap.
  (void)wsprintfA(text, "crash: exception 0x%08lX; %s %s", static_cast<unsigned long>(exceptionCode),
                  written ? "minidump written to" : "no minidump could be written to", utf8Path);
  if (state.log->IsOpen()) {
    (void)state.log->Record(text);
    return;
  }
  // Without standard error both writes fail, and the path is lost.
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD ignored = 0;
  (void)WriteFile(error, text, static_cast<DWORD>(lstrlenA(text)), &ignored, nullptr);
  (void)WriteFile(error, "\n", 1, &ignored, nullptr);
}

void WriteDump() {
  wchar_t path[kPathCapacity];
  DumpPath(path);
  bool written = false;
  UniqueKernelHandle file(
      NullIfInvalid(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (file) {
    MINIDUMP_EXCEPTION_INFORMATION exception{state.threadId, state.exception, FALSE};
    // Threads and their stacks, no full memory: small enough to mail.
    written = state.writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), MiniDumpNormal,
                              &exception, nullptr, nullptr) != FALSE;
    file.Reset();
    if (!written) (void)DeleteFileW(path);  // a half-written dump only misleads
  }
  RecordDump(state.exception->ExceptionRecord->ExceptionCode, path, written);
}

DWORD WINAPI DumpWriterThread(void*) {
  if (WaitForSingleObject(state.requested, INFINITE) == WAIT_OBJECT_0) {
    WriteDump();
    (void)SetEvent(state.written);
  }
  return 0;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  // One dump per process: a second thread crashing meanwhile only waits.
  static LONG claimed = 0;
  if (InterlockedExchange(&claimed, 1) == 0) {
    state.exception = exception;
    state.threadId = GetCurrentThreadId();
    (void)SetEvent(state.requested);
    (void)WaitForSingleObject(state.written, kDumpWriteTimeoutMs);
  }
  // The crash goes on as before: to the filter that was there, or to the
  // system (Windows Error Reporting), which ends the process with the
  // exception's code.
  return state.previousFilter != nullptr ? state.previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// Deletes all but the newest `keep` dumps of the folder. The names start with
// the time, so their order is the dumps' age.
void PruneDumps(const std::wstring& folder, int keep) {
  WIN32_FIND_DATAW found;
  const UniqueFindHandle search(NullIfInvalid(FindFirstFileW((folder + L"\\tavolinix-*.dmp").c_str(), &found)));
  if (!search) return;
  std::vector<std::wstring> names;
  do {
    names.emplace_back(found.cFileName);
  } while (FindNextFileW(search.Get(), &found));
  std::sort(names.begin(), names.end());
  const std::size_t excess = names.size() > static_cast<std::size_t>(keep) ? names.size() - keep : 0;
  for (std::size_t i = 0; i < excess; ++i) {
    (void)DeleteFileW((folder + L"\\" + names[i]).c_str());  // one that stays is no harm
  }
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

}  // namespace

void InstallCrashDumps(const LogFile& log) {
  const std::wstring folder = DiagnosticsFolder(L"crashes");
  if (folder.empty() || folder.size() + 64 >= kPathCapacity) return;
  PruneDumps(folder, kCrashDumpsKept - 1);

  // dbghelp.dll stays loaded for the process: loading a library inside the
  // handler could deadlock on the loader lock the crash may hold.
  const HMODULE dbghelp = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto writeDump = dbghelp != nullptr
                             ? reinterpret_cast<MiniDumpWriteDumpFunction>(
                                   reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")))
                             : nullptr;
  if (writeDump == nullptr) return;
  DeferSymbolLoading(dbghelp);

  (void)wcscpy_s(state.folder, kPathCapacity, folder.c_str());
  state.writeDump = writeDump;
  state.log = &log;
  state.requested = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  state.written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The thread waits, idle, for the whole run: it and its events belong to
  // the process until it ends.
  const HANDLE writer = state.requested != nullptr && state.written != nullptr
                            ? CreateThread(nullptr, 0, &DumpWriterThread, nullptr, 0, nullptr)
                            : nullptr;
  if (writer == nullptr) return;
  (void)CloseHandle(writer);
  state.previousFilter = SetUnhandledExceptionFilter(&OnUnhandledException);
}

}  // namespace tavolinix
