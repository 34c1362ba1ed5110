#include "host/entry/handoff.h"

#include "host/plugins/plugin_imports.h"
#include "host/window/window_class_registry.h"

namespace tavolinix {

UINT ShowCommandForHandoff(UINT showCmd) {
  switch (showCmd) {
    case SW_SHOWMINIMIZED:
      return SW_RESTORE;
    case SW_SHOWMAXIMIZED:
      return SW_SHOWMAXIMIZED;
  }
  return SW_SHOWNORMAL;
}

HWND FindRunningInstance(const wchar_t* title) { return FindWindowW(kWindowClassName, title); }

void HandOffTo(HWND running) {
  // What the link carries, and whether it arrived, is the plugin's business.
  (void)SendAppLink(running);

  WINDOWPLACEMENT placement{};
  placement.length = sizeof(WINDOWPLACEMENT);
  // On failure showCmd stays 0, which shows the window normally.
  (void)GetWindowPlacement(running, &placement);
  (void)ShowWindow(running, static_cast<int>(ShowCommandForHandoff(placement.showCmd)));
  (void)SetWindowPos(running, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  (void)SetForegroundWindow(running);
}

}  // namespace tavolinix
