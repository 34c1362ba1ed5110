// floor_handoff.exe: the least a second launch of the host can do: with the
// host's engine and plugin libraries imported (host_library_imports.cpp),
// find the running instance's window, make the handoff's calls with the
// host's arguments, and exit. The handoff's calls are those that never wait
// on the running window past a bound: a WM_NULL probe with a time-out,
// SendAppLink on a thread of its own with a bounded wait, and asynchronous
// shows. The handoff figure of Tavolinix.exe is a ratio
// against this program, run from a folder holding the same libraries and
// measured in the same run while one instance runs.
//
// Exit code 0 when the window was found and handed over, 1 when it was not
// found (the launcher then discards the run: it did not measure what it
// meant to).
#include <windows.h>

#include "host/common/unique_handle.h"
#include "host/entry/handoff.h"
#include "host/plugins/plugin_imports.h"
#include "host/window/window_class_registry.h"

namespace {


constexpr int kExitHandedOver = 0;
constexpr int kExitNotFound = 1;

// The running window, for the link thread.
HWND running = nullptr;

// Signals `returned` once SendAppLink has returned, before the thread's end
// (every library's thread detach), as the host does.
DWORD WINAPI SendAppLinkThread(void* returned) {
  (void)SendAppLink(running);
  (void)SetEvent(returned);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  running = FindWindowW(tavolinix::kWindowClassName, tavolinix::kWindowTitle);
  if (running == nullptr) return kExitNotFound;

  // The host's calls in its order; their results are not the floor's
  // business, so the floor does not branch on them.
  DWORD_PTR ignored = 0;
  (void)SendMessageTimeoutW(running, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, tavolinix::kAnswerProbeTimeoutMs, &ignored);
  // The floor's wait never passes its bound (the instance answers), so the
  // thread never outlives the event.
  const tavolinix::UniqueKernelHandle returned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const tavolinix::UniqueKernelHandle linkThread(
      CreateThread(nullptr, 0, &SendAppLinkThread, returned.Get(), 0, nullptr));
  if (linkThread) (void)WaitForSingleObject(returned.Get(), tavolinix::kAppLinkBoundMs);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(WINDOWPLACEMENT);
  (void)GetWindowPlacement(running, &placement);
  (void)ShowWindowAsync(running, static_cast<int>(tavolinix::ShowCommandForHandoff(placement.showCmd)));
  (void)SetWindowPos(running, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
  (void)SetForegroundWindow(running);
  return kExitHandedOver;
}
