// The stand-in as the host meets it: a view parented into a plain top-level
// window, the first frame produced while that window is hidden, and scripts
// that drive the window and the channels the way tests drive Tavolinix.exe.
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/engine/flutter_desktop_api.h"
#include "tests/unit/standin/test_top_level.h"
#include "tests/unit/standin/test_support.h"

namespace {

using standin_test::Line;
using standin_test::PumpUntil;
using standin_test::ScriptFile;
using standin_test::TestTopLevel;
using standin_test::Transcript;

// Queries the transcript anew on each call, so it can serve as the condition of a PumpUntil.
bool HasLine(const Transcript& transcript, const std::string& type) { return !transcript.OfType(type).empty(); }

// A host's handler on the test channels: "test/record" keeps the bytes and
// answers with the next canned reply; "test/late" answers a while later (so
// that the script is waiting for it), and then again (which is misuse).
struct ChannelHost {
  static constexpr UINT kLateAnswerMilliseconds = 200;
  // A timer callback gets no user pointer, so the host to answer for is left here. One late answer
  // can be pending at a time.
  static ChannelHost* late;

  FlutterDesktopMessengerRef messenger = nullptr;
  std::vector<std::vector<std::uint8_t>> received;
  std::vector<std::vector<std::uint8_t>> cannedReplies;
  // Kept after OnMessage returns; the timer answers through it.
  const FlutterDesktopMessageResponseHandle* lateResponse = nullptr;
  bool answeredLate = false;

  // `self` is the pointer given when the handler was registered. A message on any channel but
  // test/late takes the recording path and is answered before this returns.
  static void OnMessage(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                        void* self) {
    auto* host = static_cast<ChannelHost*>(self);
    if (std::string(message->channel) == "test/late") {
      host->lateResponse = message->response_handle;
      late = host;
      // With no window and id 0 the system picks the timer's id and hands it to the callback. The
      // callback runs from the thread's message loop, so the loop must keep pumping for the answer
      // to go out.
      SetTimer(nullptr, 0, kLateAnswerMilliseconds, &OnLateTimer);
      return;
    }
    host->received.emplace_back(message->message, message->message + message->message_size);
    // The message just stored sets the index: the first gets reply 0, the second reply 1. A
    // message beyond the canned replies makes at() throw.
    const std::vector<std::uint8_t> reply = host->cannedReplies.at(host->received.size() - 1);
    FlutterDesktopMessengerSendResponse(messenger, message->response_handle, reply.data(), reply.size());
  }

  static void CALLBACK OnLateTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    // A timer set with SetTimer repeats until killed; without this the answers would be sent again
    // every 200 ms.
    KillTimer(nullptr, timer);
    // A success envelope (00) around the standard codec's true (01).
    const std::uint8_t success[] = {0x00, 0x01};
    FlutterDesktopMessengerSendResponse(late->messenger, late->lateResponse, success, sizeof success);
    // The handle was used up by the call above, so this one must show up as a misuse line and not
    // as another reply.
    FlutterDesktopMessengerSendResponse(late->messenger, late->lateResponse, success, sizeof success);
    late->answeredLate = true;
  }
};
ChannelHost* ChannelHost::late = nullptr;

// Writes lower-case digits, high half first, as the transcript's hex fields do, so the two can be
// compared as text.
std::string HexOf(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// Reads two digits at a time, so "070145" becomes 07 01 45. A lone last digit is ignored, and a
// pair that doesn't start with a hex digit makes stoul throw.
std::vector<std::uint8_t> Bytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(ScriptedHost, FirstFrameComesWhileTheParentIsHiddenAndRunsTheCallbackOnce) {
  Transcript transcript;
  TestTopLevel window(400, 300);
  FlutterDesktopViewControllerRef controller = window.Host(400, 300);
  ASSERT_NE(controller, nullptr);
  // Nothing has shown the window yet, so the frame awaited next is produced under a hidden parent.
  ASSERT_FALSE(IsWindowVisible(window.Hwnd()));
  ASSERT_TRUE(PumpUntil([&] { return HasLine(transcript, "frame"); }));
  EXPECT_EQ(window.FrameCallbacks(), 1);
  EXPECT_TRUE(window.HiddenAtFirstFrame());
  EXPECT_TRUE(IsWindowVisible(window.Hwnd()));

  // The shown window paints the rendered frame: the placeholder's background.
  const HWND view = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller));
  // Painting arrives through the message loop some time after the window is shown, so the pixel is
  // polled. While it can't be read, GetPixel gives CLR_INVALID, which doesn't match, and the wait
  // goes on.
  EXPECT_TRUE(PumpUntil([&] {
    HDC dc = GetDC(view);
    const COLORREF pixel = GetPixel(dc, 3, 3);
    ReleaseDC(view, dc);
    return pixel == RGB(0x1f, 0x26, 0x33);
  }));

  // A redraw is a frame, but the callback ran already and does not run again.
  FlutterDesktopViewControllerForceRedraw(controller);
  // The condition never holds, so this pumps for the whole 100 ms and gives an unwanted second
  // callback time to appear.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(window.FrameCallbacks(), 1);
  // The forced redraw has a line type of its own, so the count of frame lines stays at 1.
  EXPECT_EQ(transcript.OfType("redraw").size(), 1u);
  EXPECT_EQ(transcript.OfType("frame").size(), 1u);

  // A callback set later runs once after the next frame.
  window.ShowAfterNextFrame(FlutterDesktopViewControllerGetEngine(controller));
  EXPECT_TRUE(PumpUntil([&] { return window.FrameCallbacks() == 2; }));
  EXPECT_EQ(transcript.OfType("frame").size(), 2u);
  FlutterDesktopViewControllerDestroy(controller);
}

TEST(ScriptedHost, ChannelsAnswerEveryMessageExactlyOnce) {
  Transcript transcript;
  // The closing wait holds the script open until the late answer is in; it comes after about 200
  // ms, well within the 5000 allowed.
  ScriptFile script(
      "invoke test/record greet {\"a\": [1, 2.5, \"x\", null, true], \"big\": 5000000000}\n"
      "send test/record 0102\n"
      "invoke test/unhandled anything\n"
      "invoke test/late slow\n"
      "wait reply test/late 5000\n");
  TestTopLevel window(400, 300);
  ChannelHost host;
  // Error "E" "bad" {"k": 1}, then an undecodable reply.
  host.cannedReplies = {Bytes("01" "070145" "0703626164" "0d01" "07016b" "0301000000"), Bytes("0102")};
  FlutterDesktopViewControllerRef controller = window.Host(400, 300);
  ASSERT_NE(controller, nullptr);
  host.messenger = FlutterDesktopEngineGetMessenger(FlutterDesktopViewControllerGetEngine(controller));
  // Both handlers are in place before PumpUntil runs the loop. A channel without one is answered
  // as not implemented, as test/unhandled shows below.
  FlutterDesktopMessengerSetCallback(host.messenger, "test/record", &ChannelHost::OnMessage, &host);
  FlutterDesktopMessengerSetCallback(host.messenger, "test/late", &ChannelHost::OnMessage, &host);

  ASSERT_TRUE(PumpUntil([&] { return HasLine(transcript, "script-end"); }));
  EXPECT_TRUE(host.answeredLate);

  // Only test/record messages are stored. In the first, 07 starts a string, 0d a map and 0c a
  // list, each followed by its size; 03 is a 32-bit integer. The double's tag 06 is byte 19, so
  // four zero bytes bring its value to offset 24, a multiple of 8. 5000000000 doesn't fit 32 bits
  // and is written as the 64-bit kind, 04, low byte first.
  ASSERT_EQ(host.received.size(), 2u);
  // The JSON argument as the standard codec writes it, padding included.
  EXPECT_EQ(HexOf(host.received[0]),
            "0705" "6772656574" "0d02" "070161" "0c05" "0301000000" "06" "00000000"
            "0000000000000440" "070178" "00" "01" "0703626967" "0400f2052a01000000");
  EXPECT_EQ(HexOf(host.received[1]), "0102");

  const auto replies = transcript.OfType("reply");
  // One reply for each of the four messages; the second answer on test/late adds none.
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].Text("channel"), "test/record");
  EXPECT_EQ(replies[0].Text("method"), "greet");
  // The leading 01 marks an error envelope. Then 070145 is the one-letter string E, 0703626164 is
  // bad, and 0d01 opens the details map, whose single value 0301000000 is the integer 1.
  EXPECT_EQ(replies[0].Text("kind"), "error");
  EXPECT_EQ(replies[0].Text("code"), "E");
  EXPECT_EQ(replies[0].Text("message"), "bad");
  EXPECT_EQ(replies[0].Json("details"), "{\"k\":1}");
  EXPECT_EQ(replies[0].Text("hex"), HexOf(host.cannedReplies[0]));
  // A raw send names no method, and its reply 0102 breaks off before a whole error envelope, so
  // the bytes are kept as hex.
  EXPECT_EQ(replies[1].Json("method"), "null");
  EXPECT_EQ(replies[1].Text("kind"), "undecodable");
  EXPECT_EQ(replies[1].Text("hex"), "0102");
  // With no handler the reply is empty, which a method channel takes as not implemented.
  EXPECT_EQ(replies[2].Text("channel"), "test/unhandled");
  EXPECT_EQ(replies[2].Text("kind"), "notimplemented");
  EXPECT_EQ(replies[2].Text("hex"), "");
  EXPECT_EQ(replies[3].Text("channel"), "test/late");
  EXPECT_EQ(replies[3].Text("kind"), "success");
  EXPECT_EQ(replies[3].Json("value"), "true");

  const auto misuse = transcript.OfType("misuse");
  ASSERT_EQ(misuse.size(), 1u);
  EXPECT_EQ(misuse[0].Text("function"), "FlutterDesktopMessengerSendResponse");
  EXPECT_TRUE(transcript.OfType("script-error").empty());
  FlutterDesktopViewControllerDestroy(controller);
}

TEST(ScriptedHost, WindowCommandsReachTheTopLevelWindow) {
  Transcript transcript;
  ScriptFile script(
      "post 0x8005 0 0\n"
      "menu 3\n"
      "post 0x8005 0 0\n"
      "menu cancel\n"
      "post 0x8005 0 0\n"
      "menu 1\n"
      "post 0x8005 0 0\n"
      "menu 2\n"
      "post @TavolinixStandinTest 7 -1\n"
      "sendmsg 0x8007 0 0\n"
      "dpichanged 144 10 20 1610 920\n"
      "handle 0x8009 5\n"
      "wait frame 30\n"
      "close\n");
  TestTopLevel window(400, 300);
  FlutterDesktopViewControllerRef controller = window.Host(400, 300);
  ASSERT_NE(controller, nullptr);
  // The script works through four menus and a wait that must run out, hence the longer limit.
  ASSERT_TRUE(PumpUntil([&] { return HasLine(transcript, "script-end"); }, 20000));

  // One entry for each pair of a 0x8005 post and a menu line: item 3 gives the exit id, cancel
  // gives 0, item 1 gives the open id, and the separator ends as 0 too.
  EXPECT_EQ(window.MenuChoices(),
            (std::vector<UINT>{standin_test::kMenuExitId, 0, standin_test::kMenuOpenId, 0}));
  // Registering the same text again returns the same number, so the test can look up what the
  // script posted by name.
  const auto registered = window.Received(RegisterWindowMessageW(L"TavolinixStandinTest"));
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].wparam, 7u);
  EXPECT_EQ(registered[0].lparam, -1);

  const auto sent = transcript.OfType("sendmsg");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Integer("msg"), 0x8007);
  EXPECT_EQ(sent[0].Integer("result"), standin_test::kAnswer);

  const auto dpiChanged = window.Received(WM_DPICHANGED);
  ASSERT_EQ(dpiChanged.size(), 1u);
  // The low word holds the horizontal DPI and the high word the vertical one: 144 * 65536 + 144 =
  // 9437328.
  EXPECT_EQ(dpiChanged[0].wparam, static_cast<WPARAM>(MAKEWPARAM(144, 144)));
  // WM_DPICHANGED passes its rectangle by pointer, so the comparison goes through the window's
  // DpiRect and not through the recorded lparam.
  const RECT rect = window.DpiRect();
  EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
            std::vector<LONG>({10, 20, 1610, 920}));

  // The script's `handle` line makes the controller claim 0x8009 and answer 5. 0x800A was not
  // named there and is left to the window.
  LRESULT result = 0;
  EXPECT_TRUE(FlutterDesktopViewControllerHandleTopLevelWindowProc(controller, window.Hwnd(), 0x8009, 0, 0, &result));
  EXPECT_EQ(result, 5);
  EXPECT_FALSE(FlutterDesktopViewControllerHandleTopLevelWindowProc(controller, window.Hwnd(), 0x800A, 0, 0, &result));
  EXPECT_EQ(window.Received(WM_CLOSE).size(), 1u);

  // `menu 2` named the separator; `wait frame` saw no frame in time.
  const auto errors = transcript.OfType("script-error");
  std::string errorTexts;
  // Joined so that a wrong count shows which errors came.
  for (const Line& error : errors) errorTexts += std::to_string(error.Integer("line")) + ": " + error.Text("error") + "\n";
  ASSERT_EQ(errors.size(), 2u) << errorTexts;
  EXPECT_EQ(errors[0].Integer("line"), 8);
  EXPECT_EQ(errors[0].Text("error"), "item 2 is a separator");
  EXPECT_EQ(errors[1].Integer("line"), 13);
  FlutterDesktopViewControllerDestroy(controller);
}

TEST(ScriptedHost, SnapshotRecordsTheWindowAndTheProcess) {
  Transcript transcript;
  ScriptFile script("snapshot\nshell-restart\nsleep 50\nsnapshot\n");
  TestTopLevel window(400, 300);
  // The tray icon and the open sound are set up before the script can run, so that the first
  // snapshot has both to report.
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = window.Hwnd();
  icon.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &icon));
  const std::wstring sound = standin_test::ExecutableFolder() + L"\\data\\flutter_assets\\assets\\sounds\\new_order.wav";
  // Opened but never played, which is why the snapshot must call it stopped. The quotes keep a
  // path with spaces in one piece.
  ASSERT_EQ(mciSendStringW((L"open \"" + sound + L"\" alias SndTest").c_str(), nullptr, 0, nullptr), 0u);

  FlutterDesktopViewControllerRef controller = window.Host(400, 300);
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return HasLine(transcript, "script-end"); }));
  (void)mciSendStringW(L"close SndTest", nullptr, 0, nullptr);

  const auto snapshots = transcript.OfType("snapshot");
  ASSERT_EQ(snapshots.size(), 2u);
  const Line& first = snapshots[0];
  EXPECT_EQ(first.Text("title"), "Standin Test");
  EXPECT_EQ(first.Text("class"), "StandinTestTopLevel");
  // The window starts hidden and is shown after its first frame, so even the script's first line
  // runs with the window already visible.
  EXPECT_TRUE(first.Flag("visible"));
  EXPECT_FALSE(first.Flag("iconic"));
  EXPECT_FALSE(first.Flag("zoomed"));
  // The field is hex text with a 0x prefix, which stoul accepts in base 16. The mask leaves out
  // bits such as WS_VISIBLE.
  const DWORD style = std::stoul(first.Text("style"), nullptr, 16);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW)) << first.Text("style");
  EXPECT_EQ(first.Text("exstyle").substr(0, 2), "0x");
  RECT rect{};
  GetWindowRect(window.Hwnd(), &rect);
  const std::string expectedRect = "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                                   std::to_string(rect.right) + "," + std::to_string(rect.bottom) + "]";
  EXPECT_EQ(first.Json("rect"), expectedRect);
  // The window is neither minimised nor maximised, so its normal rectangle is the current one.
  EXPECT_EQ(first.Json("normal"), expectedRect);
  EXPECT_EQ(first.Json("client"), "[400,300]");
  EXPECT_EQ(first.Integer("showCmd"), SW_SHOWNORMAL);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window.Hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
  // The full monitor area, not the work area without the taskbar.
  EXPECT_EQ(first.Json("monitor"), "[" + std::to_string(monitor.rcMonitor.left) + "," +
                                       std::to_string(monitor.rcMonitor.top) + "," +
                                       std::to_string(monitor.rcMonitor.right) + "," +
                                       std::to_string(monitor.rcMonitor.bottom) + "]");
  EXPECT_TRUE(first.Flag("contentFocused"));
  EXPECT_TRUE(first.Flag("trayIcon"));
  EXPECT_GT(first.Integer("pagefileBytes"), 0);
  // These values vary from run to run, so only their presence is checked.
  for (const char* counter : {"handles", "gdi", "user", "foreground"}) EXPECT_TRUE(first.Has(counter)) << counter;
  // MCI may report the alias in lower case.
  std::string mci = first.Json("mci");
  CharLowerBuffA(&mci[0], static_cast<DWORD>(mci.size()));
  // rfind from position 0 is a prefix test. It stops before the length's value, which depends on
  // the wave file.
  EXPECT_EQ(mci.rfind("[{\"alias\":\"sndtest\",\"mode\":\"stopped\",\"length\":", 0), 0u) << mci;
  EXPECT_NE(first.Json("mci").find("\"length\":"), std::string::npos);

  // The restarted shell lost the icon and announced itself.
  EXPECT_FALSE(snapshots[1].Flag("trayIcon"));
  // The window doesn't add its icon again on this message, so the second snapshot finds none.
  EXPECT_EQ(window.Received(RegisterWindowMessageW(L"TaskbarCreated")).size(), 1u);
  FlutterDesktopViewControllerDestroy(controller);
}

}  // namespace

// `follow`: only lines appended after the command ran are run, a line is run
// once it is complete, and `end` hands back to the script's own next line.
TEST(ScriptedHost, FollowRunsOnlyTheLinesAppendedAfterIt) {
  Transcript transcript;
  // This line is in the file before the script follows it and must not run: 0x8001 is missing from
  // the lists expected below.
  const std::string followed = standin_test::WriteTemporaryFile("sendmsg 0x8001 0 0\n");
  // The snapshot runs in the same tick as the follow: once its line is
  // there, the file is being followed (a harness waits for it the same way).
  ScriptFile script("snapshot\nfollow " + followed + "\nsendmsg 0x8004 0 0\n");
  TestTopLevel window(400, 300);
  FlutterDesktopViewControllerRef controller = window.Host(400, 300);
  ASSERT_NE(controller, nullptr);
  // Collects the sent message numbers in transcript order, so one comparison checks both which
  // lines ran and their sequence.
  auto sentMessages = [&] {
    std::vector<long long> messages;
    for (const Line& line : transcript.OfType("sendmsg")) messages.push_back(line.Integer("msg"));
    return messages;
  };
  auto append = [&](const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file when
    // append returns. Binary mode keeps \r\n and \n as given.
    std::ofstream(followed, std::ios::binary | std::ios::app) << text;
  };
  // Text appended before the follow begins would count as old content and be skipped, so nothing
  // is written until this holds.
  ASSERT_TRUE(PumpUntil([&] { return HasLine(transcript, "snapshot"); }));

  // The second line is cut inside its number. Run too early, it would lack its parameters and add
  // a script error.
  append("sendmsg 0x8002 0 0\nsendmsg 0x80");
  ASSERT_TRUE(PumpUntil([&] { return sentMessages() == std::vector<long long>{0x8002}; }));
  // The half-written line waits for its end.
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(sentMessages(), std::vector<long long>{0x8002});

  // The first bytes complete the held line to `sendmsg 0x8003 0 0`. The bad line is reported and
  // passed over, `end` stops the following, and 0x8005 after it never runs; 0x8004 comes from the
  // script itself.
  append("03 0 0\r\nnonsense\nend\nsendmsg 0x8005 0 0\n");
  ASSERT_TRUE(PumpUntil([&] { return HasLine(transcript, "script-end"); }));
  EXPECT_EQ(sentMessages(), (std::vector<long long>{0x8002, 0x8003, 0x8004}));
  const auto errors = transcript.OfType("script-error");
  ASSERT_EQ(errors.size(), 1u);
  // Counted from the first appended line: 0x8002 is 1, 0x8003 is 2 and `nonsense` is 3, though it
  // is the fourth line of the file.
  EXPECT_EQ(errors[0].Integer("line"), 3);
  EXPECT_EQ(errors[0].Text("error"), "unknown command \"nonsense\"");
  FlutterDesktopViewControllerDestroy(controller);
  (void)DeleteFileA(followed.c_str());
}
