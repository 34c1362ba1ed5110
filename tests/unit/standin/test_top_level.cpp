/*
 * Provides a plain top-level window that hosts the view and records what reaches it. Creation
 * stores the object's pointer in the window, and the window procedure uses it to route each
 * message to the object, which logs it before acting on it. Host creates the engine and view,
 * parents the view, and arranges for the window to be shown by the next frame callback, so the
 * window stays hidden until a frame is produced. The controller is handed to the caller, who
 * destroys it before this window goes away.
 */
#include "tests/unit/standin/test_top_level.h"

namespace standin_test {

namespace {

void RegisterTestClass(WNDPROC windowProc) {
  // The static initializer registers the class once per process; later calls reuse it and ignore
  // their argument.
  static const bool registered = [windowProc] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    return RegisterClassW(&windowClass) != 0;
  }();
  (void)registered;
}

}  // namespace

TestTopLevel::TestTopLevel(int width, int height) {
  RegisterTestClass(&WindowProc);
  RECT frame{0, 0, width, height};
  // Grows the rectangle from client size to outer size. Its left and top become negative, so the
  // window size below is taken from the differences.
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  hwnd_ = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, 40, 40, frame.right - frame.left,
                          frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

TestTopLevel::~TestTopLevel() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

FlutterDesktopViewControllerRef TestTopLevel::Host(int width, int height) {
  FlutterDesktopEngineProperties properties{};
  properties.assets_path = L"data\\flutter_assets";
  properties.icu_data_path = L"data\\icudtl.dat";
  properties.aot_library_path = L"data\\app.so";
  properties.dart_entrypoint = "";
  FlutterDesktopViewControllerRef controller =
      FlutterDesktopViewControllerCreate(width, height, FlutterDesktopEngineCreate(&properties));
  // Without a controller there is no view to parent, and the window stays hidden.
  if (controller == nullptr) return nullptr;
  view_ = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller));
  SetParent(view_, hwnd_);
  RECT client{};
  GetClientRect(hwnd_, &client);
  MoveWindow(view_, 0, 0, client.right, client.bottom, TRUE);
  SetFocus(view_);
  ShowAfterNextFrame(FlutterDesktopViewControllerGetEngine(controller));
  return controller;
}

void TestTopLevel::ShowAfterNextFrame(FlutterDesktopEngineRef engine) {
  FlutterDesktopEngineSetNextFrameCallback(engine, &OnNextFrame, this);
}

void TestTopLevel::OnNextFrame(void* self) {
  auto* window = static_cast<TestTopLevel*>(self);
  // Must run before ShowWindow, or the window would always look visible. The post-increment limits
  // the check to the first callback.
  if (window->frameCallbacks_++ == 0) window->hiddenAtFirstFrame_ = !IsWindowVisible(window->hwnd_);
  ShowWindow(window->hwnd_, SW_SHOWNORMAL);
  SetFocus(window->view_);
}

std::vector<ReceivedMessage> TestTopLevel::Received(UINT message) const {
  std::vector<ReceivedMessage> matching;
  for (const ReceivedMessage& received : received_) {
    if (received.message == message) matching.push_back(received);
  }
  return matching;
}

LRESULT CALLBACK TestTopLevel::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<TestTopLevel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // hwnd_ is assigned only after CreateWindowExW returns, so messages sent during creation get
  // default handling and are not recorded.
  if (window == nullptr || window->hwnd_ != hwnd) return DefWindowProcW(hwnd, message, wparam, lparam);
  return window->Handle(message, wparam, lparam);
}

LRESULT TestTopLevel::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  received_.push_back(ReceivedMessage{message, wparam, lparam});
  switch (message) {
    case kOpenMenuMessage:
      menuChoices_.push_back(OpenMenu());
      return 0;
    case kAnswerMessage:
      return kAnswer;
    case WM_DPICHANGED:
      // The rectangle belongs to the sender, so it is copied while the message is being handled.
      dpiRect_ = *reinterpret_cast<const RECT*>(lparam);
      return 0;
    case WM_CLOSE:
      return 0;  // recorded only: the test owns the window's lifetime
    case WM_NCDESTROY: {
      // Keeps the handle for the default handling, then clears the member so that the destructor
      // does not destroy the window twice.
      const HWND ending = hwnd_;
      hwnd_ = nullptr;
      return DefWindowProcW(ending, message, wparam, lparam);
    }
    default:
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

UINT TestTopLevel::OpenMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kMenuOpenId, L"Open");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kMenuExitId, L"Exit");
  SetForegroundWindow(hwnd_);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message. It
  // blocks until the menu closes and returns 0 when nothing was chosen.
  const UINT choice = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, 100, 100, 0, hwnd_, nullptr));
  DestroyMenu(menu);
  return choice;
}

std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // Cuts at the last backslash and drops it, so callers add their own: C:\t\a.exe gives C:\t.
  return folder.substr(0, folder.find_last_of(L'\\'));
}

}  // namespace standin_test
