#include "tests/unit/flutter_window/fake_instance.h"

#include "host/window/window_class_registry.h"

namespace testing_support {

namespace {

constexpr wchar_t kReadyProperty[] = L"Tavolinix.ReadyForHandoff";
// Posted to the window: its thread then waits for Resume.
constexpr UINT kBlockMessage = WM_APP + 1;
// A guard against a test that never resumes: the thread goes on after it.
constexpr DWORD kLongestBlockMs = 120000;
constexpr DWORD kStartBoundMs = 10000;

}  // namespace

FakeInstance::FakeInstance(const wchar_t* windowTitle) : title(windowTitle) {
  thread.Reset(CreateThread(nullptr, 0, &Run, this, 0, &threadId));
  if (thread) (void)WaitForSingleObject(created.Get(), kStartBoundMs);
}

FakeInstance::~FakeInstance() {
  Resume();
  (void)PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  if (thread) (void)WaitForSingleObject(thread.Get(), kStartBoundMs);
  // The class goes with the window: the host's window class registry of
  // later tests must register its own under the same name.
  if (registeredClass) (void)UnregisterClassW(tavolinix::kWindowClassName, nullptr);
}

void FakeInstance::MarkReady() { (void)SetPropW(window, kReadyProperty, reinterpret_cast<HANDLE>(1)); }

void FakeInstance::Block() {
  (void)ResetEvent(resumed.Get());
  (void)ResetEvent(blocked.Get());
  // NOTE: a message sent meanwhile is handled before a posted one, so the
  // thread is blocked only once it says so.
  (void)PostMessageW(window, kBlockMessage, 0, 0);
  (void)WaitForSingleObject(blocked.Get(), kStartBoundMs);
}

void FakeInstance::Resume() { (void)SetEvent(resumed.Get()); }

void FakeInstance::WaitForResume() { (void)WaitForSingleObject(resumed.Get(), kLongestBlockMs); }

DWORD WINAPI FakeInstance::Run(void* parameter) {
  auto* self = static_cast<FakeInstance*>(parameter);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &DefWindowProcW;
  windowClass.lpszClassName = tavolinix::kWindowClassName;
  // It may exist already (a FlutterWindow of this process lives): the
  // procedure is replaced below either way.
  self->registeredClass = RegisterClassW(&windowClass) != 0;
  self->window = CreateWindowExW(0, tavolinix::kWindowClassName, self->title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
  (void)SetWindowLongPtrW(self->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  (void)SetWindowLongPtrW(self->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
  (void)SetEvent(self->created.Get());
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) (void)DispatchMessageW(&message);
  (void)RemovePropW(self->window, kReadyProperty);
  (void)DestroyWindow(self->window);
  return 0;
}

LRESULT CALLBACK FakeInstance::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<FakeInstance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case kBlockMessage:
      (void)SetEvent(self->blocked.Get());
      self->WaitForResume();
      return 0;
    case WM_COPYDATA:
      ++(GetPropW(hwnd, kReadyProperty) != nullptr ? self->linksReady : self->linksUnready);
      if (self->stallLinks) self->WaitForResume();
      return TRUE;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace testing_support
