/*
 * Collects what Win32 reports about a window and the current process and writes it as one
 * transcript line. RecordSnapshot makes the queries in turn, and the helpers above it turn single
 * answers into UTF-8 text or finished JSON fragments, which go in through AddRaw. A query that
 * fails leaves a zero, empty or null value in its field, so the line is still written. Nothing is
 * kept from one snapshot to the next.
 */
#include "standins/engine/snapshot.h"

#include <mmsystem.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "standins/engine/transcript.h"

namespace standin {

namespace {

// The notification-area icon the host adds for its window.
constexpr UINT kTrayIconId = 1;

// Pads to at least eight digits, so 0x10 becomes 0x00000010. A full 64-bit value needs 19
// characters with its prefix and terminator, which fits the buffer.
std::string HexWord(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
  return text;
}

std::string RectJson(const RECT& rect) {
  return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom) + "]";
}

std::string WindowTitle(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  // One more than the length, for the terminator GetWindowTextW writes.
  std::wstring title(static_cast<size_t>(length) + 1, L'\0');
  // Cut to the count really copied, which drops the terminator and gives an empty title on
  // failure.
  title.resize(static_cast<size_t>(GetWindowTextW(hwnd, &title[0], length + 1)));
  return Utf8FromWide(title.c_str());
}

std::string ClassName(HWND hwnd) {
  wchar_t name[256] = L"";
  (void)GetClassNameW(hwnd, name, 256);  // empty on failure
  return Utf8FromWide(name);
}

// NOTE: NIM_MODIFY with no flags changes nothing and succeeds exactly when
// the notification area holds the icon: the one question the shell answers.
bool TrayIconExists(HWND hwnd) {
  // Zeroed, so uFlags stays 0 and the call asks for no change. The window and the id together name
  // the icon.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = hwnd;
  data.uID = kTrayIconId;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// Returns the answer of an MCI string command, "" when it fails.
std::wstring MciAnswer(const std::wstring& command) {
  wchar_t answer[256] = L"";
  if (mciSendStringW(command.c_str(), answer, 256, nullptr) != 0) return std::wstring();
  return answer;
}

// A number stays a number; anything else is kept as text.
std::string NumberOrText(const std::wstring& answer) {
  // Keeps the field valid JSON when the device gave no answer.
  if (answer.empty()) return "null";
  for (wchar_t c : answer) {
    // "1500" is written as 1500, but "00:10" has a colon and becomes a quoted string.
    if (c < L'0' || c > L'9') return JsonString(Utf8FromWide(answer.c_str()));
  }
  return Utf8FromWide(answer.c_str());
}

// Returns the open MCI devices of this process: [{alias, mode, length}, ...].
std::string OpenMciDevices() {
  // A failed query gives an empty string, which reads as 0, so the result is then "[]".
  const long count = std::wcstol(MciAnswer(L"sysinfo all quantity open").c_str(), nullptr, 10);
  std::string list = "[";
  // MCI numbers the open devices from 1.
  for (long i = 1; i <= count; ++i) {
    const std::wstring alias = MciAnswer(L"sysinfo all name " + std::to_wstring(i) + L" open");
    // The list already holds "[", so only a size above 1 means that an entry came before.
    if (list.size() > 1) list += ",";
    list += "{\"alias\":" + JsonString(Utf8FromWide(alias.c_str())) +
            ",\"mode\":" + JsonString(Utf8FromWide(MciAnswer(L"status " + alias + L" mode").c_str())) +
            ",\"length\":" + NumberOrText(MciAnswer(L"status " + alias + L" length")) + "}";
  }
  return list + "]";
}

}  // namespace

void RecordSnapshot(HWND topLevel, HWND view) {
  RECT windowRect{};
  RECT client{};
  (void)GetWindowRect(topLevel, &windowRect);  // failures leave empty rectangles
  (void)GetClientRect(topLevel, &client);
  WINDOWPLACEMENT placement{};
  // Must be set before the call: GetWindowPlacement checks it and fails otherwise.
  placement.length = sizeof(placement);
  (void)GetWindowPlacement(topLevel, &placement);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  (void)GetMonitorInfoW(MonitorFromWindow(topLevel, MONITOR_DEFAULTTONEAREST), &monitor);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  (void)GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  DWORD handleCount = 0;
  (void)GetProcessHandleCount(GetCurrentProcess(), &handleCount);

  // The styles pass through DWORD so that a set top bit is not sign-extended: WS_POPUP gives
  // 0x80000000, not sixteen digits. GetFocus sees only the calling thread's focus, so
  // contentFocused needs a call on the view's thread.
  TranscriptLine("snapshot")
      .AddString("title", WindowTitle(topLevel))
      .AddString("class", ClassName(topLevel))
      .AddBool("visible", IsWindowVisible(topLevel) != FALSE)
      .AddBool("iconic", IsIconic(topLevel) != FALSE)
      .AddBool("zoomed", IsZoomed(topLevel) != FALSE)
      .AddString("style", HexWord(static_cast<DWORD>(GetWindowLongW(topLevel, GWL_STYLE))))
      .AddString("exstyle", HexWord(static_cast<DWORD>(GetWindowLongW(topLevel, GWL_EXSTYLE))))
      .AddRaw("rect", RectJson(windowRect))
      .AddRaw("client", "[" + std::to_string(client.right - client.left) + "," +
                            std::to_string(client.bottom - client.top) + "]")
      .AddInt("showCmd", placement.showCmd)
      .AddRaw("normal", RectJson(placement.rcNormalPosition))
      .AddBool("foreground", GetForegroundWindow() == topLevel)
      .AddRaw("monitor", RectJson(monitor.rcMonitor))
      .AddBool("contentFocused", view != nullptr && GetFocus() == view)
      .AddBool("trayIcon", TrayIconExists(topLevel))
      .AddRaw("mci", OpenMciDevices())
      .AddInt("pagefileBytes", static_cast<std::int64_t>(memory.PagefileUsage))
      .AddInt("handles", handleCount)
      .AddInt("gdi", GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
      .AddInt("user", GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS))
      .Write();
}

}  // namespace standin
