// start_as_shell.exe: starts a program the way Explorer starts one from the
// Start menu, a shortcut or autostart: no console and no standard handles.
// Waits for it and prints its exit code, which a Unix caller of Wine would
// only see cut to 8 bits.
//
//   start_as_shell PROGRAM [ARGUMENT...]
//
// Prints "exit CODE" (decimal, the full 32 bits) on its own standard output.
// Exit codes: 0 the program ran (whatever it returned), 1 it could not be
// started, 2 bad usage.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/common/unique_handle.h"
#include "tools/shell_start.h"

namespace {

constexpr int kExitRan = 0;
constexpr int kExitNotStarted = 1;
constexpr int kExitUsage = 2;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: start_as_shell PROGRAM [ARGUMENT...]\n", stderr);
    return kExitUsage;
  }
  // NOTE: a GUI program attaches to its parent's console when it can; the
  // shell has none, so neither may this launcher once the child starts. Its
  // own output still reaches whatever file or pipe its handles lead to.
  (void)FreeConsole();  // fails harmlessly when there is no console
  const tavolinix::UniqueKernelHandle process =
      tavolinix::StartAsShellDoes(argv[1], tavolinix::ShellCommandLine(argc - 1, argv + 1));
  if (!process) {
    std::fprintf(stderr, "start_as_shell: cannot start the program (error %lu)\n", GetLastError());
    return kExitNotStarted;
  }
  (void)WaitForSingleObject(process.Get(), INFINITE);
  DWORD exitCode = 0;
  (void)GetExitCodeProcess(process.Get(), &exitCode);
  std::printf("exit %lu\n", static_cast<unsigned long>(exitCode));
  return kExitRan;
}
