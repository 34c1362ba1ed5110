// close_window.exe: closes the running Tavolinix window the way a user does,
// by posting WM_CLOSE to it, for launchers that cannot reach the window
// otherwise (a Wine GUI process ignores SIGINT, so Ctrl-C in a terminal never
// ends it).
//
// close_window.exe [--find] [CLASS TITLE]: another window by its class and
// title (the watchdog's attention window); --find only tells whether it
// exists, and posts nothing.
//
// Exit codes: 0 when WM_CLOSE was posted (--find: the window exists), 1 when
// no such window exists, 2 when the window exists but the message could not
// be posted to it, 3 on bad usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "host/common/window_names.h"

namespace {


constexpr int kExitPosted = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitPostFailed = 2;
constexpr int kExitUsage = 3;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int next = 1;
  const bool findOnly = argc > next && std::wcscmp(argv[next], L"--find") == 0;
  if (findOnly) ++next;
  if (argc != next && argc != next + 2) {
    std::fprintf(stderr, "usage: close_window [--find] [CLASS TITLE]\n");
    return kExitUsage;
  }
  const bool named = argc == next + 2;
  const HWND window = FindWindowW(named ? argv[next] : tavolinix::kWindowClassName, named ? argv[next + 1] : tavolinix::kWindowTitle);
  if (window == nullptr) {
    std::fprintf(stderr, "close_window: no such window is open\n");
    return kExitNoWindow;
  }
  if (findOnly) return kExitPosted;
  // Posted, not sent: the window closes in its own message loop, and this
  // process does not wait on a window that may be busy or hung.
  if (!PostMessageW(window, WM_CLOSE, 0, 0)) {
    std::fprintf(stderr, "close_window: posting WM_CLOSE failed (error %lu)\n", GetLastError());
    return kExitPostFailed;
  }
  return kExitPosted;
}
