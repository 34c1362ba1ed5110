// close_window.exe: closes the running Tavolinix window the way a user does,
// by posting WM_CLOSE to it, for launchers that cannot reach the window
// otherwise (a Wine GUI process ignores SIGINT, so Ctrl-C in a terminal never
// ends it).
//
// Exit codes: 0 when WM_CLOSE was posted, 1 when no Tavolinix window exists,
// 2 when the window exists but the message could not be posted to it.
#include <windows.h>

#include <cstdio>

namespace {

// The class and title by which a second launch finds the running instance.
constexpr wchar_t kWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
constexpr wchar_t kWindowTitle[] = L"Tavolinix";

constexpr int kExitPosted = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitPostFailed = 2;

}  // namespace

int main() {
  const HWND window = FindWindowW(kWindowClass, kWindowTitle);
  if (window == nullptr) {
    std::fprintf(stderr, "close_window: no Tavolinix window is open\n");
    return kExitNoWindow;
  }
  // Posted, not sent: the window closes in its own message loop, and this
  // process does not wait on a window that may be busy or hung.
  if (!PostMessageW(window, WM_CLOSE, 0, 0)) {
    std::fprintf(stderr, "close_window: posting WM_CLOSE failed (error %lu)\n", GetLastError());
    return kExitPostFailed;
  }
  return kExitPosted;
}
