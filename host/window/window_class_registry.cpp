#include "host/window/window_class_registry.h"

#include <windows.h>

#include "host/window/win32_window.h"
#include "resources/resource_ids.h"

namespace tavolinix {

WindowClassRegistry& WindowClassRegistry::Instance() {
  // Its destructor is trivial, so the registry stays usable from any
  // destructor that runs at process exit.
  static WindowClassRegistry instance;
  return instance;
}

const wchar_t* WindowClassRegistry::EnsureRegistered() {
  if (!registered) {
    WNDCLASSW windowClass{};
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClassName;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // A program without icon 101 (a test executable) gets NULL here, and the
    // class takes it unchanged.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(TAVOLINIX_APP_ICON_ID));
    // No background brush: the content child paints the whole client area.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpfnWndProc = Win32Window::WindowProcedure;
    // A failure surfaces as the failed CreateWindowExW that follows.
    (void)RegisterClassW(&windowClass);
    registered = true;
  }
  return kWindowClassName;
}

void WindowClassRegistry::Unregister() {
  // Ignored: while a window of the class exists Windows refuses, and the
  // disposal that destroys that window calls this again afterwards.
  (void)UnregisterClassW(kWindowClassName, nullptr);
  registered = false;
}

}  // namespace tavolinix
