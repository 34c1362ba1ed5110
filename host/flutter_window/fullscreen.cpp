// Borderless fullscreen: the window covers its monitor's full rectangle,
// taskbar area included, and comes back exactly as it was.
#include "host/flutter_window/flutter_window.h"
#include "host/flutter_window/fullscreen_styles.h"

namespace tavolinix {

namespace {

// Moves `window` over the full rectangle of the monitor that holds most of it
// (not rcWork: fullscreen hides the taskbar).
void CoverMonitor(HWND window, UINT flags) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  (void)GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcMonitor;
  (void)SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, flags);
}

}  // namespace

void FlutterWindow::ToggleFullscreen(HWND window) {
  // Results are ignored throughout: the flag alone decides the next
  // direction, so two entries can never follow each other and overwrite the
  // saved windowed values with fullscreen ones.
  if (!inFullscreen) {
    savedStyle = GetWindowLongW(window, GWL_STYLE);
    savedExStyle = GetWindowLongW(window, GWL_EXSTYLE);
    (void)GetWindowPlacement(window, &savedPlacement);
    (void)SetWindowLongW(window, GWL_STYLE, FullscreenStyle(savedStyle));
    (void)SetWindowLongW(window, GWL_EXSTYLE, FullscreenExStyle(savedExStyle));
    CoverMonitor(window, kEnterFullscreenFlags);
    inFullscreen = true;
  } else {
    // HACK: the window kept WS_MAXIMIZE over the monitor, and SetWindowPlacement
    // does not maximize a window that Windows already takes for maximized: it
    // would stay over the taskbar. Without the bit, the placement's
    // SW_SHOWMAXIMIZED maximizes it again on its monitor's work area (and
    // sets the bit again). Likewise a window minimized when fullscreen was
    // entered and restored since must not get WS_MINIMIZE back before the
    // placement's SW_SHOWMINIMIZED, or it stays on screen at full size
    // taken for minimized. And one minimized in fullscreen that is to come
    // back normal would, restored from its icon by the placement, come back
    // as it was before it was minimized (maximized, after a maximize in
    // fullscreen; seen on Wine): it is restored first, and then placed like
    // a window that never was minimized.
    if (IsIconic(window) && savedPlacement.showCmd != SW_SHOWMINIMIZED) (void)ShowWindow(window, SW_RESTORE);
    (void)SetWindowLongW(window, GWL_STYLE,
                         StyleBeforePlacementRestore(savedStyle, GetWindowLongW(window, GWL_STYLE)));
    (void)SetWindowLongW(window, GWL_EXSTYLE, savedExStyle);
    (void)SetWindowPlacement(window, &savedPlacement);
    (void)SetWindowPos(window, nullptr, 0, 0, 0, 0, kLeaveFullscreenFlags);
    inFullscreen = false;
  }
}

LRESULT FlutterWindow::KeepCoveringMonitor(HWND window) {
  // The suggested rectangle is for a framed window; a borderless fullscreen
  // window covers its monitor at every DPI.
  CoverMonitor(window, kDpiChangeInFullscreenFlags);
  return 0;
}

}  // namespace tavolinix
