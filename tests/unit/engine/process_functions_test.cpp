// The engine library's process-wide functions, as the stand-in provides them.
#include <windows.h>

#include <gtest/gtest.h>

#include "host/engine/flutter_desktop_api.h"

namespace {

HMONITOR PrimaryMonitor() { return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY); }

class DpiOverride {
 public:
  explicit DpiOverride(const char* value) { SetEnvironmentVariableA("TAVOLINIX_STANDIN_DPI", value); }
  ~DpiOverride() { SetEnvironmentVariableA("TAVOLINIX_STANDIN_DPI", nullptr); }
  DpiOverride(const DpiOverride&) = delete;
  DpiOverride& operator=(const DpiOverride&) = delete;
};

TEST(ProcessFunctions, RealDpiWithoutOverride) {
  // Wine's virtual desktop reports 96 unless the prefix says otherwise.
  EXPECT_EQ(FlutterDesktopGetDpiForMonitor(PrimaryMonitor()), 96u);
  EXPECT_EQ(FlutterDesktopGetDpiForMonitor(nullptr), 96u);
  EXPECT_EQ(FlutterDesktopGetDpiForHWND(GetDesktopWindow()), 96u);
}

TEST(ProcessFunctions, OverrideAnswersForEveryMonitorAndWindow) {
  struct Case {
    const char* text;
    UINT expected;
  };
  const Case cases[] = {{"120", 120}, {"144", 144}, {"0x60", 96},
                        // Not a usable number: the real DPI.
                        {"", 96}, {"abc", 96}, {"0", 96}, {"144dpi", 96}};
  for (const Case& c : cases) {
    DpiOverride dpi(c.text);
    EXPECT_EQ(FlutterDesktopGetDpiForMonitor(PrimaryMonitor()), c.expected) << c.text;
    EXPECT_EQ(FlutterDesktopGetDpiForHWND(GetDesktopWindow()), c.expected) << c.text;
  }
}

}  // namespace
