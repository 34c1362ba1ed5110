// The messenger and registrar as plugins and the host's wrapper use them:
// one handler per channel, messages to the application, reference counting
// past the engine's end, and the top-level window-proc delegates.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engine/flutter_desktop_api.h"
#include "tests/unit/standin/test_top_level.h"
#include "tests/unit/standin/test_support.h"

namespace {

using standin_test::PumpUntil;
using standin_test::ScriptFile;
using standin_test::Transcript;

// For the tests that need no window. The entrypoint stays null here, and the engine is created all
// the same.
FlutterDesktopEngineRef CreateEngine() {
  FlutterDesktopEngineProperties properties{};
  properties.assets_path = L"data\\flutter_assets";
  properties.icu_data_path = L"data\\icudtl.dat";
  properties.aot_library_path = L"data\\app.so";
  return FlutterDesktopEngineCreate(&properties);
}

// Keeps the order in which the calls were made, so that a test can compare it with a plain list.
std::vector<std::string> MisusedFunctions(const Transcript& transcript) {
  std::vector<std::string> functions;
  for (const auto& line : transcript.OfType("misuse")) functions.push_back(line.Text("function"));
  return functions;
}

// Answers every message with success and true, counting them by handler.
struct CountingHandler {
  int calls = 0;
  // Static, because the C interface takes a plain function pointer; the object comes back through
  // the last parameter. It has to live for as long as the handler is set.
  static void OnMessage(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message, void* self) {
    ++static_cast<CountingHandler*>(self)->calls;
    // A success envelope: 00 for success, then 01, the codec's byte for true.
    const std::uint8_t success[] = {0x00, 0x01};
    FlutterDesktopMessengerSendResponse(messenger, message->response_handle, success, sizeof success);
  }
};

// The script sends one call to each of two channels. The first has had its handler replaced, so
// the second object alone may be called. The second has had its handler removed, so the
// application must be told "notimplemented".
TEST(Messenger, OneHandlerPerChannelReplacedOrRemoved) {
  Transcript transcript;
  ScriptFile script("invoke test/replaced m\ninvoke test/removed m\n");
  standin_test::TestTopLevel window(200, 100);
  FlutterDesktopViewControllerRef controller = window.Host(200, 100);
  ASSERT_NE(controller, nullptr);
  FlutterDesktopMessengerRef messenger =
      FlutterDesktopEngineGetMessenger(FlutterDesktopViewControllerGetEngine(controller));
  CountingHandler first;
  CountingHandler second;
  FlutterDesktopMessengerSetCallback(messenger, "test/replaced", &CountingHandler::OnMessage, &first);
  FlutterDesktopMessengerSetCallback(messenger, "test/replaced", &CountingHandler::OnMessage, &second);
  FlutterDesktopMessengerSetCallback(messenger, "test/removed", &CountingHandler::OnMessage, &first);
  // A null callback removes the handler of the channel. All four calls have to be made before the
  // script's messages arrive, which is why the pumping starts below them.
  FlutterDesktopMessengerSetCallback(messenger, "test/removed", nullptr, nullptr);
  // The script ends once both answers are in, so the counters and replies below are final.
  ASSERT_TRUE(PumpUntil([&] { return !transcript.OfType("script-end").empty(); }));

  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.calls, 1);
  const auto replies = transcript.OfType("reply");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].Text("kind"), "success");
  EXPECT_EQ(replies[1].Text("kind"), "notimplemented");
  std::vector<std::string> handlers;
  for (const auto& line : transcript.OfType("handler")) {
    // Each call that sets or removes a handler leaves its own line, so replacing one shows as
    // "set" twice with no "removed" in between.
    handlers.push_back(line.Text("channel") + (line.Flag("set") ? " set" : " removed"));
  }
  EXPECT_EQ(handlers, (std::vector<std::string>{"test/replaced set", "test/replaced set", "test/removed set",
                                                "test/removed removed"}));
  FlutterDesktopViewControllerDestroy(controller);
}

TEST(Messenger, MessagesToTheApplicationAreRecordedAndAnsweredEmptyLater) {
  Transcript transcript;
  FlutterDesktopEngineRef engine = CreateEngine();
  FlutterDesktopMessengerRef messenger = FlutterDesktopEngineGetMessenger(engine);
  // "onTrayEvent" with "trayIconClicked", then a plain string value.
  const std::string call = std::string("\x07\x0bonTrayEvent\x07\x0ftrayIconClicked", 30);
  // The literal is split because a, b and c are hex digits and would be read as part of \x03. The
  // lengths are given by hand: 5 is tag, size and three letters, and the 30 above is 2 + 11 for
  // the method name and 2 + 15 for the argument.
  const std::string link = std::string("\x07\x03" "abc", 5);
  EXPECT_TRUE(FlutterDesktopMessengerSend(messenger, "app.tavolinix/window",
                                          reinterpret_cast<const uint8_t*>(call.data()), call.size()));
  struct Reply {
    bool arrived = false;
    // Starts at a size no reply here has, so the 0 expected below proves that the callback wrote
    // it.
    size_t size = 99;
  } reply;
  // The lambda captures nothing and so converts to a C function pointer; the address of reply
  // travels as its data. That object must live until the answer arrives or the engine ends.
  EXPECT_TRUE(FlutterDesktopMessengerSendWithReply(
      messenger, "standin/plugin/link", reinterpret_cast<const uint8_t*>(link.data()), link.size(),
      [](const uint8_t*, size_t size, void* data) {
        static_cast<Reply*>(data)->arrived = true;
        static_cast<Reply*>(data)->size = size;
      },
      &reply));
  EXPECT_FALSE(reply.arrived);  // an engine answers later, never from inside the send
  EXPECT_TRUE(PumpUntil([&] { return reply.arrived; }));
  // Size 0 is the envelope for "not implemented": the application side has no handler that would
  // answer.
  EXPECT_EQ(reply.size, 0u);

  const auto calls = transcript.OfType("call");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Text("channel"), "app.tavolinix/window");
  EXPECT_EQ(calls[0].Text("method"), "onTrayEvent");
  EXPECT_EQ(calls[0].Json("args"), "\"trayIconClicked\"");
  // 07 is the string tag, 0b the length 11 and 6f the letter o.
  EXPECT_EQ(calls[0].Text("hex").substr(0, 6), "070b6f");
  EXPECT_EQ(calls[1].Text("hex"), "0703616263");
  // A lone string has no arguments behind it and is therefore no method call. It is recorded with
  // its bytes and no method name.
  EXPECT_FALSE(calls[1].Has("method"));
  EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));
}

TEST(Messenger, ReferencesOutliveTheEngineButSendNothing) {
  Transcript transcript;
  FlutterDesktopEngineRef engine = CreateEngine();
  FlutterDesktopMessengerRef messenger = FlutterDesktopEngineGetMessenger(engine);
  // Adds a reference of the test's own beside the engine's. It returns the same handle and keeps
  // that handle valid after the engine is destroyed.
  EXPECT_EQ(FlutterDesktopMessengerAddRef(messenger), messenger);
  bool replied = false;
  // Left unanswered on purpose: the engine is destroyed before any message is pumped, so the reply
  // is still waiting at that moment.
  FlutterDesktopMessengerSendWithReply(messenger, "c", nullptr, 0,
                                       [](const uint8_t*, size_t, void* data) { *static_cast<bool*>(data) = true; },
                                       &replied);
  EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));

  EXPECT_FALSE(FlutterDesktopMessengerIsAvailable(messenger));
  // Locking works without an engine as long as a reference is held. A caller can thus lock first
  // and then ask whether the messenger is available.
  EXPECT_EQ(FlutterDesktopMessengerLock(messenger), messenger);
  FlutterDesktopMessengerUnlock(messenger);
  EXPECT_TRUE(MisusedFunctions(transcript).empty());
  // The engine ended first: its pending reply is dropped.
  PumpUntil([] { return false; }, 100);
  EXPECT_FALSE(replied);

  // The handle is still valid, but there is no engine to send to, so this is reported as misuse,
  // unlike the question about availability above.
  EXPECT_FALSE(FlutterDesktopMessengerSend(messenger, "c", nullptr, 0));
  // The one lock was already given back, so this second unlock has no partner and is reported.
  FlutterDesktopMessengerUnlock(messenger);
  // Gives back the test's own reference and is correct, which is why the list below names Release
  // once. The next line releases what is no longer held.
  FlutterDesktopMessengerRelease(messenger);
  FlutterDesktopMessengerRelease(messenger);
  EXPECT_EQ(MisusedFunctions(transcript),
            (std::vector<std::string>{"FlutterDesktopMessengerSend", "FlutterDesktopMessengerUnlock",
                                      "FlutterDesktopMessengerRelease"}));
}

TEST(Registrar, OneRegistrarWhoseDestructionHandlerRunsWhenTheEngineEnds) {
  Transcript transcript;
  FlutterDesktopEngineRef engine = CreateEngine();
  FlutterDesktopPluginRegistrarRef first = FlutterDesktopEngineGetPluginRegistrar(engine, "FirstPlugin");
  FlutterDesktopPluginRegistrarRef second = FlutterDesktopEngineGetPluginRegistrar(engine, "SecondPlugin");
  ASSERT_NE(first, nullptr);
  // The plugin name does not select a registrar: the engine has one, and both names lead to it. A
  // destruction handler set through either handle therefore belongs to both plugins.
  EXPECT_EQ(first, second);
  EXPECT_EQ(FlutterDesktopPluginRegistrarGetMessenger(first), FlutterDesktopEngineGetMessenger(engine));
  // Static, because the handler is a plain function without a data parameter, and a lambda with
  // captures would not convert to one.
  static FlutterDesktopPluginRegistrarRef destroyed = nullptr;
  FlutterDesktopPluginRegistrarSetDestructionHandler(
      first, [](FlutterDesktopPluginRegistrarRef registrar) { destroyed = registrar; });
  EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));
  EXPECT_EQ(destroyed, first);

  std::vector<std::string> plugins;
  // Sharing the registrar does not merge the records: each request leaves a line with its own
  // plugin name.
  for (const auto& line : transcript.OfType("registrar")) plugins.push_back(line.Text("plugin"));
  EXPECT_EQ(plugins, (std::vector<std::string>{"FirstPlugin", "SecondPlugin"}));
}

// Delegates that handle a given message with a given result.
struct Claim {
  UINT message;
  LRESULT result;
};
bool FirstDelegate(HWND, UINT message, WPARAM, LPARAM, void* data, LRESULT* result) {
  const auto* claim = static_cast<const Claim*>(data);
  // On false the result is left untouched, and the next delegate is asked.
  if (message != claim->message) return false;
  *result = claim->result;
  return true;
}
// Does the same work under another address. Delegates are told apart by their function pointer, so
// registering FirstDelegate twice would update one entry and not make two.
bool SecondDelegate(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* data, LRESULT* result) {
  return FirstDelegate(hwnd, message, wparam, lparam, data, result);
}

TEST(Registrar, WindowProcDelegatesAreAskedInOrderBeforeTheHook) {
  Transcript transcript;
  standin_test::TestTopLevel window(200, 100);
  FlutterDesktopViewControllerRef controller = window.Host(200, 100);
  ASSERT_NE(controller, nullptr);
  FlutterDesktopPluginRegistrarRef registrar =
      FlutterDesktopEngineGetPluginRegistrar(FlutterDesktopViewControllerGetEngine(controller), "P");
  // The first claim starts with a message of its own, so WM_APP + 2 goes to the second delegate.
  // Once the data is swapped for firstClaimAgain both claim WM_APP + 2, and the answer, 12 or 22,
  // tells who was asked first.
  const Claim firstClaim{WM_APP + 1, 11};
  const Claim firstClaimAgain{WM_APP + 2, 12};
  const Claim secondClaim{WM_APP + 2, 22};
  // The delegates receive this pointer and read the claim on each message, so the claims must
  // outlive the registration. The const_cast is needed because the data parameter is a plain void
  // pointer; nothing is written through it.
  FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(registrar, &FirstDelegate,
                                                                  const_cast<Claim*>(&firstClaim));
  FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(registrar, &SecondDelegate,
                                                                  const_cast<Claim*>(&secondClaim));
  // Turns "not handled" into -1, a value that none of the claims uses.
  auto ask = [&](UINT message) {
    LRESULT result = -1;
    const bool handled =
        FlutterDesktopViewControllerHandleTopLevelWindowProc(controller, window.Hwnd(), message, 0, 0, &result);
    return handled ? result : -1;
  };
  EXPECT_EQ(ask(WM_APP + 1), 11);
  EXPECT_EQ(ask(WM_APP + 2), 22);
  EXPECT_EQ(ask(WM_APP + 3), -1);
  // Registering a known delegate again updates its data and keeps its place.
  FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(registrar, &FirstDelegate,
                                                                  const_cast<Claim*>(&firstClaimAgain));
  // 12 and not 22: the first delegate is still asked before the second. Had the new registration
  // been put at the end, the second would have answered.
  EXPECT_EQ(ask(WM_APP + 2), 12);
  FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(registrar, &FirstDelegate);
  EXPECT_EQ(ask(WM_APP + 1), -1);
  // With the first delegate gone, the same message falls through to the second, whose registration
  // was not affected.
  EXPECT_EQ(ask(WM_APP + 2), 22);
  FlutterDesktopViewControllerDestroy(controller);
  EXPECT_TRUE(MisusedFunctions(transcript).empty());
}

}  // namespace
