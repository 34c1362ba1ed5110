// floor_watchdog.exe: the floor of the watchdog's share of the idle figure.
// The least any watchdog of the till must be to be there at all: a process of
// its own (a crash must be dumped and restarted from outside), a hidden
// top-level window (only a top-level window hears WM_QUERYENDSESSION and
// WM_ENDSESSION, which tell a session's end from a crash), registered for the
// session's lock and disconnect notifications, and a tick of a second that
// does nothing. It stays idle until it is closed (WM_CLOSE) or ended.
//
// floor_window.exe --stay-open starts it after its first frame as the host
// starts its watchdog, so that the idle floor pays a second process's start
// at the same moment. Exit code 0 after a close, 1 when the window could not
// be made.
#include <windows.h>
#include <wtsapi32.h>

namespace {

constexpr wchar_t kClassName[] = L"TAVOLINIX_BENCH_FLOOR_WATCHDOG";
constexpr UINT_PTR kTickTimerId = 1;
constexpr UINT kTickMs = 1000;

constexpr int kExitClosed = 0;
constexpr int kExitNoWindow = 1;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      return 0;  // the tick itself is the cost measured
    case WM_DESTROY:
      (void)WTSUnRegisterSessionNotification(window);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExW(&windowClass) == 0) return kExitNoWindow;
  const HWND window = CreateWindowExW(0, kClassName, L"Tavolinix floor watchdog", WS_OVERLAPPED, 0, 0, 0, 0,
                                      nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return kExitNoWindow;
  // As the watchdog does: its cost is what is measured, not its use.
  (void)WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
  if (SetTimer(window, kTickTimerId, kTickMs, nullptr) == 0) return kExitNoWindow;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    (void)TranslateMessage(&message);
    (void)DispatchMessageW(&message);
  }
  return kExitClosed;
}
