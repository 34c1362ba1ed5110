// The app_links stand-in's handoff, as between two real processes: a probe
// process calls SendAppLink with a window of this process, which the engine's
// view controller hooks for the plugin, and the link reaches the application.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/unique_handle.h"
#include "host/plugins/plugin_registrant.h"
#include "tests/unit/plugins/standin_engine.h"
#include "tests/unit/support/standin_session.h"

namespace tavolinix {
namespace {

using testing_support::IsOfType;
using testing_support::StandinSession;
using testing::StandinEngine;
using testing_support::StringField;

constexpr char kLinkChannel[] = "standin/plugin/AppLinksPluginCApi/link";
constexpr DWORD kProbeDeadlineMs = 30000;

// Hands out the engine's registrars, as flutter::FlutterEngine does.
class EngineRegistry : public flutter::PluginRegistry {
 public:
  explicit EngineRegistry(FlutterDesktopEngineRef engine) : engine_(engine) {}
  FlutterDesktopPluginRegistrarRef RegistrarForPlugin(const std::string& plugin_name) override {
    return FlutterDesktopEngineGetPluginRegistrar(engine_, plugin_name.c_str());
  }

 private:
  FlutterDesktopEngineRef engine_;
};

// The view controller whose top-level hook the test window consults.
FlutterDesktopViewControllerRef hookedController = nullptr;

// A top-level window that offers every message to the engine first, as the
// host window does.
LRESULT CALLBACK HookedWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (hookedController != nullptr &&
      FlutterDesktopViewControllerHandleTopLevelWindowProc(hookedController, window, message,
                                                           wparam, lparam, &result)) {
    return result;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND CreateTestWindow(WNDPROC procedure, const wchar_t* className) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  (void)RegisterClassW(&windowClass);  // already registered by an earlier case is fine
  return CreateWindowExW(0, className, L"app link target", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full(path, length);
  return full.substr(0, full.find_last_of(L'\\') + 1);
}

// Starts the probe with `arguments`, handing it `target`, and keeps this
// thread's messages flowing (the probe's WM_COPYDATA arrives through them)
// until it exits. Returns its exit code, or -1 when it did not end in time.
int RunProbe(HWND target, const std::wstring& arguments) {
  const std::wstring handle = std::to_wstring(reinterpret_cast<ULONG_PTR>(target));
  SetEnvironmentVariableW(L"TAVOLINIX_TEST_LINK_WINDOW", handle.c_str());
  std::wstring commandLine = L"\"" + ExecutableFolder() + L"send_app_link_probe.exe\"";
  if (!arguments.empty()) commandLine += L" " + arguments;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const BOOL created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &started);
  SetEnvironmentVariableW(L"TAVOLINIX_TEST_LINK_WINDOW", nullptr);
  if (!created) return -1;
  const UniqueKernelHandle process(started.hProcess);
  const UniqueKernelHandle thread(started.hThread);

  const ULONGLONG deadline = GetTickCount64() + kProbeDeadlineMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return -1;
    const HANDLE waitFor = process.Get();
    const DWORD woke = MsgWaitForMultipleObjects(1, &waitFor, FALSE,
                                                 static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  DWORD exitCode = 0;
  (void)GetExitCodeProcess(process.Get(), &exitCode);
  return static_cast<int>(exitCode);
}

// The `hex` of every message the plugin sent the application on the link channel.
std::vector<std::string> LinksSent(const StandinSession& transcript) {
  std::vector<std::string> links;
  for (const std::string& line : transcript.AllLines()) {
    if (IsOfType(line, "call") && StringField(line, "channel") == kLinkChannel) {
      links.push_back(StringField(line, "hex"));
    }
  }
  return links;
}

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// One engine with a view, all plugins registered, and a window it hooks.
class AppLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = FlutterDesktopViewControllerCreate(320, 200, engine.Release());
    ASSERT_NE(controller, nullptr);
    EngineRegistry registry(FlutterDesktopViewControllerGetEngine(controller));
    RegisterAllPlugins(&registry);
    hookedController = controller;
    window = CreateTestWindow(&HookedWindowProc, L"TavolinixAppLinkTarget");
    ASSERT_NE(window, nullptr);
  }

  void TearDown() override {
    if (window != nullptr) DestroyWindow(window);
    hookedController = nullptr;
    if (controller != nullptr) FlutterDesktopViewControllerDestroy(controller);
  }

  StandinSession transcript;
  StandinEngine engine;
  FlutterDesktopViewControllerRef controller = nullptr;
  HWND window = nullptr;
};

TEST_F(AppLinkTest, ArgumentsOfTheSecondLaunchReachTheApplicationAsOneString) {
  struct Case {
    std::wstring arguments;
    // What the application receives: a string value (tag 7), its size in the
    // codec's size form, then the UTF-8 text.
    std::string text;
    std::string sizePrefixHex;
  };
  // Texts at the edges of the size form: one byte up to 253, then 254 and
  // 16 bits up to 65535, then 255 and 32 bits.
  const std::wstring euros(21845, L'\u20ac');  // 65535 UTF-8 bytes
  std::string eurosText;
  for (size_t i = 0; i < euros.size(); ++i) eurosText += "\xe2\x82\xac";
  const Case cases[] = {
      {L"", "", "0700"},
      {L"tavolinix://order/42", "tavolinix://order/42", "0714"},
      // Split by the shell's rules, then joined by single spaces.
      {L"\"Table by the window\"   --seat 3", "Table by the window --seat 3", "071c"},
      {L"Caf\u00e9 \U0001F355", "Caf\xc3\xa9 \xf0\x9f\x8d\x95", "070a"},
      {std::wstring(253, L'a'), std::string(253, 'a'), "07fd"},
      {std::wstring(254, L'a'), std::string(254, 'a'), "07fefe00"},
      {euros, eurosText, "07feffff"},
      {euros + L"x", eurosText + "x", "07ff00000100"},
  };
  size_t expectedLinks = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(RunProbe(window, c.arguments), 0) << "delivered: " << c.text.substr(0, 40);
    const std::vector<std::string> links = LinksSent(transcript);
    ASSERT_EQ(links.size(), ++expectedLinks) << c.text.substr(0, 40);
    // Compared in two steps so that a mismatch of a 64 KiB link reports briefly.
    const std::string expected = c.sizePrefixHex + HexOf(c.text);
    EXPECT_EQ(links.back().substr(0, 16), expected.substr(0, 16));
    EXPECT_TRUE(links.back() == expected) << "the link of " << c.text.size() << " bytes differs";
  }
}

TEST_F(AppLinkTest, OtherCopyDataIsLeftToTheWindow) {
  char payload[] = "not a link";
  COPYDATASTRUCT foreign{};
  foreign.dwData = 1;
  foreign.cbData = sizeof payload;
  foreign.lpData = payload;

  EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&foreign)), 0);
  EXPECT_TRUE(LinksSent(transcript).empty());
}

TEST(SendAppLink, ReportsFalseWhenNoReceiverTookTheLink) {
  // A window without the plugin's hook: DefWindowProcW does not handle WM_COPYDATA.
  HWND plain = CreateTestWindow(&DefWindowProcW, L"TavolinixPlainWindow");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(RunProbe(plain, L"tavolinix://order/42"), 1);

  // A window that no longer exists.
  DestroyWindow(plain);
  EXPECT_EQ(RunProbe(plain, L"tavolinix://order/42"), 1);
}

}  // namespace
}  // namespace tavolinix
