// Win32Window's creation, disposal and class registration, with real windows.
#include <windows.h>

#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/window/live_window_count.h"
#include "host/window/win32_window.h"
#include "host/window/window_class_registry.h"
#include "tests/unit/window/window_test_support.h"

namespace tavolinix {
namespace {

using ::testing::ElementsAre;

constexpr wchar_t kClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

// Returns whether Windows knows the window class of this executable.
bool ClassExists() {
  WNDCLASSW windowClass{};
  return GetClassInfoW(GetModuleHandleW(nullptr), kClassName, &windowClass) != FALSE;
}

// Makes the engine stand-in answer `dpi` for every monitor while alive.
class StandinDpiOverride {
 public:
  explicit StandinDpiOverride(UINT dpi) {
    SetEnvironmentVariableA("TAVOLINIX_STANDIN_DPI", std::to_string(dpi).c_str());
  }
  ~StandinDpiOverride() { SetEnvironmentVariableA("TAVOLINIX_STANDIN_DPI", nullptr); }
};

struct ScalingCase {
  const char* name;
  UINT dpi;
  WindowPoint origin;
  WindowSize size;
  WindowPoint expectedOrigin;
  WindowSize expectedSize;
};

class OpenScaling : public ::testing::TestWithParam<ScalingCase> {};

// The whole window rectangle, frame included, is the logical one scaled and
// truncated toward zero.
TEST_P(OpenScaling, CreatesTheWindowAtTheScaledRectangle) {
  const ScalingCase& row = GetParam();
  const StandinDpiOverride dpi(row.dpi);
  RecordingWindow window;

  ASSERT_TRUE(window.Open(L"scaling", row.origin, row.size));

  RECT actual{};
  ASSERT_TRUE(GetWindowRect(window.NativeHandle(), &actual));
  EXPECT_EQ(actual.left, row.expectedOrigin.x);
  EXPECT_EQ(actual.top, row.expectedOrigin.y);
  EXPECT_EQ(actual.right - actual.left, row.expectedSize.width);
  EXPECT_EQ(actual.bottom - actual.top, row.expectedSize.height);
}

INSTANTIATE_TEST_SUITE_P(
    Dpi, OpenScaling,
    ::testing::Values(
        ScalingCase{"At96", 96, {50, 50}, {1600, 900}, {50, 50}, {1600, 900}},
        // 62.5 truncates to 62.
        ScalingCase{"At120", 120, {50, 50}, {1600, 900}, {62, 62}, {2000, 1125}},
        ScalingCase{"At144", 144, {50, 50}, {1600, 900}, {75, 75}, {2400, 1350}},
        // -62.5 truncates toward zero: -62, not -63.
        ScalingCase{"NegativeOriginAt120", 120, {-50, -50}, {1600, 900}, {-62, -62}, {2000, 1125}},
        // 8.75 and 1003.75 would round up; truncation keeps 8 and 1003.
        ScalingCase{"FractionsAt120", 120, {7, 9}, {803, 601}, {8, 11}, {1003, 751}}),
    RowName());

TEST(Win32WindowOpen, KeepsTheWindowHiddenUntilRevealed) {
  RecordingWindow window;
  ASSERT_TRUE(window.OpenSmall());
  const HWND native = window.NativeHandle();
  ASSERT_TRUE(IsWindow(native));
  EXPECT_FALSE(IsWindowVisible(native));
  EXPECT_EQ(GetWindowLongPtrW(native, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&window));

  // Reveal reports whether the window was visible before.
  EXPECT_FALSE(window.Reveal());
  EXPECT_TRUE(IsWindowVisible(native));
  EXPECT_TRUE(window.Reveal());
}

TEST(Win32WindowHooks, RunInOrderThroughOpenReopenAndDispose) {
  RecordingWindow window;
  window.SetExitOnClose(true);

  ASSERT_TRUE(window.OpenSmall());
  EXPECT_THAT(window.hooks, ElementsAre("BeforeDestroy without window", "AfterCreate hidden"));
  WPARAM exitCode = 99;
  EXPECT_FALSE(TakeQuitMessage(&exitCode)) << "a first Open has no window to destroy";

  // Opening again destroys the first window; its WM_DESTROY runs the hook
  // once more and, with exit-on-close, posts the quit message.
  const HWND first = window.NativeHandle();
  window.hooks.clear();
  ASSERT_TRUE(window.OpenSmall());
  EXPECT_THAT(window.hooks, ElementsAre("BeforeDestroy with window", "BeforeDestroy without window",
                                        "AfterCreate hidden"));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_NE(window.NativeHandle(), first);
  ASSERT_TRUE(TakeQuitMessage(&exitCode));
  EXPECT_EQ(exitCode, 0u);

  const HWND second = window.NativeHandle();
  window.hooks.clear();
  window.Dispose();
  EXPECT_THAT(window.hooks,
              ElementsAre("BeforeDestroy with window", "BeforeDestroy without window"));
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(window.NativeHandle(), nullptr);
  EXPECT_TRUE(TakeQuitMessage(&exitCode));

  // Nothing left to destroy: the hook runs, and no quit message follows.
  window.hooks.clear();
  window.Dispose();
  EXPECT_THAT(window.hooks, ElementsAre("BeforeDestroy without window"));
  EXPECT_FALSE(TakeQuitMessage(&exitCode));
}

class ClosedByTheUser : public ::testing::TestWithParam<bool> {};

// WM_CLOSE reaching DefWindowProcW destroys the window outside Dispose.
TEST_P(ClosedByTheUser, PostsTheQuitMessageOnlyWithExitOnClose) {
  const bool exitOnClose = GetParam();
  RecordingWindow window;
  ASSERT_TRUE(window.OpenSmall());
  window.SetExitOnClose(exitOnClose);
  window.hooks.clear();

  EXPECT_EQ(SendMessageW(window.NativeHandle(), WM_CLOSE, 0, 0), 0);

  EXPECT_THAT(window.hooks, ElementsAre("BeforeDestroy without window"));
  EXPECT_EQ(window.NativeHandle(), nullptr);
  WPARAM exitCode = 99;
  EXPECT_EQ(TakeQuitMessage(&exitCode), exitOnClose);
  if (exitOnClose) {
    EXPECT_EQ(exitCode, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(ExitOnClose, ClosedByTheUser, ::testing::Bool());

TEST(Win32WindowOpen, ReturnsAfterCreatesFalseAndKeepsTheHiddenWindow) {
  RecordingWindow window;
  window.afterCreateResult = false;

  EXPECT_FALSE(window.OpenSmall());

  const HWND native = window.NativeHandle();
  EXPECT_TRUE(IsWindow(native));
  EXPECT_FALSE(IsWindowVisible(native));
  window.Dispose();
  EXPECT_FALSE(IsWindow(native));
}

TEST(Win32WindowOpen, FailsWithoutAfterCreateWhenTheWindowCannotBeCreated) {
  RecordingWindow window;
  // The registry believes the class is registered while Windows no longer
  // knows it, so CreateWindowExW fails.
  (void)WindowClassRegistry::Instance().EnsureRegistered();
  ASSERT_TRUE(UnregisterClassW(kClassName, GetModuleHandleW(nullptr)));

  EXPECT_FALSE(window.OpenSmall());

  EXPECT_THAT(window.hooks, ElementsAre("BeforeDestroy without window"));
  EXPECT_EQ(window.NativeHandle(), nullptr);
}

TEST(WindowClassRegistry, RegistersTheClassAsTheWindowNeedsIt) {
  RecordingWindow window;
  ASSERT_TRUE(window.OpenSmall());

  WNDCLASSW windowClass{};
  ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), kClassName, &windowClass));
  EXPECT_EQ(windowClass.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(windowClass.lpfnWndProc, &Win32Window::WindowProcedure);
  EXPECT_EQ(windowClass.cbClsExtra, 0);
  EXPECT_EQ(windowClass.cbWndExtra, 0);
  EXPECT_EQ(windowClass.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  // A test executable has no icon 101: the class takes the NULL unchanged.
  EXPECT_EQ(windowClass.hIcon, nullptr);
  EXPECT_EQ(windowClass.hbrBackground, nullptr);
  EXPECT_EQ(windowClass.lpszMenuName, nullptr);
}

TEST(WindowClassRegistry, IsSharedByLiveObjectsAndUnregisteredByTheLast) {
  WindowClassRegistry& registry = WindowClassRegistry::Instance();
  ASSERT_EQ(liveWindowCount, 0);
  ASSERT_FALSE(registry.registered);
  ASSERT_FALSE(ClassExists());

  auto first = std::make_unique<RecordingWindow>();
  auto second = std::make_unique<RecordingWindow>();
  EXPECT_EQ(liveWindowCount, 2);
  ASSERT_TRUE(first->OpenSmall());
  ASSERT_TRUE(second->OpenSmall());
  EXPECT_TRUE(registry.registered);

  // Destroying one object with its window leaves the class to the other.
  first.reset();
  EXPECT_EQ(liveWindowCount, 1);
  EXPECT_TRUE(registry.registered);
  EXPECT_TRUE(ClassExists());

  // A WM_DESTROY while an object is alive leaves it registered too.
  second->Dispose();
  EXPECT_TRUE(registry.registered);
  EXPECT_TRUE(ClassExists());

  second.reset();
  EXPECT_EQ(liveWindowCount, 0);
  EXPECT_FALSE(registry.registered);
  EXPECT_FALSE(ClassExists());

  // A later Open registers it again; the last object destroyed together with
  // its window unregisters it once the window is gone.
  {
    RecordingWindow third;
    ASSERT_TRUE(third.OpenSmall());
    EXPECT_TRUE(registry.registered);
    EXPECT_TRUE(ClassExists());
  }
  EXPECT_FALSE(registry.registered);
  EXPECT_FALSE(ClassExists());
}

}  // namespace
}  // namespace tavolinix
