// floor_handoff.exe: the least a second launch of the host can do: with the
// host's engine and plugin libraries imported (host_library_imports.cpp),
// find the running instance's window, make the handoff's calls with the
// host's arguments, and exit. The handoff figure of Tavolinix.exe is a ratio
// against this program, run from a folder holding the same libraries and
// measured in the same run while one instance runs.
//
// Exit code 0 when the window was found and handed over, 1 when it was not
// found (the launcher then discards the run: it did not measure what it
// meant to).
#include <windows.h>

#include "host/entry/handoff.h"
#include "host/plugins/plugin_imports.h"
#include "host/window/window_class_registry.h"

namespace {

constexpr wchar_t kWindowTitle[] = L"Tavolinix";

constexpr int kExitHandedOver = 0;
constexpr int kExitNotFound = 1;

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  const HWND running = FindWindowW(tavolinix::kWindowClassName, kWindowTitle);
  if (running == nullptr) return kExitNotFound;

  // The host's calls in its order; their results are not the floor's business.
  (void)SendAppLink(running);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(WINDOWPLACEMENT);
  (void)GetWindowPlacement(running, &placement);
  (void)ShowWindow(running, static_cast<int>(tavolinix::ShowCommandForHandoff(placement.showCmd)));
  (void)SetWindowPos(running, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  (void)SetForegroundWindow(running);
  return kExitHandedOver;
}
