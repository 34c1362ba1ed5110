// A window that a launch takes for a running instance: the host's window
// class and a title of the test's, on a thread of its own with a message
// loop, as another process's window would be. A launch's sends then wait for
// that thread, never for the test's, and the test can make it stop answering.
#ifndef TAVOLINIX_TESTS_UNIT_FLUTTER_WINDOW_FAKE_INSTANCE_H_
#define TAVOLINIX_TESTS_UNIT_FLUTTER_WINDOW_FAKE_INSTANCE_H_

#include <windows.h>

#include <atomic>

#include "host/common/unique_handle.h"

namespace testing_support {

class FakeInstance {
 public:
  explicit FakeInstance(const wchar_t* title);
  ~FakeInstance();
  FakeInstance(const FakeInstance&) = delete;
  FakeInstance& operator=(const FakeInstance&) = delete;

  HWND Get() const { return window; }
  // Sets the readiness mark the way the instance does.
  void MarkReady();
  // Makes the window's thread stop taking messages until Resume; returns
  // once it has stopped.
  void Block();
  // From now on, each link arrival keeps its sender waiting until Resume.
  void StallLinks() { stallLinks = true; }
  // Lets a blocked or stalled window's thread go on.
  void Resume();

  // Links (app_links' WM_COPYDATA) that arrived while the window was marked
  // ready, and while it was not.
  std::atomic<int> linksReady{0};
  std::atomic<int> linksUnready{0};

 private:
  static DWORD WINAPI Run(void* self);
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // Waits (with a hang guard) until Resume.
  void WaitForResume();

  const wchar_t* title;
  HWND window = nullptr;
  bool registeredClass = false;
  std::atomic<bool> stallLinks{false};
  tavolinix::UniqueKernelHandle created{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  tavolinix::UniqueKernelHandle blocked{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  tavolinix::UniqueKernelHandle resumed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  tavolinix::UniqueKernelHandle thread;
  DWORD threadId = 0;
};

}  // namespace testing_support

#endif  // TAVOLINIX_TESTS_UNIT_FLUTTER_WINDOW_FAKE_INSTANCE_H_
