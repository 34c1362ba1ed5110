// baseline_window.exe: the least a GUI program does to put a window on the
// screen: register a class, create and show a window, and exit at its first
// WM_PAINT. The memory and idle figures of Tavolinix.exe are ratios against
// this program, measured in the same run, and the start-up figure is shown
// against it beside its floor (floor_window.cpp).
//
// At the first paint it appends one line to the result file
// (TAVOLINIX_BENCH_RESULT): `entryEpochMs` (wWinMain entered), `paintEpochMs`
// (first WM_PAINT), and `pagefileBytes` / `peakPagefileBytes` from
// GetProcessMemoryInfo. With the argument "--stay-open" it keeps the window
// after that line, idle until it is closed: the baseline of the idle figure.
// Exit code 0 after the paint (or the close), 1 when the window could not be
// made, 2 when the line could not be written.
#include <windows.h>

#include <cwchar>

#include "bench/host_window_geometry.h"
#include "bench/result_line.h"

namespace {

constexpr wchar_t kClassName[] = L"TAVOLINIX_BENCH_BASELINE_WINDOW";
constexpr wchar_t kTitle[] = L"Tavolinix baseline";

constexpr wchar_t kStayOpenArgument[] = L"--stay-open";

constexpr int kExitPainted = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitNotRecorded = 2;

// Set when wWinMain is entered, written at the first paint.
double entryEpochMs = 0;
// Whether the window stays after its first paint.
bool stayOpen = false;
// Whether the first paint has been recorded.
bool painted = false;
// Whether the result line reached the file.
bool recorded = false;

// Writes the result line of the first paint; returns whether it was written.
bool RecordFirstPaint() {
  const double paintEpochMs = bench::EpochMilliseconds();
  return bench::ResultLine()
      .AddNumber("entryEpochMs", entryEpochMs)
      .AddNumber("paintEpochMs", paintEpochMs)
      .AddProcessMemory()
      .Write();
}

// Paints nothing but validates the update region; records the first paint
// and, unless the window stays open, ends the program there.
void Paint(HWND window) {
  PAINTSTRUCT paint;
  (void)BeginPaint(window, &paint);
  EndPaint(window, &paint);
  if (painted) return;
  painted = true;
  recorded = RecordFirstPaint();
  if (!stayOpen) (void)DestroyWindow(window);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t* arguments, int) {
  entryEpochMs = bench::EpochMilliseconds();
  stayOpen = std::wcscmp(arguments, kStayOpenArgument) == 0;

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  if (RegisterClassW(&windowClass) == 0) return kExitNoWindow;

  const HWND window =
      CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, bench::kHostLeft, bench::kHostTop,
                      bench::kHostWidth, bench::kHostHeight, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return kExitNoWindow;
  (void)ShowWindow(window, SW_SHOWNORMAL);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    (void)TranslateMessage(&message);
    (void)DispatchMessageW(&message);
  }
  return recorded ? kExitPainted : kExitNotRecorded;
}
