// Test support: a plain top-level window standing in for the host's window,
// with the stand-in's view as its content, recording what reaches it.
#ifndef TAVOLINIX_TESTS_UNIT_STANDIN_TEST_TOP_LEVEL_H_
#define TAVOLINIX_TESTS_UNIT_STANDIN_TEST_TOP_LEVEL_H_

#include <windows.h>

#include <string>
#include <vector>

#include "host/engine/flutter_desktop_api.h"

namespace standin_test {

// Messages the window understands, as a host's would.
constexpr UINT kOpenMenuMessage = WM_APP + 5;    // opens "Open", separator, "Exit"
constexpr UINT kAnswerMessage = WM_APP + 7;      // answered with kAnswer
constexpr LRESULT kAnswer = 42;
constexpr UINT kMenuOpenId = 40001;
constexpr UINT kMenuExitId = 40002;
constexpr wchar_t kTitle[] = L"Standin Test";
constexpr wchar_t kClassName[] = L"StandinTestTopLevel";

struct ReceivedMessage {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

class TestTopLevel {
 public:
  // Creates the window hidden, with a client area of `width` by `height`.
  TestTopLevel(int width, int height);
  ~TestTopLevel();
  TestTopLevel(const TestTopLevel&) = delete;
  TestTopLevel& operator=(const TestTopLevel&) = delete;

  HWND Hwnd() const { return hwnd_; }

  // Creates an engine on the demo bundle and its view controller, and makes
  // the view this window's content as the host does (SetParent, MoveWindow,
  // focus); the next-frame callback shows the window. Null when refused.
  FlutterDesktopViewControllerRef Host(int width, int height);

  // Returns the messages of `message` that reached the window.
  std::vector<ReceivedMessage> Received(UINT message) const;
  // The commands chosen in the popup menus, 0 for none, in order.
  const std::vector<UINT>& MenuChoices() const { return menuChoices_; }
  // How often the next-frame callback ran, and whether the window was still
  // hidden when it ran first.
  int FrameCallbacks() const { return frameCallbacks_; }
  bool HiddenAtFirstFrame() const { return hiddenAtFirstFrame_; }
  // The rectangle a WM_DPICHANGED pointed at.
  RECT DpiRect() const { return dpiRect_; }

  // Sets the next-frame callback of `engine` to this window's.
  void ShowAfterNextFrame(FlutterDesktopEngineRef engine);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static void OnNextFrame(void* self);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  UINT OpenMenu();

  HWND hwnd_ = nullptr;
  HWND view_ = nullptr;
  std::vector<ReceivedMessage> received_;
  std::vector<UINT> menuChoices_;
  int frameCallbacks_ = 0;
  bool hiddenAtFirstFrame_ = false;
  RECT dpiRect_{};
};

// Returns the folder of the test executable (where the demo bundle lies).
std::wstring ExecutableFolder();

}  // namespace standin_test

#endif  // TAVOLINIX_TESTS_UNIT_STANDIN_TEST_TOP_LEVEL_H_
