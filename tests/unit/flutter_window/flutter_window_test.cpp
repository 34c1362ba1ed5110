// FlutterWindow in-process with the engine stand-in: real windows, real
// messages, and the stand-in's transcript as the application's view.
#include "host/flutter_window/flutter_window.h"

#include <windows.h>
#include <mmsystem.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/common/app_constants.h"
#include "host/flutter_window/shell_notify.h"
#include "host/flutter_window/window_message_filter.h"
#include "tests/unit/support/standin_session.h"

namespace tavolinix {
namespace {

using testing_support::PumpUntil;
using testing_support::StandinSession;

// The order matters: the start test compares the registrars with this list index by index. A name
// may have at most 35 characters, as the row also holds the terminator.
constexpr char kPluginNames[][36] = {
    "AppLinksPluginCApi",         "BluetoothPrinterPluginCApi",
    "FileSelectorWindows",        "FirebaseCorePluginCApi",
    "FlutterLocalizationPluginCApi", "GeolocatorWindows",
    "PermissionHandlerWindowsPlugin", "PowersyncFlutterLibsPlugin",
    "ScreenRetrieverWindowsPluginCApi", "SharePlusWindowsPluginCApi",
    "Sqlite3FlutterLibsPlugin",   "UrlLauncherWindows",
    "WindowManagerPlugin",
};

// Opens a FlutterWindow on the demo bundle beside the test executable and
// waits for its first frame.
class OpenWindow {
 public:
  // A constructor cannot use gtest's fatal assertions, so it keeps the outcome for the test to
  // assert. When Open fails the wait is skipped and framed() stays false, so asserting framed()
  // covers both steps.
  explicit OpenWindow(const StandinSession& session, WindowSize size = {800, 600})
      : window_(std::make_unique<FlutterWindow>(LaunchBundle(L"data"))) {
    opened_ = window_->Open(L"Tavolinix test", {40, 40}, size);
    if (opened_) {
      framed_ = PumpUntil([&] { return !session.Lines("frame").empty(); });
    }
  }
  FlutterWindow& operator*() { return *window_; }
  FlutterWindow* operator->() { return window_.get(); }
  bool opened() const { return opened_; }
  bool framed() const { return framed_; }
  // Ends the window while the session is still there, so that the transcript can be checked for
  // what the destructor did. The two operators must not be used afterwards.
  void Destroy() { window_.reset(); }

 private:
  std::unique_ptr<FlutterWindow> window_;
  bool opened_ = false;
  bool framed_ = false;
};

// The quotes on both sides make the search match the whole value: "openApp" gives
// "args":"openApp", which a longer event name would not contain.
std::string TrayEventCall(const std::string& event) {
  return "\"args\":\"" + event + "\"";
}

TEST(FlutterWindowStart, StartsTheEngineRegistersPluginsAndShowsAfterFirstFrame) {
  StandinSession session;
  FlutterWindow window(LaunchBundle(L"data"));
  ASSERT_TRUE(window.Open(L"Tavolinix test", {40, 40}, {800, 600}));
  // Checked before any message is pumped, when the first frame cannot have been waited for yet.
  EXPECT_FALSE(IsWindowVisible(window.NativeHandle())) << "shown before the first frame";

  ASSERT_TRUE(PumpUntil([&] { return !session.Lines("frame").empty(); }));
  // Pumped separately, because the frame's line in the transcript does not mean that the window
  // has been shown already.
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(window.NativeHandle()) != FALSE; }));

  // The view is compared with the real client area, not with 800 by 600, since the two may differ.
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  const RECT client = window.ClientBounds();
  EXPECT_EQ(session
                .LinesOf("view", {"\"width\":" + std::to_string(client.right),
                                  "\"height\":" + std::to_string(client.bottom), "\"ok\":true"})
                .size(),
            1u);
  const std::vector<std::string> registrars = session.Lines("registrar");
  // Fatal on a mismatch, because the loop uses the same index for the list of names.
  ASSERT_EQ(registrars.size(), std::size(kPluginNames));
  for (size_t i = 0; i < registrars.size(); ++i) {
    EXPECT_NE(registrars[i].find(std::string("\"plugin\":\"") + kPluginNames[i] + "\""),
              std::string::npos)
        << registrars[i];
  }
  EXPECT_EQ(session.LinesOf("handler", {"\"channel\":\"app.tavolinix/window\"", "\"set\":true"}).size(),
            1u);
  EXPECT_EQ(session.Lines("frame").size(), 1u);
}

TEST(FlutterWindowStart, AZeroClientAreaStillCreatesTheView) {
  StandinSession session;
  OpenWindow window(session, {0, 0});
  ASSERT_TRUE(window.opened());
  // Windows may give the window some client area even when none was asked for, so the expected
  // size is read back instead of being taken as 0 by 0.
  const RECT client = window->ClientBounds();
  EXPECT_EQ(session
                .LinesOf("view", {"\"width\":" + std::to_string(client.right),
                                  "\"height\":" + std::to_string(client.bottom)})
                .size(),
            1u);
}

TEST(FlutterWindowStart, AnIncompleteBundleFailsWithoutTouchingTheEndedEngine) {
  // The session is outside the inner block, so the checks below also cover what the window's
  // destructor did to the failed engine.
  StandinSession session;
  {
    FlutterWindow window(LaunchBundle(L"no-such-bundle"));
    EXPECT_FALSE(window.Open(L"Tavolinix test", {40, 40}, {800, 600}));
    // The controller stays held until the destructor; a font change must not
    // reach the ended engine.
    if (window.NativeHandle() != nullptr) (void)SendMessageW(window.NativeHandle(), WM_FONTCHANGE, 0, 0);
  }
  // One failed attempt and no second try; with no registrar and no handler line, neither plugins
  // nor the channel were set up on it.
  EXPECT_EQ(session.LinesOf("view", {"\"ok\":false"}).size(), 1u);
  EXPECT_TRUE(session.Lines("registrar").empty());
  EXPECT_TRUE(session.Lines("handler").empty());
  EXPECT_TRUE(session.Lines("misuse").empty());
}

TEST(FlutterWindowMessages, MenuCommandsAndTrayClicksBecomeTrayEvents) {
  StandinSession session;
  OpenWindow window(session);
  ASSERT_TRUE(window.framed());
  HWND hwnd = window->NativeHandle();

  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    const char* event;  // null: no event may be sent
  };
  const Case cases[] = {
      {WM_COMMAND, MAKEWPARAM(kMenuOpenAppId, 0), 0, "openApp"},
      {WM_COMMAND, MAKEWPARAM(kMenuExitId, 0), 0, "exitApp"},
      // An accelerator or control notification with the same id is no menu choice.
      {WM_COMMAND, MAKEWPARAM(kMenuOpenAppId, 1), 0, nullptr},
      {WM_COMMAND, MAKEWPARAM(kMenuExitId, 1), 0, nullptr},
      {WM_COMMAND, MAKEWPARAM(40003, 0), 0, nullptr},
      {kTrayCallbackMessage, 0, WM_LBUTTONUP, "trayIconClicked"},
      {kTrayCallbackMessage, 0, WM_LBUTTONDBLCLK, "trayIconClicked"},
      // Only the low word counts.
      {kTrayCallbackMessage, 0, MAKELPARAM(WM_LBUTTONUP, 7), "trayIconClicked"},
      {kTrayCallbackMessage, 0, WM_MOUSEMOVE, nullptr},
      {kTrayCallbackMessage, 0, WM_LBUTTONDOWN, nullptr},
      {kTrayCallbackMessage, 0, WM_RBUTTONDOWN, nullptr},
      {kTrayCallbackMessage, 0, WM_MBUTTONUP, nullptr},
      {kTrayCallbackMessage, 0, 0x0400 /* NIN_SELECT */, nullptr},
  };
  for (const Case& c : cases) {
    // The transcript only grows within a session, so each row is judged by the calls it adds, not
    // by the total.
    const size_t callsBefore = session.Lines("call").size();
    const LRESULT result = SendMessageW(hwnd, c.message, c.wparam, c.lparam);
    // Read without pumping: the event has to be sent before the window procedure returns.
    const std::vector<std::string> calls = session.Lines("call");
    if (c.event != nullptr) {
      // Fatal, so that calls.back() below is this row's call and the list is not empty.
      ASSERT_EQ(calls.size(), callsBefore + 1) << c.event;
      EXPECT_NE(calls.back().find("\"method\":\"onTrayEvent\""), std::string::npos);
      EXPECT_NE(calls.back().find(TrayEventCall(c.event)), std::string::npos) << calls.back();
      EXPECT_NE(calls.back().find("\"channel\":\"app.tavolinix/window\""), std::string::npos);
    } else {
      EXPECT_EQ(calls.size(), callsBefore) << std::hex << c.message << " " << c.wparam << " " << c.lparam;
    }
    // Only the tray callback has a fixed result here; what WM_COMMAND returns is left open.
    if (c.message == kTrayCallbackMessage) {
      EXPECT_EQ(result, 0);
    }
  }
  // Neither "Exit" nor anything else closes the window on its own.
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST(FlutterWindowMessages, FontChangeReloadsTheEngineFontsThenGoesToTheBase) {
  StandinSession session;
  OpenWindow window(session);
  ASSERT_TRUE(window.framed());
  // The 0 is the result of the base handling, which runs after the fonts were reloaded.
  EXPECT_EQ(SendMessageW(window->NativeHandle(), WM_FONTCHANGE, 0, 0), 0);
  EXPECT_EQ(session.Lines("fonts").size(), 1u);
}

TEST(FlutterWindowMessages, TheEngineSeesEveryMessageFirst) {
  // The stand-in's application claims these messages before the host sees them.
  StandinSession session("handle 0x0111 7\n"
                         "handle 0x001D 8\n"
                         "handle 0x8001 9\n");
  OpenWindow window(session);
  ASSERT_TRUE(window.framed());
  // The claims are made by the script, so the messages must not be sent before it has finished.
  ASSERT_TRUE(PumpUntil([&] { return !session.Lines("script-end").empty(); }));
  HWND hwnd = window->NativeHandle();

  EXPECT_EQ(SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kMenuOpenAppId, 0), 0), 7);
  EXPECT_EQ(SendMessageW(hwnd, WM_FONTCHANGE, 0, 0), 8);
  EXPECT_EQ(SendMessageW(hwnd, kTrayCallbackMessage, 0, WM_LBUTTONUP), 9);
  // A claimed message ends there: the host sends no tray event and does not reload the fonts,
  // though it would do both for the same messages unclaimed.
  EXPECT_TRUE(session.Lines("call").empty());
  EXPECT_TRUE(session.Lines("fonts").empty());
}

// Records what the tray icon hands to the shell, which Wine does not show.
struct ShellCall {
  // One call as it was made. The data is a copy, because the recorder changes the caller's record
  // right afterwards, and the flag tells whether the engine had already gone at that moment.
  DWORD message;
  NOTIFYICONDATAW data;
  bool engineAlreadyDestroyed;
};
// The replaced functions are plain function pointers without a context argument, so the recorders
// reach the running test through these globals. The fixture sets the two lists, but each test has
// to set recordingSession itself before its window can touch the icon, as the recorder
// dereferences it.
std::vector<ShellCall>* recordedShellCalls = nullptr;
const StandinSession* recordingSession = nullptr;
// How many more NIM_ADD the recorder accepts before it refuses them, as the
// shell does for an icon it holds; negative: all.
int addsTheShellAccepts = -1;

BOOL RecordShellNotifyIcon(DWORD message, NOTIFYICONDATAW* data) {
  const bool destroyed = !recordingSession->Lines("destroy").empty();
  recordedShellCalls->push_back({message, *data, destroyed});
  // Leave a stale mark in the record: the next add must clear it.
  data->dwState = 0x55;
  data->szInfo[0] = L'x';
  // Only an add can be refused. With a limit of 1 the first add succeeds and lowers it to 0, and
  // the next one returns FALSE.
  if (message != NIM_ADD || addsTheShellAccepts < 0) return TRUE;
  if (addsTheShellAccepts == 0) return FALSE;
  --addsTheShellAccepts;
  return TRUE;
}

// Records what the window lets through the message filter, which Wine
// ignores.
struct FilterCall {
  HWND window;
  UINT message;
  DWORD action;
  bool withStatus;
};
std::vector<FilterCall>* recordedFilterCalls = nullptr;

// Keeps just whether a status pointer was passed, since what it points to belongs to the caller.
BOOL WINAPI RecordMessageFilter(HWND window, UINT message, DWORD action,
                                PCHANGEFILTERSTRUCT status) {
  recordedFilterCalls->push_back({window, message, action, status != nullptr});
  return TRUE;
}

// Redirects the shell and message filter calls to the recorders for one test. Sessions and windows
// are locals of the test body, so they are gone before TearDown, and the icon removal from a
// window's end is still recorded instead of reaching the shell.
class TrayRecord : public testing::Test {
 protected:
  void SetUp() override {
    recordedShellCalls = &calls;
    recordedFilterCalls = &filterCalls;
    previous = ReplaceShellNotifyIcon(&RecordShellNotifyIcon);
    previousFilter = ReplaceChangeWindowMessageFilterEx(&RecordMessageFilter);
  }
  void TearDown() override {
    (void)ReplaceChangeWindowMessageFilterEx(previousFilter);
    (void)ReplaceShellNotifyIcon(previous);
    recordedShellCalls = nullptr;
    recordedFilterCalls = nullptr;
    recordingSession = nullptr;
    // Put back to no limit, or the limit of one test would make adds fail in the next.
    addsTheShellAccepts = -1;
  }
  std::vector<ShellCall> calls;
  std::vector<FilterCall> filterCalls;
  ShellNotifyIconFunction previous = nullptr;
  ChangeWindowMessageFilterExFunction previousFilter = nullptr;
};

void ExpectAddRecord(const NOTIFYICONDATAW& data, HWND window) {
  // 976 bytes is the size of the full structure in a 64-bit build; the next line ties the number
  // to the headers in use.
  EXPECT_EQ(data.cbSize, 976u);
  EXPECT_EQ(sizeof(NOTIFYICONDATAW), 976u);
  EXPECT_EQ(data.hWnd, window);
  EXPECT_EQ(data.uID, kTrayIconId);
  // 0x7 is NIF_MESSAGE, NIF_ICON and NIF_TIP together (1 + 2 + 4), the flags that make the shell
  // read the three fields checked after it.
  EXPECT_EQ(data.uFlags, 0x7u);
  EXPECT_EQ(data.uCallbackMessage, 0x8001u);
  EXPECT_NE(data.hIcon, nullptr) << "icon resource 101 is linked into the test";
  EXPECT_STREQ(data.szTip, L"Tavolinix");
  // The recorder left 0x55 here and an 'x' in szInfo after the previous call, so zeros prove that
  // the record was filled afresh.
  EXPECT_EQ(data.dwState, 0u);
  EXPECT_EQ(data.szInfo[0], L'\0');
  EXPECT_EQ(data.uTimeout, 0u);
}

TEST_F(TrayRecord, AddRemoveAddUsesAFreshRecordEachTimeAndRemovalPrecedesEngineShutdown) {
  StandinSession session("invoke app.tavolinix/window initTray\n"
                         "invoke app.tavolinix/window initTray\n"
                         "invoke app.tavolinix/window destroyTray\n"
                         "invoke app.tavolinix/window destroyTray\n"
                         "invoke app.tavolinix/window initTray\n");
  // Set before the window opens, because the script's first initTray can run while OpenWindow is
  // still waiting for the frame.
  recordingSession = &session;
  OpenWindow window(session);
  ASSERT_TRUE(window.framed());
  ASSERT_TRUE(PumpUntil([&] { return !session.Lines("script-end").empty(); }));
  HWND hwnd = window->NativeHandle();

  // The second initTray and the second destroyTray change nothing.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  ExpectAddRecord(calls[0].data, hwnd);
  EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(calls[1].data.uID, kTrayIconId);
  EXPECT_EQ(calls[2].message, static_cast<DWORD>(NIM_ADD));
  ExpectAddRecord(calls[2].data, hwnd);
  // All five invocations are answered with success, also the two that reach no shell call.
  EXPECT_EQ(session.LinesOf("reply", {"\"kind\":\"success\""}).size(), 5u);

  // Closing the window takes the icon down before the engine goes.
  (void)DestroyWindow(hwnd);
  // The script ended with the icon added, so closing the window has to bring exactly one more
  // call, the removal.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3].message, static_cast<DWORD>(NIM_DELETE));
  // The recorder looked at the transcript during the removal, so this checks the order and not
  // just that both happened.
  EXPECT_FALSE(calls[3].engineAlreadyDestroyed);
  EXPECT_EQ(session.Lines("destroy").size(), 1u);
}

TEST_F(TrayRecord, TaskbarCreatedAddsTheSameIconAgainOnlyWhileAdded) {
  StandinSession session("sendmsg @TaskbarCreated 0 0\n"
                         "invoke app.tavolinix/window initTray\n"
                         "sendmsg @TaskbarCreated 0 0\n"
                         "invoke app.tavolinix/window destroyTray\n"
                         "sendmsg @TaskbarCreated 0 0\n");
  recordingSession = &session;
  OpenWindow window(session);
  ASSERT_TRUE(window.framed());
  ASSERT_TRUE(PumpUntil([&] { return !session.Lines("script-end").empty(); }));

  // Five script lines, three shell calls: the add from initTray, the second add from the middle
  // announcement, and the removal. The announcements before initTray and after destroyTray cause
  // none.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_ADD)) << "the shell restart re-adds the icon";
  // The shell identifies an icon by window and id, so both have to be the same for the added icon
  // to be the old one.
  EXPECT_EQ(calls[1].data.hWnd, calls[0].data.hWnd);
  EXPECT_EQ(calls[1].data.uID, calls[0].data.uID);
  EXPECT_EQ(calls[1].data.uFlags, calls[0].data.uFlags);
  EXPECT_EQ(calls[1].data.uCallbackMessage, calls[0].data.uCallbackMessage);
  EXPECT_EQ(calls[1].data.hIcon, calls[0].data.hIcon);
  EXPECT_STREQ(calls[1].data.szTip, L"Tavolinix");
  EXPECT_EQ(calls[2].message, static_cast<DWORD>(NIM_DELETE));
}

TEST_F(TrayRecord, AnAddedIconLetsTheShellsAnnouncementThroughToAnElevatedWindow) {
  StandinSession session("invoke app.tavolinix/window initTray\n");
  recordingSession = &session;
  OpenWindow window(session);
  ASSERT_TRUE(window.framed());
  ASSERT_TRUE(PumpUntil([&] { return !session.Lines("script-end").empty(); }));

  // An elevated window does not get messages from the shell, which runs at a lower integrity
  // level, unless it allows them. Without this call the icon would not come back after a shell
  // restart.
  ASSERT_EQ(filterCalls.size(), 1u);
  EXPECT_EQ(filterCalls[0].window, window->NativeHandle());
  // The same string yields the same message number throughout a Windows session, so the test can
  // register it again to learn the value.
  EXPECT_EQ(filterCalls[0].message, RegisterWindowMessageW(L"TaskbarCreated"));
  EXPECT_EQ(filterCalls[0].action, static_cast<DWORD>(MSGFLT_ALLOW));
  EXPECT_FALSE(filterCalls[0].withStatus);
}

TEST_F(TrayRecord, TaskbarCreatedWithTheIconStillThereUpdatesIt) {
  // The taskbar's DPI changed: the shell announces itself but kept the icon.
  StandinSession session("invoke app.tavolinix/window initTray\n"
                         "sendmsg @TaskbarCreated 0 0\n");
  recordingSession = &session;
  // initTray uses up the one accepted add, so the add that answers the announcement is refused and
  // the window has to fall back to NIM_MODIFY.
  addsTheShellAccepts = 1;
  OpenWindow window(session);
  ASSERT_TRUE(window.framed());
  ASSERT_TRUE(PumpUntil([&] { return !session.Lines("script-end").empty(); }));

  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(calls[2].message, static_cast<DWORD>(NIM_MODIFY));
  // The update has to carry the complete record, with the same window, id, flags, callback and
  // icon as the first add.
  EXPECT_EQ(calls[2].data.hWnd, calls[0].data.hWnd);
  EXPECT_EQ(calls[2].data.uID, kTrayIconId);
  EXPECT_EQ(calls[2].data.uFlags, calls[0].data.uFlags);
  EXPECT_EQ(calls[2].data.uCallbackMessage, calls[0].data.uCallbackMessage);
  EXPECT_EQ(calls[2].data.hIcon, calls[0].data.hIcon);
  EXPECT_STREQ(calls[2].data.szTip, L"Tavolinix");
}

TEST_F(TrayRecord, AnEndingSessionRemovesTheIconThenEndsTheEngineBeforeReturning) {
  struct Case {
    const char* name;
    const char* script;  // run after initTray
    bool ends;
  };
  const Case cases[] = {
      {"session ends", "", true},
      // A plugin that claims the message does not keep the engine alive.
      {"claimed by a plugin", "handle 0x0016 0\n", true},
      {"shutdown cancelled", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture lives through all rows, and the end of the previous row's window may have
    // recorded a removal of its own.
    calls.clear();
    StandinSession session(std::string("invoke app.tavolinix/window initTray\n") + c.script);
    // Points at this row's session. The window is declared after it and so is destroyed first,
    // while the pointer is still valid for the recorder.
    recordingSession = &session;
    OpenWindow window(session);
    ASSERT_TRUE(window.framed());
    ASSERT_TRUE(PumpUntil([&] { return !session.Lines("script-end").empty(); }));
    HWND hwnd = window->NativeHandle();

    // wParam tells whether the session really ends; with FALSE the shutdown was called off and the
    // application goes on. The result is 0 in either case, also when the plugin claims the
    // message.
    EXPECT_EQ(SendMessageW(hwnd, WM_ENDSESSION, c.ends ? TRUE : FALSE, ENDSESSION_LOGOFF), 0);

    if (!c.ends) {
      // Only the add from initTray: after a cancelled shutdown the icon and the engine both stay.
      EXPECT_EQ(calls.size(), 1u);
      EXPECT_TRUE(session.Lines("destroy").empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_FALSE(calls[1].engineAlreadyDestroyed);
    EXPECT_EQ(session.Lines("destroy").size(), 1u);
    // The window itself stays until Windows ends the process; its own
    // destruction later finds nothing left to release.
    EXPECT_TRUE(IsWindow(hwnd));
    // The window's normal end runs the same release again; the unchanged counts show that it does
    // not remove the icon or end the engine twice.
    window.Destroy();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(session.Lines("destroy").size(), 1u);
    EXPECT_TRUE(session.Lines("misuse").empty());
  }
}

// Returns the MCI aliases this process has open.
int OpenMciDeviceCount() {
  wchar_t answer[32] = L"";
  // MCI answers with the number as text. A failed query gives -1, which equals neither the 1 nor
  // the 0 the test expects and so cannot pass as a count.
  if (mciSendStringW(L"sysinfo all quantity open", answer, 32, nullptr) != 0) return -1;
  return _wtoi(answer);
}

TEST(FlutterWindowLifecycle, DestroyingTheWindowClosesTheSoundDevice) {
  StandinSession session("invoke app.tavolinix/window playSound \"sounds/new_order.wav\"\n");
  OpenWindow window(session);
  ASSERT_TRUE(window.framed());
  ASSERT_TRUE(PumpUntil([&] { return !session.Lines("script-end").empty(); }));
  // Without a device open at this point, the 0 after the window's end would prove nothing.
  ASSERT_EQ(OpenMciDeviceCount(), 1) << "the demo sound plays";

  (void)DestroyWindow(window->NativeHandle());

  EXPECT_EQ(OpenMciDeviceCount(), 0);
  EXPECT_EQ(session.Lines("destroy").size(), 1u);
}

TEST(FlutterWindowLifecycle, BeforeDestroyTwiceReleasesEverythingOnce) {
  StandinSession session;
  OpenWindow window(session);
  ASSERT_TRUE(window.framed());
  // Dispose runs the hook, then WM_DESTROY runs it again.
  window->Dispose();
  EXPECT_EQ(window->NativeHandle(), nullptr);
  // The destructor is one more chance to release things twice, so the counts are taken after it.
  window.Destroy();
  EXPECT_EQ(session.Lines("destroy").size(), 1u);
  EXPECT_EQ(session.LinesOf("handler", {"\"set\":false"}).size(), 1u);
  EXPECT_TRUE(session.Lines("misuse").empty());
}

}  // namespace
}  // namespace tavolinix
