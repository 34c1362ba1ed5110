// ApplySystemTheme and the messages that trigger it. Wine's
// DwmSetWindowAttribute changes nothing visible, so the DWM call is recorded
// through its seam; the setting is real, in the test prefix's registry.
#include "host/window/system_theme.h"

#include <windows.h>

#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/window/dwm_window_attribute.h"
#include "tests/unit/window/window_test_support.h"

namespace tavolinix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";

// Gives "AppsUseLightTheme" a value for one test, then puts back what was
// there before (or deletes it when there was nothing).
class AppThemeSettingOverride {
 public:
  // Accepts a value of whatever type and keeps the type beside the bytes, so that the destructor
  // can write back the same kind of value.
  AppThemeSettingOverride() {
    // Holds the buffer's capacity going in and the number of bytes stored coming out.
    DWORD size = sizeof(saved_);
    savedExists_ = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme,
                                RRF_RT_ANY, &savedType_, saved_, &size) == ERROR_SUCCESS;
    savedSize_ = size;
  }
  ~AppThemeSettingOverride() {
    if (savedExists_) {
      (void)RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, savedType_,
                            saved_, savedSize_);
    } else {
      Remove();
    }
  }
  AppThemeSettingOverride(const AppThemeSettingOverride&) = delete;
  AppThemeSettingOverride& operator=(const AppThemeSettingOverride&) = delete;

  // A failed ASSERT leaves just this method: the test is marked as failed but its body goes on.
  void SetDword(DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, REG_DWORD,
                              &value, sizeof(value)),
              ERROR_SUCCESS);
  }
  void SetString(const wchar_t* text) {
    // Counts bytes and includes the terminating null. L"0" gives (1 + 1) * 2 = 4, the size of a
    // DWORD, so the size alone would not tell the two kinds of value apart.
    const DWORD size = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, REG_SZ,
                              text, size),
              ERROR_SUCCESS);
  }
  void Remove() {
    // Missing already is as good as removed.
    (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme);
  }

 private:
  bool savedExists_ = false;
  DWORD savedType_ = REG_NONE;
  BYTE saved_[256] = {};
  DWORD savedSize_ = 0;
};

// Holds a copy of the flag, since the pointer passed to the DWM function need not stay valid after
// the call.
struct DwmCall {
  HWND window;
  DWORD attribute;
  BOOL value;
  DWORD size;
};

// Takes the place of DwmSetWindowAttribute while alive and records each call.
// With `rejectAttribute20` it fails attribute 20 the way Windows 10 before
// build 19041 does.
class DwmCallRecorder {
 public:
  explicit DwmCallRecorder(bool rejectAttribute20 = false)
      : rejectAttribute20_(rejectAttribute20) {
    // Set before the replacement goes in, because Record reaches its recorder through this
    // pointer. One recorder can be active at a time.
    active_ = this;
    previous_ = ReplaceDwmSetWindowAttribute(&Record);
  }
  // Undoes the constructor in reverse: the previous function is back in place before active_
  // becomes null, so Record is not entered without a recorder.
  ~DwmCallRecorder() {
    (void)ReplaceDwmSetWindowAttribute(previous_);
    active_ = nullptr;
  }
  DwmCallRecorder(const DwmCallRecorder&) = delete;
  DwmCallRecorder& operator=(const DwmCallRecorder&) = delete;

  // Returns (attribute, value) of each call, after checking that every call
  // went to `window` with a 4-byte BOOL.
  std::vector<std::pair<DWORD, BOOL>> WritesTo(HWND window) const {
    // EXPECT lets the loop go on after a mismatch, so one run reports each wrong call.
    std::vector<std::pair<DWORD, BOOL>> writes;
    for (const DwmCall& call : calls) {
      EXPECT_EQ(call.window, window);
      EXPECT_EQ(call.size, sizeof(BOOL));
      writes.emplace_back(call.attribute, call.value);
    }
    return writes;
  }

  std::vector<DwmCall> calls;

 private:
  static HRESULT WINAPI Record(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    // Another size is recorded as -1 without reading the value, which may be shorter than a BOOL.
    const BOOL flag = size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1;
    active_->calls.push_back(DwmCall{window, attribute, flag, size});
    // The call is stored before this answer, so a refused attribute 20 still shows up in the list
    // ahead of the retry with 19.
    return active_->rejectAttribute20_ && attribute == 20 ? E_INVALIDARG : S_OK;
  }

  // Static because the replaced function is a plain function pointer with no room for a context
  // argument.
  static inline DwmCallRecorder* active_ = nullptr;
  bool rejectAttribute20_;
  DwmSetWindowAttributeFunction previous_ = nullptr;
};

struct ThemeCase {
  const char* name;
  std::optional<DWORD> dwordSetting;
  const wchar_t* stringSetting;  // used when dwordSetting is empty; null: no value
  bool rejectAttribute20;
  // In call order, with refused calls included; empty means that no call may be made.
  std::vector<std::pair<DWORD, BOOL>> expectedWrites;
};

class ApplySystemThemeSetting : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(ApplySystemThemeSetting, WritesTheDarkModeAttribute) {
  const ThemeCase& row = GetParam();
  // Declared first and so destroyed last: the user's setting comes back after the window and the
  // recorder are gone.
  AppThemeSettingOverride setting;
  if (row.dwordSetting) {
    setting.SetDword(*row.dwordSetting);
  } else if (row.stringSetting != nullptr) {
    setting.SetString(row.stringSetting);
  } else {
    setting.Remove();
  }
  RecordingWindow window;
  ASSERT_TRUE(window.OpenSmall());
  // Made after the window is open, so the write done while opening is not counted among those of
  // the call under test.
  const DwmCallRecorder recorder(row.rejectAttribute20);

  ApplySystemTheme(window.NativeHandle());

  EXPECT_THAT(recorder.WritesTo(window.NativeHandle()), ElementsAreArray(row.expectedWrites));
}

// A stored 0 means dark and gives TRUE, while 1 and 2 both give FALSE. The text "0" must not pass
// for the number 0: it counts as no setting, and the attribute is left as it was.
INSTANTIATE_TEST_SUITE_P(
    Setting, ApplySystemThemeSetting,
    ::testing::Values(
        ThemeCase{"ZeroIsDark", 0, nullptr, false, {{20, TRUE}}},
        ThemeCase{"OneIsLight", 1, nullptr, false, {{20, FALSE}}},
        ThemeCase{"AnyOtherValueIsLight", 2, nullptr, false, {{20, FALSE}}},
        ThemeCase{"MissingTouchesNothing", std::nullopt, nullptr, false, {}},
        ThemeCase{"StringTouchesNothing", std::nullopt, L"0", false, {}},
        // Windows 10 before build 19041 knows the attribute only as 19.
        ThemeCase{"DarkFallsBackTo19", 0, nullptr, true, {{20, TRUE}, {19, TRUE}}},
        ThemeCase{"LightFallsBackTo19", 1, nullptr, true, {{20, FALSE}, {19, FALSE}}},
        ThemeCase{"MissingTriesNeither", std::nullopt, nullptr, true, {}}),
    RowName());

TEST(ApplySystemTheme, RunsInOpenBeforeAfterCreate) {
  AppThemeSettingOverride setting;
  setting.SetDword(0);
  // Made before the window here, so that it catches the write done while opening.
  const DwmCallRecorder recorder;
  RecordingWindow window;
  std::vector<DwmCall> callsAtAfterCreate;
  // Copies the list at the moment the hook runs; comparing it with the final list shows that the
  // write came before the hook and that none followed.
  window.onAfterCreate = [&] { callsAtAfterCreate = recorder.calls; };

  ASSERT_TRUE(window.OpenSmall());

  // ASSERT, since the next line reads element 0.
  ASSERT_EQ(callsAtAfterCreate.size(), 1u);
  EXPECT_EQ(callsAtAfterCreate[0].window, window.NativeHandle());
  EXPECT_EQ(recorder.calls.size(), 1u) << "applied more than once while opening";
}

struct TriggerCase {
  const char* name;
  UINT message;
  WPARAM wparam;
  // WM_SETTINGCHANGE carries the name of the changed area here. It may be null, as in one of the
  // rows.
  const wchar_t* text;  // passed as lparam
  bool applies;
};

class ThemeTrigger : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(ThemeTrigger, AppliesTheThemeOnlyForAnAppThemeChange) {
  const TriggerCase& row = GetParam();
  AppThemeSettingOverride setting;
  setting.SetDword(0);
  RecordingWindow window;
  ASSERT_TRUE(window.OpenSmall());
  // Starts empty after opening, so a row that applies expects exactly one write.
  const DwmCallRecorder recorder;

  // SendMessageW returns after the window has handled the message, so the calls can be checked at
  // once without pumping.
  EXPECT_EQ(SendMessageW(window.NativeHandle(), row.message, row.wparam,
                         reinterpret_cast<LPARAM>(row.text)),
            0);

  if (row.applies) {
    EXPECT_THAT(recorder.WritesTo(window.NativeHandle()), ElementsAre(std::make_pair(20, TRUE)));
  } else {
    EXPECT_THAT(recorder.calls, IsEmpty());
  }
}

// The two WM_SETTINGCHANGE rows with text differ just in that text, which shows that the area's
// name decides. The last row checks that a missing name is tolerated.
INSTANTIATE_TEST_SUITE_P(
    Message, ThemeTrigger,
    ::testing::Values(
        TriggerCase{"ColorizationChanged", WM_DWMCOLORIZATIONCOLORCHANGED, 0, nullptr, true},
        TriggerCase{"ImmersiveColorSet", WM_SETTINGCHANGE, 0, L"ImmersiveColorSet", true},
        TriggerCase{"OtherSettingArea", WM_SETTINGCHANGE, 0, L"Policy", false},
        TriggerCase{"SystemParameterWithoutText", WM_SETTINGCHANGE, SPI_SETWORKAREA, nullptr,
                    false}),
    RowName());

// A window that records each SetWindowPos asking for a new frame, with the
// number of DWM writes made by then.
class FrameWatchingWindow : public RecordingWindow {
 public:
  struct FrameChange {
    UINT flags;
    size_t dwmCallsBefore;
  };
  std::vector<FrameChange> frameChanges;
  // Points to a recorder that must outlive this window; while it is null, changes are stored with
  // a count of 0.
  const DwmCallRecorder* recorder = nullptr;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    // SetWindowPos sends this message before it changes the window, so the DWM count taken here
    // shows which writes came ahead of the request.
    if (message == WM_WINDOWPOSCHANGING) {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
      if (position->flags & SWP_FRAMECHANGED) {
        frameChanges.push_back({position->flags, recorder != nullptr ? recorder->calls.size() : 0});
      }
    }
    // Observes only: the message goes on unchanged, so the base class behaves as it would without
    // the recording.
    return RecordingWindow::HandleMessage(window, message, wparam, lparam);
  }
};

struct FrameRedrawCase {
  const char* name;
  bool visible;
  bool settingPresent;
  UINT message;
  const wchar_t* text;  // passed as lparam
  bool redraws;
};

class LiveThemeChangeFrame : public ::testing::TestWithParam<FrameRedrawCase> {};

TEST_P(LiveThemeChangeFrame, RedrawsTheFrameOfAVisibleWindowAfterTheAttribute) {
  const FrameRedrawCase& row = GetParam();
  AppThemeSettingOverride setting;
  if (row.settingPresent) {
    setting.SetDword(0);
  } else {
    setting.Remove();
  }
  const DwmCallRecorder recorder;
  FrameWatchingWindow window;
  window.recorder = &recorder;
  ASSERT_TRUE(window.OpenSmall());
  // Shows the window without activating it, so the test does not take the focus.
  if (row.visible) (void)ShowWindow(window.NativeHandle(), SW_SHOWNOACTIVATE);
  // Opening and showing may ask for frames of their own. The list is emptied and the DWM count
  // noted here, so that what follows belongs to the message alone.
  window.frameChanges.clear();
  const size_t dwmCallsBefore = recorder.calls.size();

  (void)SendMessageW(window.NativeHandle(), row.message, 0, reinterpret_cast<LPARAM>(row.text));

  if (!row.redraws) {
    EXPECT_TRUE(window.frameChanges.empty());
    return;
  }
  // Exactly one request: a second would be a needless redraw, and none would leave the old frame
  // on screen.
  ASSERT_EQ(window.frameChanges.size(), 1u);
  constexpr UINT kExpected =
      SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  // Masked, so further flags are allowed; the expected ones keep position, size, stacking order
  // and activation as they are.
  EXPECT_EQ(window.frameChanges[0].flags & kExpected, kExpected);
  // With the setting present, opening makes one write, so the count before the message is 1 and
  // the redraw must see 2. Seeing 1 would mean that the frame was redrawn with the old attribute.
  EXPECT_EQ(window.frameChanges[0].dwmCallsBefore, dwmCallsBefore + 1)
      << "the frame is redrawn after the attribute is set";
}

// Each row without a redraw departs from the redrawing ones in one respect: the window is hidden,
// the setting is absent, or the changed area is another one.
INSTANTIATE_TEST_SUITE_P(
    Change, LiveThemeChangeFrame,
    ::testing::Values(
        FrameRedrawCase{"ColorizationChanged", true, true, WM_DWMCOLORIZATIONCOLORCHANGED,
                        nullptr, true},
        FrameRedrawCase{"ImmersiveColorSet", true, true, WM_SETTINGCHANGE, L"ImmersiveColorSet",
                        true},
        FrameRedrawCase{"HiddenWindow", false, true, WM_SETTINGCHANGE, L"ImmersiveColorSet",
                        false},
        FrameRedrawCase{"UnreadableSetting", true, false, WM_DWMCOLORIZATIONCOLORCHANGED, nullptr,
                        false},
        FrameRedrawCase{"OtherSettingArea", true, true, WM_SETTINGCHANGE, L"Policy", false}),
    RowName());

TEST(ApplySystemTheme, OpeningRedrawsNoFrameAfterTheAttribute) {
  AppThemeSettingOverride setting;
  setting.SetDword(0);
  const DwmCallRecorder recorder;
  FrameWatchingWindow window;
  window.recorder = &recorder;

  ASSERT_TRUE(window.OpenSmall());

  ASSERT_EQ(recorder.calls.size(), 1u);
  // Windows may ask for a frame while creating the window, so such requests are accepted as long
  // as they come before the attribute's single write.
  for (const FrameWatchingWindow::FrameChange& change : window.frameChanges) {
    EXPECT_EQ(change.dwmCallsBefore, 0u) << "frame redrawn after the attribute at creation";
  }
}

}  // namespace
}  // namespace tavolinix
