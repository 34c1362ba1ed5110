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

namespace {

constexpr int kExitRan = 0;
constexpr int kExitNotStarted = 1;
constexpr int kExitUsage = 2;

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
  if (argc < 2) {
    std::fputs("usage: start_as_shell PROGRAM [ARGUMENT...]\n", stderr);
    return kExitUsage;
  }
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? L" " : L"") + Quoted(argv[i]);

  // NOTE: a GUI program attaches to its parent's console when it can; the
  // shell has none, so neither may this launcher once the child starts. Its
  // own output still reaches whatever file or pipe its handles lead to.
  (void)FreeConsole();  // fails harmlessly when there is no console
  // With STARTF_USESTDHANDLES the child gets exactly these handles, here
  // none; without it, it would inherit this console program's.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "start_as_shell: cannot start the program (error %lu)\n", GetLastError());
    return kExitNotStarted;
  }
  const tavolinix::UniqueKernelHandle processHandle(process.hProcess);
  const tavolinix::UniqueKernelHandle threadHandle(process.hThread);
  (void)WaitForSingleObject(processHandle.Get(), INFINITE);
  DWORD exitCode = 0;
  (void)GetExitCodeProcess(processHandle.Get(), &exitCode);
  std::printf("exit %lu\n", static_cast<unsigned long>(exitCode));
  return kExitRan;
}
