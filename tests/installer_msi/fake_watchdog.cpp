// fake_watchdog.exe: stands in for "Tavolinix Watchdog.exe", which is not
// built yet, with the two windows the installer must reach: the watchdog's
// hidden window and the attention window. It writes what it hears to the
// file given, one line a message ("stand-down PID", "attention closed"), and
// exits once told to stand down and with its attention window closed, as the
// watchdog does when its instance ends.
//
//   fake_watchdog.exe REPORT_FILE
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/common/watchdog_names.h"

namespace {

FILE* report = nullptr;
UINT standDownMessage = 0;
bool stoodDown = false;
bool attentionClosed = false;

void Note(const std::string& line) {
  std::fprintf(report, "%s\n", line.c_str());
  (void)std::fflush(report);
  if (stoodDown && attentionClosed) PostQuitMessage(0);
}

LRESULT CALLBACK WatchdogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == standDownMessage && standDownMessage != 0) {
    stoodDown = true;
    Note("stand-down " + std::to_string(static_cast<unsigned long>(wParam)));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK AttentionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    attentionClosed = true;
    Note("attention closed");
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool MakeWindow(const wchar_t* className, const wchar_t* title, WNDPROC procedure, bool visible) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  if (RegisterClassW(&windowClass) == 0) return false;
  HWND window = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  if (window != nullptr && visible) (void)ShowWindow(window, SW_SHOWNOACTIVATE);
  return window != nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  report = _wfopen(argv[1], L"w");
  if (report == nullptr) return 1;
  standDownMessage = RegisterWindowMessageW(tavolinix::kWatchdogStandDownMessageName);
  if (!MakeWindow(tavolinix::kWatchdogWindowClassName, L"", WatchdogProc, false) ||
      !MakeWindow(tavolinix::kAttentionWindowClassName, tavolinix::kAttentionWindowTitle,
                  AttentionProc, true)) {
    return 1;
  }
  Note("ready");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    (void)TranslateMessage(&message);
    (void)DispatchMessageW(&message);
  }
  (void)std::fclose(report);
  return 0;
}
