// Fixtures shared by the Win32Window tests: a subclass that records its hooks
// and messages, and helpers for the thread's message queue.
#ifndef TAVOLINIX_TESTS_UNIT_WINDOW_WINDOW_TEST_SUPPORT_H_
#define TAVOLINIX_TESTS_UNIT_WINDOW_WINDOW_TEST_SUPPORT_H_

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/common/unique_handle.h"
#include "host/window/win32_window.h"

namespace tavolinix {

using UniqueWindow = UniqueHandle<HWND, &DestroyWindow>;

// A Win32Window whose hooks write one line each into `hooks`, saying whether
// the object had a window at the time, and whose handler records every
// message before passing it on to the base.
class RecordingWindow : public Win32Window {
 public:
  std::vector<std::string> hooks;
  std::vector<UINT> messages;
  // What AfterCreate returns.
  bool afterCreateResult = true;
  // Runs inside AfterCreate, for tests that look at the state at that moment.
  std::function<void()> onAfterCreate;

  // Opens a small window, for tests where its size does not matter.
  bool OpenSmall() { return Open(L"window test", WindowPoint{20, 30}, WindowSize{400, 300}); }

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    messages.push_back(message);
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }
  bool AfterCreate() override {
    hooks.push_back(IsWindowVisible(NativeHandle()) ? "AfterCreate visible" : "AfterCreate hidden");
    if (onAfterCreate) onAfterCreate();
    return afterCreateResult;
  }
  void BeforeDestroy() override {
    hooks.push_back(NativeHandle() != nullptr ? "BeforeDestroy with window"
                                              : "BeforeDestroy without window");
  }
};

// Names each case of a parameterized test after its row's `name`.
struct RowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

// Removes a pending quit message from this thread's queue. Returns whether
// there was one; its exit code goes to `exitCode`.
inline bool TakeQuitMessage(WPARAM* exitCode) {
  MSG message{};
  if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
  *exitCode = message.wParam;
  return true;
}

// Returns a child window with an unrelated parent and a size of 10 by 10, for
// AttachContent to adopt.
inline HWND MakeContentCandidate(HWND stash) {
  return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, stash, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Returns a hidden top-level window that holds content candidates until they
// are attached.
inline UniqueWindow MakeStash() {
  return UniqueWindow(CreateWindowExW(0, L"STATIC", L"stash", WS_OVERLAPPED, 0, 0, 100, 100,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

}  // namespace tavolinix

#endif  // TAVOLINIX_TESTS_UNIT_WINDOW_WINDOW_TEST_SUPPORT_H_
