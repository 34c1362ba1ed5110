// floor_window.exe: the floor of the start-up figure. The least a program
// does to show the engine's first frame in a window, which the host cannot
// start without: it imports the host's engine and plugin libraries
// (host_library_imports.cpp), creates the engine on the bundle beside it and
// a view controller, puts the view into a hidden window, and shows the window
// when the engine has produced its first frame, as the host does. Then it
// appends one line to the result file (TAVOLINIX_BENCH_RESULT): `entryEpochMs`
// (wWinMain entered), `shownEpochMs` (the window shown at the first frame),
// and `pagefileBytes` / `peakPagefileBytes`, and exits. With the argument
// "--stay-open" it keeps the window, idle, until it is ended: the floor of the
// idle figure, with the engine and its view running as in the host. With
// "--stay-open PROGRAM" (a full path) it also starts PROGRAM once the shown
// window has been painted, as the host starts its watchdog: from a one-shot
// timer, by full path, inheriting nothing.
//
// Its first frame is timed like the host's: by the engine stand-in's
// transcript line. What the host does beyond this (single-instance lock,
// launch bundle, DPI-aware sizing, plugins, channels, tray, diagnostics) is
// its own cost.
//
// Exit code 0 after the line is written, 1 when the engine, its view or the
// window could not be made, 2 when the line could not be written.
#include <windows.h>

#include <cwchar>
#include <string>

#include "bench/host_window_geometry.h"
#include "bench/result_line.h"
#include "host/common/program_start.h"
#include "host/engine/flutter_desktop_api.h"

namespace {

constexpr wchar_t kClassName[] = L"TAVOLINIX_BENCH_FLOOR_WINDOW";
constexpr wchar_t kTitle[] = L"Tavolinix floor";

constexpr wchar_t kStayOpenArgument[] = L"--stay-open";
constexpr UINT_PTR kStartProgramTimerId = 1;

constexpr int kExitShown = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitNotRecorded = 2;

double entryEpochMs = 0;
// Whether the window stays after its first frame.
bool stayOpen = false;
// What to start after the first frame's paint, if anything.
std::wstring programToStart;
bool recorded = false;

bool RecordShown() {
  const double shownEpochMs = bench::EpochMilliseconds();
  return bench::ResultLine()
      .AddNumber("entryEpochMs", entryEpochMs)
      .AddNumber("shownEpochMs", shownEpochMs)
      .AddProcessMemory()
      .Write();
}

// The engine's next-frame callback: the window is shown at its first frame
// and, unless it stays open, the program ends there (the view controller goes
// first, then the window, with the process).
void OnFirstFrame(void* window) {
  (void)ShowWindow(static_cast<HWND>(window), SW_SHOWNORMAL);
  recorded = RecordShown();
  if (!stayOpen) PostQuitMessage(0);
  // NOTE: WM_TIMER comes only once no posted message and no paint is
  // pending, so the program starts after the shown window's paint.
  if (!programToStart.empty()) {
    (void)SetTimer(static_cast<HWND>(window), kStartProgramTimerId, USER_TIMER_MINIMUM, nullptr);
  }
}

// Starts the program once; a failure shows in the bench as no such process.
void StartProgram(HWND window) {
  (void)KillTimer(window, kStartProgramTimerId);  // a one-shot
  DWORD error = ERROR_SUCCESS;
  (void)tavolinix::StartProgramByFullPath(programToStart, error);  // its handle closes at once
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER && wparam == kStartProgramTimerId) {
    StartProgram(window);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Reads "--stay-open [PROGRAM]".
void ReadArguments(const wchar_t* arguments) {
  const std::size_t length = std::wcslen(kStayOpenArgument);
  stayOpen = std::wcsncmp(arguments, kStayOpenArgument, length) == 0 &&
             (arguments[length] == L'\0' || arguments[length] == L' ');
  if (!stayOpen || arguments[length] != L' ') return;
  programToStart = arguments + length + 1;
  // `wine` quotes an argument that holds a space.
  if (programToStart.size() >= 2 && programToStart.front() == L'"' && programToStart.back() == L'"') {
    programToStart = programToStart.substr(1, programToStart.size() - 2);
  }
}

// The bundle's path beside the executable, as the host resolves it.
std::wstring BesideExecutable(const wchar_t* relative) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1) + relative;
}

// Owns the view controller (and through it the engine) for the run.
struct ViewControllerOwner {
  FlutterDesktopViewControllerRef controller;
  ~ViewControllerOwner() {
    if (controller != nullptr) FlutterDesktopViewControllerDestroy(controller);
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t* arguments, int) {
  entryEpochMs = bench::EpochMilliseconds();
  ReadArguments(arguments);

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

  const std::wstring assets = BesideExecutable(L"data\\flutter_assets");
  const std::wstring icu = BesideExecutable(L"data\\icudtl.dat");
  const std::wstring aot = BesideExecutable(L"data\\app.so");
  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = assets.c_str();
  properties.icu_data_path = icu.c_str();
  properties.aot_library_path = aot.c_str();
  properties.dart_entrypoint = "";
  const FlutterDesktopEngineRef engine = FlutterDesktopEngineCreate(&properties);
  if (engine == nullptr) return kExitNoWindow;
  RECT client;
  (void)GetClientRect(window, &client);
  // The controller owns the engine from here, also when it fails.
  const ViewControllerOwner owner{
      FlutterDesktopViewControllerCreate(client.right - client.left, client.bottom - client.top, engine)};
  if (owner.controller == nullptr) return kExitNoWindow;
  const HWND view = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(owner.controller));
  (void)SetParent(view, window);
  (void)MoveWindow(view, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
  (void)SetFocus(view);

  FlutterDesktopEngineSetNextFrameCallback(engine, &OnFirstFrame, window);
  FlutterDesktopViewControllerForceRedraw(owner.controller);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    (void)TranslateMessage(&message);
    (void)DispatchMessageW(&message);
  }
  return recorded ? kExitShown : kExitNotRecorded;
}
