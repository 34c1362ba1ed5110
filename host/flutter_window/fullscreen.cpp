// Borderless fullscreen: the window covers its monitor's full rectangle,
// taskbar area included, and comes back exactly as it was.
#include "host/flutter_window/flutter_window.h"
#include "host/flutter_window/fullscreen_styles.h"

namespace tavolinix {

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

    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    (void)GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcMonitor;  // not rcWork: fullscreen hides the taskbar
    (void)SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
                       area.bottom - area.top, kEnterFullscreenFlags);
    inFullscreen = true;
  } else {
    (void)SetWindowLongW(window, GWL_STYLE, savedStyle);
    (void)SetWindowLongW(window, GWL_EXSTYLE, savedExStyle);
    (void)SetWindowPlacement(window, &savedPlacement);
    (void)SetWindowPos(window, nullptr, 0, 0, 0, 0, kLeaveFullscreenFlags);
    inFullscreen = false;
  }
}

}  // namespace tavolinix
