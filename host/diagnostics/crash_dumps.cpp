#include "host/diagnostics/crash_dumps.h"

#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "host/common/diagnostics_folders.h"
#include "host/common/ucrt_declarations.h"
#include "host/common/unique_handle.h"
#include "host/diagnostics/crash_dump_writer.h"

namespace tavolinix {

namespace {

// What was there before the host's handlers: each crash goes on to it.
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
std::terminate_handler previousTerminate = nullptr;
// Whether the handlers are in place (not without a crash folder).
bool installed = false;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  DumpCrash(exception, "unhandled exception");
  // The crash goes on as before: to the filter that was there, or to the
  // system (Windows Error Reporting), which ends the process with the
  // exception's code.
  return previousFilter != nullptr ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// NOTE: heap corruption that the system's heap detects is raised as
// STATUS_HEAP_CORRUPTION, which on Windows goes to Windows Error Reporting
// without passing the unhandled-exception filter; only a vectored handler
// sees it. Every other exception goes on untouched: a first-chance exception
// may still be handled by its code.
LONG WINAPI OnHeapCorruption(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode == static_cast<DWORD>(STATUS_HEAP_CORRUPTION)) {
    DumpCrash(exception, "heap corruption");
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// An uncaught C++ exception, or one thrown through a noexcept function (the
// window procedure), in a module that uses the executable's own C++ runtime.
[[noreturn]] void OnTerminate() {
  DumpCrashHere(kCrashCodeTerminate, "std::terminate (an uncaught C++ exception)");
  // The runtime's own handler says what was thrown and aborts, as without us.
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

// abort() in any module that shares the C runtime: the runtime's message is
// already on standard error; when this returns the runtime ends the process
// with exit code 3. NOTE: the runtime resets the handler to the default
// before calling it, so a second abort ends the process plainly.
void OnAbortSignal(int) { DumpCrashHere(kCrashCodeAbort, "abort() (SIGABRT)"); }

#if defined(_UCRT) || defined(_MSC_VER)
// Under the Universal CRT a pure virtual call and an invalid parameter end in
// a fail-fast of the runtime's own, without abort: these handlers dump first.
void __cdecl OnPureCall() {
  DumpCrashHere(kCrashCodePureCall, "pure virtual function call");
  std::abort();  // as the default handler does; the dump is written already
}

void __cdecl OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) {
  DumpCrashHere(kCrashCodeInvalidParameter, "invalid parameter to a C runtime function");
  // Ends the process as the default handler would (0xC0000409).
  _invoke_watson(nullptr, nullptr, nullptr, 0, 0);
}

void InstallRuntimeHandlers() {
  (void)_set_purecall_handler(&OnPureCall);
  (void)_set_invalid_parameter_handler(&OnInvalidParameter);
  // Without this a release abort() ends in a fail-fast report and skips
  // SIGABRT's exit; its message still goes to standard error (below).
  (void)_set_abort_behavior(0, _CALL_REPORTFAULT);
}
#else
using InvalidParameterHandler = void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int,
                                               uintptr_t);
using SetInvalidParameterHandlerFunction = InvalidParameterHandler(__cdecl*)(InvalidParameterHandler);

// The status Windows' msvcrt.dll ends a process with after an invalid
// parameter.
constexpr UINT kInvalidRuntimeParameterStatus = 0xC0000417;

void __cdecl OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) {
  DumpCrashHere(kCrashCodeInvalidParameter, "invalid parameter to a C runtime function");
  (void)TerminateProcess(GetCurrentProcess(), kInvalidRuntimeParameterStatus);
}

// msvcrt.dll: pure virtual calls go through the C++ runtime's terminate and
// abort, covered above. Only some versions of msvcrt.dll export an
// invalid-parameter handler (Wine's does not), so it is looked up at run time.
void InstallRuntimeHandlers() {
  const HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
  const auto setHandler = runtime != nullptr
                              ? reinterpret_cast<SetInvalidParameterHandlerFunction>(reinterpret_cast<void*>(
                                    GetProcAddress(runtime, "_set_invalid_parameter_handler")))
                              : nullptr;
  if (setHandler != nullptr) (void)setHandler(&OnInvalidParameter);
}
#endif

// Deletes all but the newest `keep` dumps of the folder, and every leftover
// of a dump that was never finished. The names start with the time, so
// their order is the dumps' age.
void PruneDumps(const std::wstring& folder, int keep) {
  const auto namesOf = [&folder](const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const UniqueFindHandle search(NullIfInvalid(FindFirstFileW((folder + L"\\" + pattern).c_str(), &found)));
    if (!search) return names;
    do {
      names.emplace_back(found.cFileName);
    } while (FindNextFileW(search.Get(), &found));
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::wstring> doomed = namesOf(L"tavolinix-*.dmp.partial");
  const std::vector<std::wstring> dumps = namesOf(L"tavolinix-*.dmp");
  const std::size_t excess = dumps.size() > static_cast<std::size_t>(keep) ? dumps.size() - keep : 0;
  doomed.insert(doomed.end(), dumps.begin(), dumps.begin() + static_cast<std::ptrdiff_t>(excess));
  for (const std::wstring& name : doomed) {
    (void)DeleteFileW((folder + L"\\" + name).c_str());  // one that stays is no harm
  }
}

}  // namespace

void InstallCrashDumps(const LogFile& log) {
  const std::wstring folder = DiagnosticsFolder(L"crashes");
  if (folder.empty()) return;
  PruneDumps(folder, kCrashDumpsKept - 1);
  if (!PrepareCrashDumpWriter(folder, log)) return;

  // NOTE: in a GUI program the runtime shows its errors (abort's "abnormal
  // program termination", among others) in a modal box: the till would
  // freeze behind it holding the single-instance lock, with its readiness
  // mark set. To standard error (the log) they go instead.
  (void)_set_error_mode(_OUT_TO_STDERR);
  InstallRuntimeHandlers();
  (void)std::signal(SIGABRT, &OnAbortSignal);
  previousTerminate = std::set_terminate(&OnTerminate);
  previousFilter = SetUnhandledExceptionFilter(&OnUnhandledException);
  // The handler stays for the process's life; nothing to keep of it.
  (void)AddVectoredExceptionHandler(1, &OnHeapCorruption);
  installed = true;
}

bool CrashFilterReplaced() {
  if (!installed) return false;
  const LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(&OnUnhandledException);
  (void)SetUnhandledExceptionFilter(current);
  return current != &OnUnhandledException;
}

}  // namespace tavolinix
