// Win32Window's message routing: the class's window procedure and the base
// message handler that gives every top-level window its standard behaviour.
#include "host/window/win32_window.h"

#include "host/common/unique_handle.h"
#include "host/window/system_theme.h"

namespace tavolinix {
namespace {

using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND window);

// Lets the caption and frame scale with the monitor's DPI. The function is
// looked up at run time: user32.dll has it from Windows 10 1607 on.
void EnableNonClientDpiScalingWhereAvailable(HWND window) {
  const UniqueModule user32(LoadLibraryA("User32.dll"));
  if (!user32) return;
  const FARPROC address = GetProcAddress(user32.Get(), "EnableNonClientDpiScaling");
  if (address == nullptr) return;
  // Through void(*)(): FARPROC's own signature differs from the real one.
  const auto enableNonClientDpiScaling = reinterpret_cast<EnableNonClientDpiScalingFunction>(
      reinterpret_cast<void (*)()>(address));
  // Ignored: without it only the frame keeps its unscaled size.
  (void)enableNonClientDpiScaling(window);
}

}  // namespace

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    // The create-parameter is the Win32Window that Open passed. The link is
    // never cleared: the object outlives its window.
    auto* const object =
        static_cast<Win32Window*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
    (void)SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    EnableNonClientDpiScalingWhereAvailable(window);
    object->nativeWindow = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Messages before WM_NCCREATE (WM_GETMINMAXINFO) find no object yet.
  auto* const object = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (object == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return object->HandleMessage(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      return HandleDestroy();
    case WM_SIZE:
      return HandleSize();
    case WM_ACTIVATE:
      return HandleActivate();
    case WM_DPICHANGED:
      return HandleDpiChanged(window, lparam);
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      return HandleColorizationChange(window);
    case WM_SETTINGCHANGE:
      return HandleSettingChange(window, message, wparam, lparam);
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleDestroy() {
  nativeWindow = nullptr;
  // Runs BeforeDestroy a second time when the destruction came from Dispose;
  // finds no window to destroy.
  Dispose();
  if (exitOnClose) PostQuitMessage(0);
  return 0;
}

LRESULT Win32Window::HandleSize() {
  // wparam is not examined: a minimized window, too, sizes its content.
  FitContentToClient();
  return 0;
}

LRESULT Win32Window::HandleActivate() {
  // wparam is not examined: deactivation, too, focuses the content.
  if (contentWindow != nullptr) (void)SetFocus(contentWindow);
  return 0;
}

LRESULT Win32Window::HandleDpiChanged(HWND window, LPARAM suggestedRect) {
  // The new DPI in wparam needs no handling here: the content follows through
  // the WM_SIZE that this resize sends.
  const RECT* const suggested = reinterpret_cast<const RECT*>(suggestedRect);
  (void)SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

LRESULT Win32Window::HandleColorizationChange(HWND window) {
  FollowAppThemeChange(window);
  return 0;
}

LRESULT Win32Window::HandleSettingChange(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (IsAppThemeSettingChange(lparam)) FollowAppThemeChange(window);
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tavolinix
