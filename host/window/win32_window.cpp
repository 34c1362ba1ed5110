// Win32Window's lifecycle: construction, DPI-scaled creation, disposal,
// showing, and the content slot. Message handling is in
// win32_window_messages.cpp.
#include "host/window/win32_window.h"

#include "host/engine/flutter_desktop_api.h"
#include "host/window/live_window_count.h"
#include "host/window/system_theme.h"
#include "host/window/window_class_registry.h"

namespace tavolinix {
namespace {

constexpr double kBaseDpi = 96.0;

// Returns `logical` scaled to physical pixels, truncated toward zero with no
// rounding (62.5 becomes 62, -62.5 becomes -62).
std::int32_t ToPhysical(std::int32_t logical, double scale) {
  return static_cast<std::int32_t>(static_cast<double>(logical) * scale);
}

}  // namespace

Win32Window::Win32Window() { ++liveWindowCount; }

Win32Window::~Win32Window() {
  // Lowered first, so that the disposal of the last object unregisters the
  // window class.
  --liveWindowCount;
  Dispose();
}

bool Win32Window::Open(const std::wstring& title, const WindowPoint& origin,
                       const WindowSize& size) {
  Dispose();
  const wchar_t* const className = WindowClassRegistry::Instance().EnsureRegistered();

  // The monitor comes from the unscaled origin; an origin off every screen
  // takes the nearest monitor's DPI.
  const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  const double scale = FlutterDesktopGetDpiForMonitor(monitor) / kBaseDpi;

  // The process is per-monitor DPI aware, so Win32 takes physical pixels.
  // nativeWindow is set by WindowProcedure on WM_NCCREATE, inside this call.
  const HWND window = CreateWindowExW(
      0, className, title.c_str(), WS_OVERLAPPEDWINDOW, ToPhysical(origin.x, scale),
      ToPhysical(origin.y, scale), ToPhysical(size.width, scale), ToPhysical(size.height, scale),
      nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;

  ApplySystemTheme(window);
  return AfterCreate();
}

void Win32Window::Dispose() {
  BeforeDestroy();
  if (nativeWindow != nullptr) {
    // Re-enters: WM_DESTROY clears nativeWindow, runs BeforeDestroy again and
    // may post the quit message before DestroyWindow returns.
    (void)DestroyWindow(nativeWindow);
    nativeWindow = nullptr;
  }
  if (liveWindowCount == 0) WindowClassRegistry::Instance().Unregister();
}

bool Win32Window::Reveal() { return ShowWindow(nativeWindow, SW_SHOW) != 0; }

void Win32Window::AttachContent(HWND content) {
  contentWindow = content;
  (void)SetParent(content, nativeWindow);
  FitContentToClient();
  (void)SetFocus(contentWindow);
}

RECT Win32Window::ClientBounds() const {
  RECT bounds{};
  (void)GetClientRect(nativeWindow, &bounds);
  return bounds;
}

HWND Win32Window::NativeHandle() const { return nativeWindow; }

void Win32Window::SetExitOnClose(bool enabled) { exitOnClose = enabled; }

bool Win32Window::AfterCreate() { return true; }

void Win32Window::BeforeDestroy() {}

void Win32Window::FitContentToClient() {
  const RECT client = ClientBounds();
  if (contentWindow == nullptr) return;
  (void)MoveWindow(contentWindow, client.left, client.top, client.right - client.left,
                   client.bottom - client.top, TRUE);
}

}  // namespace tavolinix
