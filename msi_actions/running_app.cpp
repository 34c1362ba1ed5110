// CloseRunningTavolinix: the immediate action before InstallValidate. It
// closes a running Tavolinix as a user would, and its watchdog and attention
// windows with it, so that no file of the install is in use when Windows
// Installer costs and replaces them. If any Tavolinix process is left, in
// any session, the install ends here with 1603 before anything is changed:
// never a file left for a restart, never half an install replaced.
//
// Only windows of this desktop can be asked: a deployment agent installs as
// SYSTEM in session 0, where a till's app in session 1 is out of reach. That
// app is then named with its session in the log.
#include <windows.h>

#include <msiquery.h>

#include <string>
#include <vector>

#include "host/common/unique_handle.h"
#include "host/common/watchdog_names.h"
#include "host/common/window_names.h"
#include "msi_actions/msi_session.h"
#include "msi_actions/tavolinix_processes.h"

namespace tavolinix::msi {
namespace {

// How long the closed processes may take to end, together.
constexpr DWORD kCloseWaitMs = 10000;

// Posts `message` to every top-level window of `className` (and `title`,
// when given), logging `what` is done to whom; returns a waitable handle to
// each window's process.
std::vector<UniqueKernelHandle> PostToWindows(const wchar_t* className, const wchar_t* title,
                                              UINT message, WPARAM wParam,
                                              const MsiSession& session, const wchar_t* what) {
  std::vector<UniqueKernelHandle> processes;
  for (HWND window = FindWindowExW(nullptr, nullptr, className, title); window != nullptr;
       window = FindWindowExW(nullptr, window, className, title)) {
    DWORD processId = 0;
    (void)GetWindowThreadProcessId(window, &processId);
    session.Log(std::wstring(what) + L" (process " + std::to_wstring(processId) + L").");
    processes.emplace_back(OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!PostMessageW(window, message, wParam, 0)) {
      session.Log(L"Could not post to it (error " + std::to_wstring(GetLastError()) + L").");
    }
  }
  return processes;
}

// Waits, within one bound for all, until each process has ended.
void WaitForAll(const std::vector<UniqueKernelHandle>& processes) {
  const ULONGLONG deadline = GetTickCount64() + kCloseWaitMs;
  for (const UniqueKernelHandle& process : processes) {
    if (!process) continue;
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    // A process still running after the bound is found by the check after.
    (void)WaitForSingleObject(process.Get(), left);
  }
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CloseRunningTavolinix(MSIHANDLE install) {
  const MsiSession session(install);
  std::vector<UniqueKernelHandle> closing;
  // First the watchdog: told that an installer is at work, it restarts
  // nothing until this process has ended.
  const UINT standDown = RegisterWindowMessageW(kWatchdogStandDownMessageName);
  if (standDown != 0) {
    closing = PostToWindows(kWatchdogWindowClassName, nullptr, standDown, GetCurrentProcessId(),
                            session, L"Telling the watchdog of Tavolinix to stand down");
  }
  for (auto& process : PostToWindows(kAttentionWindowClassName, kAttentionWindowTitle, WM_CLOSE,
                                     0, session, L"Closing the window that Tavolinix needs attention")) {
    closing.push_back(std::move(process));
  }
  for (auto& process : PostToWindows(kWindowClassName, kWindowTitle, WM_CLOSE, 0, session,
                                     L"Closing the running Tavolinix")) {
    closing.push_back(std::move(process));
  }
  WaitForAll(closing);
  // Then the watchdog itself, once its app is gone: one that never took on
  // an instance (closed before it found it) would otherwise wait on its own
  // for a while before it ends.
  WaitForAll(PostToWindows(kWatchdogWindowClassName, nullptr, WM_CLOSE, 0, session,
                           L"Closing the watchdog of Tavolinix"));

  const std::vector<RunningProcess> remaining = FindTavolinixProcesses();
  for (const RunningProcess& process : remaining) {
    session.Log(L"Still running: " + Describe(process) +
                L". Close Tavolinix there first; nothing was changed.");
  }
  return remaining.empty() ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

}  // namespace tavolinix::msi
