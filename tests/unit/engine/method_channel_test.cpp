// The method channel against the engine stand-in: calls from the scripted
// application reaching a handler and the bytes of its answers, the one-answer
// rule, messages that are no call, and calls the host invokes.
#include "host/engine/method_channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/engine/flutter_view_controller.h"
#include "host/engine/standard_method_codec.h"
#include "tests/unit/support/standin_session.h"

namespace engine_test {

using namespace testing_support;
namespace {

using flutter::EncodableList;
using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::MethodChannel;
using flutter::MethodResult;
using flutter::StandardMethodCodec;

// The scripts below spell this name out, so a change here has to be made in them too.
constexpr char kChannel[] = "test/channel";

// Records the answer it was given: "success", "error <code>",
// "notimplemented"; "none" while unanswered.
class RecordingResult : public MethodResult {
 public:
  // The string is borrowed and must outlive the result. It is not touched until an answer arrives,
  // so the test's own initial "none" is what stands for unanswered.
  explicit RecordingResult(std::string* answer) : answer_(answer) {}

 protected:
  // A null result and a value that is no bool both end as plain "success", because get_if yields
  // null for any other type. Only a bool adds its value: true becomes "success true".
  void SuccessInternal(const EncodableValue* result) override {
    const bool* flag = result ? std::get_if<bool>(result) : nullptr;
    *answer_ = flag ? (*flag ? "success true" : "success false") : "success";
  }
  // Message and details are dropped; a test that needs them has to look at the bytes instead.
  void ErrorInternal(const std::string& code, const std::string&, const EncodableValue*) override {
    *answer_ = "error " + code;
  }
  void NotImplementedInternal() override { *answer_ = "notimplemented"; }

 private:
  std::string* answer_;
};

// A view on the demo bundle whose first frame has been drawn, so that the
// stand-in's script (if any) is running.
class RunningView {
 public:
  RunningView() : controller_(320, 240, tavolinix::LaunchBundle(L"data")) {}

  // Waits for the first frame; the script starts right after it.
  bool WaitForFirstFrame() {
    bool drawn = false;
    // The callback only raises the flag. PumpUntil tests it while it pumps, and its result tells
    // the caller whether the frame came.
    controller_.engine()->SetNextFrameCallback([&drawn] { drawn = true; });
    return PumpUntil([&drawn] { return drawn; });
  }

  // The channel uses the messenger of this view's engine, so tests declare the view first and the
  // channel after it, which destroys them in the opposite order.
  MethodChannel MakeChannel() {
    return MethodChannel(controller_.engine()->messenger(), kChannel,
                         &StandardMethodCodec::GetInstance());
  }

 private:
  flutter::FlutterViewController controller_;
};

TEST(MethodChannel, CallsReachTheHandlerAndTheirAnswersArriveAsBytes) {
  StandinSession session(
      "invoke test/channel succeed\n"
      "invoke test/channel nothing\n"
      "invoke test/channel fail\n"
      "invoke test/channel unknown\n"
      "invoke test/channel echo [1,\"x\",true,null]\n");
  // Built after the session, so that the script is in place before the engine starts.
  RunningView view;
  MethodChannel channel = view.MakeChannel();
  std::vector<std::string> methods;
  EncodableValue echoed;
  // The handler has to be set before WaitForFirstFrame: the script starts right after that frame,
  // and a call that finds no handler is answered as not implemented. It captures locals by
  // reference, which is fine as they are declared before it is used and live to the end of the
  // test.
  channel.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    methods.push_back(call.method_name());
    const std::string& name = call.method_name();
    if (name == "succeed") {
      result->Success(EncodableValue(true));
    } else if (name == "nothing") {
      result->Success();
    } else if (name == "fail") {
      // Typed as int32 on purpose, since the integer's width shows in the encoded reply: the 7
      // takes four bytes there.
      const EncodableValue details(std::int32_t{7});
      result->Error("INVALID_ARG", "bad", &details);
    } else if (name == "echo") {
      // Copied out of the call so that it can be compared after the handler has returned. Among
      // the script's lines only this one carries arguments.
      echoed = *call.arguments();
      result->Success(echoed);
    } else {
      result->NotImplemented();
    }
  });
  // Capturing starts before any message is pumped, so whatever the five calls print to cerr ends
  // up in the check for an empty text below.
  CerrCapture errors;
  ASSERT_TRUE(view.WaitForFirstFrame());
  // Once this line is in the transcript the script has run through; reading the replies earlier
  // could find only some of them.
  ASSERT_TRUE(session.WaitForLine("script-end"));

  EXPECT_EQ(methods, (std::vector<std::string>{"succeed", "nothing", "fail", "unknown", "echo"}));
  EXPECT_EQ(echoed, EncodableValue(EncodableList{EncodableValue(std::int32_t{1}),
                                                 EncodableValue("x"), EncodableValue(true),
                                                 EncodableValue()}));
  struct Expected {
    const char* method;
    const char* hex;
    const char* kind;
  };
  // A leading 00 marks success and 01 an error; not implemented is the reply without bytes.
  // "nothing" still sends a value, the null in its second byte, which keeps it apart from
  // "unknown".
  const Expected expected[] = {
      {"succeed", "0001", "success"},
      {"nothing", "0000", "success"},
      {"fail", "01070b494e56414c49445f41524707036261640307000000", "error"},
      {"unknown", "", "notimplemented"},
      {"echo", "000c0403010000000701780100", "success"},
  };
  const std::vector<std::string> replies = session.Lines("reply");
  // Fatal on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(replies.size(), std::size(expected));
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // Field gives the value as it stands in the transcript, so strings are compared with their
    // quotes, while the number 7 and the list further down have none.
    EXPECT_EQ(Field(replies[i], "method"), "\"" + std::string(expected[i].method) + "\"");
    EXPECT_EQ(Field(replies[i], "hex"), "\"" + std::string(expected[i].hex) + "\"") << i;
    EXPECT_EQ(Field(replies[i], "kind"), "\"" + std::string(expected[i].kind) + "\"") << i;
  }
  // The application side's own decoder reads the same values back.
  EXPECT_EQ(Field(replies[2], "code"), "\"INVALID_ARG\"");
  EXPECT_EQ(Field(replies[2], "message"), "\"bad\"");
  EXPECT_EQ(Field(replies[2], "details"), "7");
  EXPECT_EQ(Field(replies[4], "value"), "[1,\"x\",true,null]");
  EXPECT_EQ(errors.text(), "");
  EXPECT_TRUE(session.Lines("misuse").empty());
}

TEST(MethodChannel, OnlyTheFirstAnswerCountsAndAMissingOneIsReported) {
  StandinSession session(
      "invoke test/channel twice\n"
      "invoke test/channel never\n"
      "invoke test/channel later\n");
  RunningView view;
  MethodChannel channel = view.MakeChannel();
  std::unique_ptr<MethodResult> kept;
  channel.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method_name() == "twice") {
      // The first answer is the one sent. The two after it are dropped and print one error each,
      // which is why the expected text holds the duplicate message twice.
      result->Success(EncodableValue(true));
      result->Error("TOO_LATE");
      result->NotImplemented();
    } else if (call.method_name() == "later") {
      // Moving the result out keeps it alive past the handler. Left in place, it would end
      // unanswered like the one for "never" and print a second warning.
      kept = std::move(result);
    }
    // "never": the result ends here unanswered.
  });
  CerrCapture errors;
  ASSERT_TRUE(view.WaitForFirstFrame());
  ASSERT_TRUE(session.WaitForLine("script-end"));
  ASSERT_NE(kept, nullptr);
  // Answered while view and channel still exist. Since the result has its answer by the time it is
  // reset, its end prints no warning.
  kept->Success();
  kept.reset();

  const std::string duplicate =
      "Error: Only one of Success, Error, or NotImplemented can be called, and it can be called "
      "exactly once. Ignoring duplicate result.\n";
  // The order follows the script: two errors from "twice", then the one warning from "never";
  // "later" adds nothing.
  EXPECT_EQ(errors.text(), duplicate + duplicate +
                               "Warning: Failed to respond to a message. This is a memory leak.\n");
  const std::vector<std::string> replies = session.Lines("reply");
  // Three calls but two replies: the unanswered "never" leaves no reply line, so index 1 is
  // "later".
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(Field(replies[0], "method"), "\"twice\"");
  EXPECT_EQ(Field(replies[0], "hex"), "\"0001\"");
  // Answered after the handler returned, from outside any engine call.
  EXPECT_EQ(Field(replies[1], "method"), "\"later\"");
  EXPECT_EQ(Field(replies[1], "hex"), "\"0000\"");
  EXPECT_TRUE(session.Lines("misuse").empty());
}

TEST(MethodChannel, MessagesThatAreNoCallNeverReachTheHandler) {
  StandinSession session(
      "send test/channel 0301000000\n"
      "send test/channel 07016d\n");
  RunningView view;
  MethodChannel channel = view.MakeChannel();
  int handled = 0;
  channel.SetMethodCallHandler(
      [&handled](const MethodCall&, std::unique_ptr<MethodResult> result) {
        ++handled;
        result->Success();
      });
  CerrCapture errors;
  ASSERT_TRUE(view.WaitForFirstFrame());
  ASSERT_TRUE(session.WaitForLine("script-end"));

  EXPECT_EQ(handled, 0);
  const std::string unable =
      "Unable to construct method call from message on channel test/channel\n";
  // Both messages end in the "Unable" line, but only the first also prints the reason, as its
  // value is an integer where the name belongs. The second has a valid name, "m", and stops before
  // the arguments; even a call without arguments has to carry an encoded null there.
  EXPECT_EQ(errors.text(), "Invalid method call; method name is not a string.\n" + unable + unable);
  const std::vector<std::string> replies = session.Lines("reply");
  ASSERT_EQ(replies.size(), 2u);
  // The sender is not left waiting: each rejected message gets the empty reply, which it reads as
  // not implemented.
  for (const std::string& reply : replies) {
    EXPECT_EQ(Field(reply, "hex"), "\"\"");
    EXPECT_EQ(Field(reply, "kind"), "\"notimplemented\"");
  }
}

TEST(MethodChannel, AClearedHandlerNoLongerReceivesCalls) {
  StandinSession session("invoke test/channel succeed\n");
  RunningView view;
  MethodChannel channel = view.MakeChannel();
  int handled = 0;
  channel.SetMethodCallHandler([&handled](const MethodCall&, std::unique_ptr<MethodResult> result) {
    ++handled;
    result->Success();
  });
  // Null takes the handler off the messenger again, before the first frame and so before the
  // script's call. The transcript shows both steps, set true and then set false.
  channel.SetMethodCallHandler(nullptr);
  ASSERT_TRUE(view.WaitForFirstFrame());
  ASSERT_TRUE(session.WaitForLine("script-end"));

  EXPECT_EQ(handled, 0);
  const std::vector<std::string> handlers = session.Lines("handler");
  ASSERT_EQ(handlers.size(), 2u);
  EXPECT_EQ(Field(handlers[0], "set"), "true");
  EXPECT_EQ(Field(handlers[1], "set"), "false");
  const std::vector<std::string> replies = session.Lines("reply");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(Field(replies[0], "kind"), "\"notimplemented\"");
}

TEST(MethodChannel, InvokedMethodsArriveAsTheirBytes) {
  StandinSession session;
  RunningView view;
  MethodChannel channel = view.MakeChannel();
  // No frame is awaited here: there is no script to run, and the calls go from the host to the
  // application.
  channel.InvokeMethod("onTrayEvent", std::make_unique<EncodableValue>("trayIconClicked"));
  channel.InvokeMethod("isFullscreen", nullptr);
  std::string answer = "none";
  channel.InvokeMethod("withReply", std::make_unique<EncodableValue>(std::int64_t{5}),
                       std::make_unique<RecordingResult>(&answer));

  // Read without pumping, as the calls are in the transcript when InvokeMethod returns. Only the
  // reply to the third one needs the message loop.
  const std::vector<std::string> calls = session.Lines("call");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(Field(calls[0], "channel"), "\"test/channel\"");
  EXPECT_EQ(Field(calls[0], "hex"), "\"070b6f6e547261794576656e74070f747261794963"
                                    "6f6e436c69636b6564\"");
  EXPECT_EQ(Field(calls[0], "method"), "\"onTrayEvent\"");
  EXPECT_EQ(Field(calls[0], "args"), "\"trayIconClicked\"");
  EXPECT_EQ(Field(calls[1], "hex"), "\"070c697346756c6c73637265656e00\"");
  // A null arguments pointer still travels as a value, the 00 that ends the bytes above.
  EXPECT_EQ(Field(calls[1], "args"), "null");
  // The int64 5 takes eight bytes after its type byte, although it would fit into four: the width
  // follows the C++ type, not the number.
  EXPECT_EQ(Field(calls[2], "hex"), "\"0709776974685265706c79040500000000000000\"");
  // The application side answers every message with the empty reply.
  EXPECT_TRUE(PumpUntil([&answer] { return answer != "none"; }));
  EXPECT_EQ(answer, "notimplemented");
  EXPECT_TRUE(session.Lines("misuse").empty());
}

// A messenger that answers every message with fixed bytes, at once or when
// the test says: the stand-in's application only ever sends the empty reply.
class ScriptedReplyMessenger : public flutter::BinaryMessenger {
 public:
  void Send(const std::string&, const std::uint8_t*, std::size_t,
            flutter::BinaryReply reply) const override {
    // Holds one reply at a time, and a second Send would replace it. Send is const in the
    // interface, hence the mutable member.
    pending_ = std::move(reply);
  }
  void SetMessageHandler(const std::string&, flutter::BinaryMessageHandler) override {}

  // Needs an earlier Send that passed a reply, since an empty function would throw. No bytes are
  // handed over as null with size 0, the form of the empty reply.
  void Answer(const std::vector<std::uint8_t>& bytes) const {
    pending_(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  }

 private:
  mutable flutter::BinaryReply pending_;
};

TEST(MethodChannel, RepliesAreDecodedEvenAfterTheChannelIsGone) {
  struct Case {
    std::vector<std::uint8_t> reply;
    const char* answer;
    const char* errors;
  };
  // Bytes that cannot be decoded leave the result unanswered, so the answer stays "none" and cerr
  // alone tells of it. The last row is a complete "success true" with one byte left over, which
  // must be rejected too.
  const Case cases[] = {
      {{0x00, 0x01}, "success true", ""},
      {{}, "notimplemented", ""},
      {{0x01, 0x07, 0x01, 'E', 0x00, 0x00}, "error E", ""},
      {{0x02}, "none", "Unable to decode reply to method invocation on channel test/fake\n"},
      {{0x00, 0x01, 0x00}, "none", "Unable to decode reply to method invocation on channel test/fake\n"},
  };
  for (const Case& c : cases) {
    ScriptedReplyMessenger messenger;
    std::string answer = "none";
    {
      // The channel ends with this block, before the answer comes. The pending reply therefore has
      // to hold all it needs by itself: the codec, the result and the channel name, which appears
      // in the error text.
      MethodChannel channel(&messenger, "test/fake", &StandardMethodCodec::GetInstance());
      channel.InvokeMethod("m", nullptr, std::make_unique<RecordingResult>(&answer));
    }
    CerrCapture errors;
    messenger.Answer(c.reply);
    EXPECT_EQ(answer, c.answer) << c.answer;
    EXPECT_EQ(errors.text(), c.errors) << c.answer;
  }
}

}  // namespace
}  // namespace engine_test
