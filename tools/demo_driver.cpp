// demo_driver.exe: works the running Tavolinix window from outside, the way
// a person at the demo panel would, for scripts that show the host at work
// (scripts/screenshots). One command a run:
//
//   rect                  prints the window's rectangle as WIDTHxHEIGHT+LEFT+TOP
//   click TEXT            clicks the demo panel's button labelled TEXT; returns
//                         once the host has handled the call it makes
//   tray-click            posts a left click of the tray icon
//   tray-menu             posts a right click of the tray icon; returns once
//                         the tray menu is open
//   menu-rect             prints the open tray menu's rectangle, as rect does
//   choose-menu-item N    chooses the N-th item of the open tray menu with the
//                         keyboard (separators, which the arrow keys skip, do
//                         not count)
//   tray-icon             succeeds when the notification area holds the
//                         window's tray icon, exits with 3 when it does not
//
// Exit codes: 0 done, 1 no Tavolinix window (or it took no post), 2 bad usage, 3 the button or menu
// is not there (or the host did not answer in time).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "host/common/window_names.h"

namespace {

constexpr wchar_t kPopupMenuClass[] = L"#32768";

// The tray icon's notifications: kTrayCallbackMessage, for icon id 1, with the
// mouse message in lparam's low word, as the shell sends them.
constexpr UINT kTrayCallbackMessage = WM_APP + 1;
constexpr WPARAM kTrayIconId = 1;

// How long a click may take the host, and how long a menu may take to open.
constexpr UINT kClickTimeoutMs = 10000;
constexpr ULONGLONG kMenuTimeoutMs = 5000;

constexpr int kExitDone = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotThere = 3;

void PrintGeometry(const RECT& rect) {
  std::printf("%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top);
}

// What FindButton looks for, and what it found.
struct ButtonSearch {
  const wchar_t* label;
  HWND found;
};

BOOL CALLBACK MatchButton(HWND child, LPARAM lparam) {
  auto* search = reinterpret_cast<ButtonSearch*>(lparam);
  wchar_t className[32] = L"";
  wchar_t text[256] = L"";
  (void)GetClassNameW(child, className, 32);  // an unreadable name matches nothing
  (void)GetWindowTextW(child, text, 256);
  if (_wcsicmp(className, L"Button") != 0 || std::wcscmp(text, search->label) != 0) return TRUE;
  search->found = child;
  return FALSE;
}

// Returns the button labelled `label` anywhere inside `window`, or null.
HWND FindButton(HWND window, const wchar_t* label) {
  ButtonSearch search{label, nullptr};
  (void)EnumChildWindows(window, &MatchButton, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Returns the visible popup menu of the process that owns `window`, or null.
HWND FindOpenMenu(HWND window) {
  DWORD owner = 0;
  (void)GetWindowThreadProcessId(window, &owner);
  HWND candidate = nullptr;
  while ((candidate = FindWindowExW(nullptr, candidate, kPopupMenuClass, nullptr)) != nullptr) {
    DWORD process = 0;
    (void)GetWindowThreadProcessId(candidate, &process);
    if (process == owner && IsWindowVisible(candidate)) return candidate;
  }
  return nullptr;
}

// Returns the open menu once there is one, or null after kMenuTimeoutMs.
HWND WaitForOpenMenu(HWND window) {
  const ULONGLONG deadline = GetTickCount64() + kMenuTimeoutMs;
  for (;;) {
    if (const HWND menu = FindOpenMenu(window)) return menu;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(50);
  }
}

// NOTE: a menu's modal loop reads keys from its thread's queue whatever
// window they were posted to, so posted keys act like typed ones.
void PressKey(HWND menu, WPARAM key) {
  (void)PostMessageW(menu, WM_KEYDOWN, key, 1);
  (void)PostMessageW(menu, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

// Posts the tray icon's notification of `mouseMessage` to `window`; says on
// standard error why when Windows refused it (the window went meanwhile, or
// its queue took no more).
bool PostTrayNotification(HWND window, LPARAM mouseMessage) {
  if (PostMessageW(window, kTrayCallbackMessage, kTrayIconId, mouseMessage)) return true;
  std::fprintf(stderr, "demo_driver: posting to the Tavolinix window %p failed (error %lu)\n",
               static_cast<void*>(window), GetLastError());
  return false;
}

int PrintWindowRect(HWND window, const wchar_t*) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return kExitNoWindow;
  PrintGeometry(rect);
  return kExitDone;
}

int ClickButton(HWND window, const wchar_t* label) {
  const HWND button = FindButton(window, label);
  if (button == nullptr) {
    std::fwprintf(stderr, L"demo_driver: no button \"%ls\" in the Tavolinix window\n", label);
    return kExitNotThere;
  }
  // Sent, not posted: it returns after the button's click, and so the call it
  // made, has been handled in the host.
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kClickTimeoutMs, &ignored)) {
    std::fwprintf(stderr, L"demo_driver: the click on \"%ls\" was not handled in time\n", label);
    return kExitNotThere;
  }
  return kExitDone;
}

int PostTrayClick(HWND window, const wchar_t*) {
  return PostTrayNotification(window, WM_LBUTTONUP) ? kExitDone : kExitNoWindow;
}

int OpenTrayMenu(HWND window, const wchar_t*) {
  if (!PostTrayNotification(window, WM_RBUTTONUP)) return kExitNoWindow;
  if (WaitForOpenMenu(window) == nullptr) {
    std::fprintf(stderr, "demo_driver: the tray menu did not open\n");
    return kExitNotThere;
  }
  return kExitDone;
}

int PrintMenuRect(HWND window, const wchar_t*) {
  const HWND menu = FindOpenMenu(window);
  RECT rect{};
  if (menu == nullptr || !GetWindowRect(menu, &rect)) {
    std::fprintf(stderr, "demo_driver: no tray menu is open\n");
    return kExitNotThere;
  }
  PrintGeometry(rect);
  return kExitDone;
}

int ChooseMenuItem(HWND window, const wchar_t* number) {
  const long item = std::wcstol(number, nullptr, 10);
  const HWND menu = FindOpenMenu(window);
  if (item <= 0 || menu == nullptr) {
    std::fprintf(stderr, "demo_driver: no tray menu is open, or no such item\n");
    return kExitNotThere;
  }
  // With nothing selected yet, the first Down selects the first item.
  for (long i = 0; i < item; ++i) PressKey(menu, VK_DOWN);
  PressKey(menu, VK_RETURN);
  return kExitDone;
}

// NOTE: NIM_MODIFY with no flags changes nothing and succeeds exactly when
// the notification area holds the icon; the shell knows icons by window and
// id, whichever process asks.
int CheckTrayIcon(HWND window, const wchar_t*) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = static_cast<UINT>(kTrayIconId);
  if (Shell_NotifyIconW(NIM_MODIFY, &data)) return kExitDone;
  std::fprintf(stderr, "demo_driver: the notification area holds no Tavolinix icon\n");
  return kExitNotThere;
}

struct Command {
  const wchar_t* name;
  // Whether the command takes one argument (else none).
  bool takesArgument;
  int (*run)(HWND window, const wchar_t* argument);
};

constexpr Command kCommands[] = {
    {L"rect", false, &PrintWindowRect},
    {L"click", true, &ClickButton},
    {L"tray-click", false, &PostTrayClick},
    {L"tray-menu", false, &OpenTrayMenu},
    {L"menu-rect", false, &PrintMenuRect},
    {L"choose-menu-item", true, &ChooseMenuItem},
    {L"tray-icon", false, &CheckTrayIcon},
};

int Usage() {
  std::fprintf(stderr,
               "usage: demo_driver rect | click TEXT | tray-click | tray-menu | menu-rect | "
               "choose-menu-item N | tray-icon\n");
  return kExitUsage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    if (argc >= 2 && std::wcscmp(argv[1], candidate.name) == 0 && argc == (candidate.takesArgument ? 3 : 2)) {
      command = &candidate;
    }
  }
  if (command == nullptr) return Usage();
  // Window rectangles in physical pixels, as a screen capture counts them
  // (Windows 10 1703 and later; user32).
  (void)SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const HWND window = FindWindowW(tavolinix::kWindowClassName, tavolinix::kWindowTitle);
  if (window == nullptr) {
    std::fprintf(stderr, "demo_driver: no Tavolinix window is open\n");
    return kExitNoWindow;
  }
  return command->run(window, command->takesArgument ? argv[2] : nullptr);
}
