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
#include <utility>

#include "bench/result_line.h"
#include "bench/stopwatch.h"
#include "host/common/unique_handle.h"
#include "tools/shell_start.h"

namespace {

constexpr int kExitMeasured = 0;
constexpr int kExitNotStarted = 1;
constexpr int kExitNotRecorded = 2;
constexpr int kExitUsage = 3;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return kExitUsage;
  std::wstring commandLine = tavolinix::ShellCommandLine(argc - 1, argv + 1);
  const bench::Stopwatch launch;
  const tavolinix::UniqueKernelHandle process = tavolinix::StartAsShellDoes(argv[1], std::move(commandLine));
  if (!process) return kExitNotStarted;
  (void)WaitForSingleObject(process.Get(), INFINITE);  // the launcher's caller bounds the wait
  const double exitMs = launch.ElapsedMilliseconds();
  DWORD exitCode = 0;
  (void)GetExitCodeProcess(process.Get(), &exitCode);  // the process has ended: cannot fail
  return bench::ResultLine().AddNumber("exitMs", exitMs).AddInteger("exitCode", exitCode).Write()
             ? kExitMeasured
             : kExitNotRecorded;
}
