#include "watchdog/out_of_process_dump.h"

#include <dbghelp.h>

#include <cwchar>

#include "host/common/crash_codes.h"
#include "host/common/unique_handle.h"
#include "watchdog/watchdog_log.h"

namespace tavolinix {

namespace {

using MiniDumpWriteDumpFunction = decltype(&MiniDumpWriteDump);

// Returns dbghelp's writer, loaded once from the system folder only: a
// dbghelp.dll planted beside the watchdog is never loaded.
MiniDumpWriteDumpFunction DumpFunction() {
  static const MiniDumpWriteDumpFunction function = [] {
    const HMODULE dbghelp = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dbghelp == nullptr) return MiniDumpWriteDumpFunction{};
    // NOTE: Wine's writer reads every module's debug information unless
    // told to defer; Windows' reads none. See the instance's writer.
    const auto getOptions = reinterpret_cast<decltype(&SymGetOptions)>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymGetOptions")));
    const auto setOptions = reinterpret_cast<decltype(&SymSetOptions)>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymSetOptions")));
    if (getOptions != nullptr && setOptions != nullptr) (void)setOptions(getOptions() | SYMOPT_DEFERRED_LOADS);
    return reinterpret_cast<MiniDumpWriteDumpFunction>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  }();
  return function;
}

// Writes the dump under a temporary name and renames it once whole, as the
// instance's own writer does: "tavolinix-YYYYMMDD-HHMMSS-PID.dmp".
std::wstring WriteDump(HANDLE process, DWORD processId, MINIDUMP_EXCEPTION_INFORMATION& exception) {
  const MiniDumpWriteDumpFunction writeDump = DumpFunction();
  const std::wstring folder = CrashFolderPath();
  if (writeDump == nullptr || folder.empty()) return std::wstring();
  SYSTEMTIME now;
  GetSystemTime(&now);
  wchar_t name[96];
  (void)std::swprintf(name, sizeof name / sizeof name[0], L"\\tavolinix-%04u%02u%02u-%02u%02u%02u-%lu.dmp",
                      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                      static_cast<unsigned long>(processId));
  const std::wstring path = folder + name;
  const std::wstring partial = path + L".partial";
  UniqueKernelHandle file(
      NullIfInvalid(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr)));
  if (!file) return std::wstring();
  // Threads and their stacks, no full memory: small enough to mail.
  bool written = writeDump(process, processId, file.Get(), MiniDumpNormal, &exception, nullptr, nullptr) != FALSE;
  file.Reset();
  written = written && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!written) {
    (void)DeleteFileW(partial.c_str());  // a half-written dump only misleads
    return std::wstring();
  }
  return path;
}

}  // namespace

std::wstring WriteCrashDump(HANDLE process, DWORD processId, DWORD threadId, std::uint64_t exceptionPointers) {
  // ClientPointers: the pointers are the crashed process's, read from there.
  MINIDUMP_EXCEPTION_INFORMATION exception{threadId,
                                           reinterpret_cast<EXCEPTION_POINTERS*>(
                                               static_cast<std::uintptr_t>(exceptionPointers)),
                                           TRUE};
  return WriteDump(process, processId, exception);
}

std::wstring WriteHangDump(HANDLE process, DWORD processId, DWORD windowThreadId) {
  CONTEXT context{};
  context.ContextFlags = CONTEXT_FULL;
  const UniqueKernelHandle thread(
      OpenThread(THREAD_GET_CONTEXT | THREAD_SUSPEND_RESUME | THREAD_QUERY_INFORMATION, FALSE, windowThreadId));
  bool haveContext = false;
  // A running thread's context is only consistent while it is suspended.
  if (thread && SuspendThread(thread.Get()) != static_cast<DWORD>(-1)) {
    haveContext = GetThreadContext(thread.Get(), &context) != FALSE;
    (void)ResumeThread(thread.Get());  // the dump suspends every thread itself
  }
  EXCEPTION_RECORD record{};
  record.ExceptionCode = kHangDumpCode;
#if defined(_M_X64) || defined(__x86_64__)
  if (haveContext) record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
#endif
  EXCEPTION_POINTERS pointers{&record, &context};
  // The record and context are the watchdog's own: not client pointers.
  MINIDUMP_EXCEPTION_INFORMATION exception{windowThreadId, &pointers, FALSE};
  return WriteDump(process, processId, exception);
}

}  // namespace tavolinix
