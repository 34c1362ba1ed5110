// launch_as_shell.exe PROGRAM [ARGUMENT...]: starts PROGRAM as Explorer starts
// one from the Start menu, a shortcut or autostart (no console, no standard
// handles) and times it from just before CreateProcessW to its exit, for the
// handoff figure of a second launch without standard handles: the host then
// opens its log to record its decision, which a launch from a shell skips.
//
// Appends one line to the result file (TAVOLINIX_BENCH_RESULT) with `exitMs`
// and the program's `exitCode`. Exit code 0 when the program ran and the line
// was written, 1 when it could not be started, 2 when the line could not be
// written, 3 on bad usage.
#include <windows.h>

#include <string>

#include "bench/result_line.h"
#include "bench/stopwatch.h"
#include "host/common/unique_handle.h"

namespace {

constexpr int kExitMeasured = 0;
constexpr int kExitNotStarted = 1;
constexpr int kExitNotRecorded = 2;
constexpr int kExitUsage = 3;

// Returns `argument` quoted for CommandLineToArgvW where it needs it.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return kExitUsage;
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? L" " : L"") + Quoted(argv[i]);

  // NOTE: with STARTF_USESTDHANDLES the child gets exactly these handles, here
  // none; without it, it would inherit this console program's. The flag wants
  // inheritance on, though nothing is inheritable. DETACHED_PROCESS: no
  // console either, as under Explorer.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process{};
  const bench::Stopwatch launch;
  if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &process)) {
    return kExitNotStarted;
  }
  const tavolinix::UniqueKernelHandle processHandle(process.hProcess);
  const tavolinix::UniqueKernelHandle threadHandle(process.hThread);
  (void)WaitForSingleObject(processHandle.Get(), INFINITE);  // the launcher's caller bounds the wait
  const double exitMs = launch.ElapsedMilliseconds();
  DWORD exitCode = 0;
  (void)GetExitCodeProcess(processHandle.Get(), &exitCode);  // the process has ended: cannot fail
  return bench::ResultLine().AddNumber("exitMs", exitMs).AddInteger("exitCode", exitCode).Write()
             ? kExitMeasured
             : kExitNotRecorded;
}
