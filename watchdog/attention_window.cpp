/*
 * Builds a small topmost window with a text and one button, and reports what becomes of it by
 * posting messages to the watchdog's window. ShowAttentionWindow stores that window before
 * creating its own, since the window procedure reads it from a shared variable. There is no
 * message loop here: the caller's thread must dispatch messages for the button to work.
 */
#include "watchdog/attention_window.h"

#include <string>

#include "host/common/watchdog_names.h"
#include "watchdog/watchdog_log.h"

namespace tavolinix {

namespace {

constexpr int kStartButtonId = 1;
constexpr int kWidth = 560;
constexpr int kHeight = 260;

// The watchdog's window, told of the user's choice; one attention window at a time.
HWND notifiedWindow = nullptr;

std::wstring MessageText() {
  return L"Tavolinix stopped repeatedly and was not started again.\r\n\r\n"
         L"The log is in:\r\n" +
         LogFolderPath() + L"\r\n\r\nCrash dumps are in:\r\n" + CrashFolderPath();
}

void AddControls(HWND window) {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const HWND text = CreateWindowExW(0, L"STATIC", MessageText().c_str(), WS_CHILD | WS_VISIBLE, 16, 16,
                                    kWidth - 48, kHeight - 110, window, nullptr, instance, nullptr);
  // With a height of 260 the text spans 16 to 166 and the button starts at 175, so the two do not
  // overlap.
  const HWND button = CreateWindowExW(0, L"BUTTON", L"Start Tavolinix", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
                                      kWidth - 190, kHeight - 85, 150, 30, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStartButtonId)), instance,
                                      nullptr);
  for (const HWND control : {text, button}) {
    if (control != nullptr) (void)SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

LRESULT CALLBACK AttentionWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      AddControls(window);
      return 0;
    case WM_COMMAND:
      // The start message must be posted before DestroyWindow, which runs WM_DESTROY at once and
      // posts the closed message. In the other order the watchdog could find itself idle and exit
      // before it saw the start.
      if (LOWORD(wparam) != kStartButtonId) break;
      (void)PostMessageW(notifiedWindow, kAttentionStartMessage, 0, 0);  // the watchdog outlives this window
      (void)DestroyWindow(window);
      return 0;
    // Reached by the button, the title bar's close and the watchdog's own DestroyWindow alike. No
    // PostQuitMessage here: it would end the watchdog's loop, which shares this thread.
    case WM_DESTROY:
      (void)PostMessageW(notifiedWindow, kAttentionClosedMessage, 0, 0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND ShowAttentionWindow(HINSTANCE instance, HWND watchdogWindow) {
  notifiedWindow = watchdogWindow;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &AttentionWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kAttentionWindowClassName;
  (void)RegisterClassExW(&windowClass);  // registered already on a second showing
  const HWND window =
      CreateWindowExW(WS_EX_TOPMOST, kAttentionWindowClassName, kAttentionWindowTitle,
                      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, kWidth, kHeight, nullptr,
                      nullptr, instance, nullptr);
  if (window == nullptr) return nullptr;
  (void)ShowWindow(window, SW_SHOWNORMAL);
  // NOTE: Windows grants the foreground only under its rules (the watchdog
  // has no input of its own); refused, the taskbar button flashes instead.
  if (!SetForegroundWindow(window)) {
    // Flashes until the window comes to the foreground; the zero timeout means the default cursor
    // blink rate.
    FLASHWINFO flash{sizeof flash, window, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
    (void)FlashWindowEx(&flash);
  }
  return window;
}

}  // namespace tavolinix
