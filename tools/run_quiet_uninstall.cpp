// run_quiet_uninstall.exe: runs Tavolinix's QuietUninstallString the way a
// management tool does (the command line as written in the uninstall entry,
// started with CreateProcessW), waits for it and exits with its exit code.
// The installer tests use it to see that the uninstaller returns only when it
// is done, with its real result.
//
// Exit codes: the uninstaller's; 200 when the entry has no such value, 201
// when the command could not be started. The uninstaller's full exit code is
// also printed ("exit code N"): Wine hands only its low 8 bits to Linux, and
// 3010 (done, restart pending) would read as 194.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/common/unique_handle.h"

namespace {

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavolinix";
constexpr int kExitNoEntry = 200;
constexpr int kExitNotStarted = 201;

// Returns the value, or an empty string when it cannot be read.
std::wstring ReadQuietUninstallString() {
  // RRF_SUBKEY_WOW6464KEY: the installer writes the 64-bit view.
  constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, L"QuietUninstallString", kFlags, nullptr,
                   nullptr, &bytes) != ERROR_SUCCESS) {
    return {};
  }
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, L"QuietUninstallString", kFlags, nullptr,
                   value.data(), &bytes) != ERROR_SUCCESS) {
    return {};
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

}  // namespace

int main() {
  std::wstring command = ReadQuietUninstallString();
  if (command.empty()) {
    std::fprintf(stderr, "run_quiet_uninstall: no QuietUninstallString for Tavolinix\n");
    return kExitNoEntry;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line: it gets a copy it owns.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    std::fprintf(stderr, "run_quiet_uninstall: could not start it (error %lu)\n", GetLastError());
    return kExitNotStarted;
  }
  const tavolinix::UniqueKernelHandle process(started.hProcess);
  const tavolinix::UniqueKernelHandle thread(started.hThread);
  (void)WaitForSingleObject(process.Get(), INFINITE);
  DWORD code = kExitNotStarted;
  (void)GetExitCodeProcess(process.Get(), &code);
  std::printf("exit code %lu\n", code);
  return static_cast<int>(code);
}
