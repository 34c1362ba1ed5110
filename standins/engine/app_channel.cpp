/*
 * Carries channel messages between the host's handlers and the app side that this code plays, and
 * records the traffic. SendToHost delivers a message to the registered handler with a response
 * handle standing for a PendingReply; RecordReply decodes an answer, and RecordCall does the same
 * for a message going to the app. Both write a transcript line first and then show a description
 * in the demo panel. Engines, messengers and views are looked up through Live() at each use, and a
 * failed lookup ends the work quietly.
 */
#include "standins/engine/app_channel.h"

#include <mutex>

#include "standins/engine/app_codec.h"
#include "standins/engine/app_json.h"
#include "standins/engine/demo_log_text.h"
#include "standins/engine/task_window.h"
#include "standins/engine/transcript.h"

namespace standin {

namespace {

const char* KindName(AppReply::Kind kind) {
  switch (kind) {
    case AppReply::Kind::kSuccess: return "success";
    case AppReply::Kind::kError: return "error";
    case AppReply::Kind::kNotImplemented: return "notimplemented";
    case AppReply::Kind::kUndecodable: return "undecodable";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "undecodable";
}

// Shows `text` in the demo panel of the view whose engine owns `messenger`;
// nothing when the text is empty or no such view (or panel) exists.
void ShowInDemoLog(FlutterDesktopMessengerRef messenger, const std::string& text) {
  if (text.empty()) return;
  // Follows messenger, engine, controller and view in turn. Each step tolerates a missing link, so
  // a reply recorded during teardown still reaches the transcript and merely skips the panel.
  const Messenger* found = Live().messengers.Find(messenger);
  const Engine* engine = found != nullptr ? Live().engines.Find(found->engine) : nullptr;
  const ViewController* controller =
      engine != nullptr ? Live().controllers.Find(engine->controller) : nullptr;
  const View* view = controller != nullptr ? Live().views.Find(controller->view) : nullptr;
  if (view != nullptr) view->window->ShowInDemoLog(text);
}

}  // namespace

void SendToHost(FlutterDesktopEngineRef engine, const std::string& channel,
                const std::vector<std::uint8_t>& bytes, const std::optional<std::string>& method) {
  const Engine* found = Live().engines.Find(engine);
  Messenger* messenger = found != nullptr ? Live().messengers.Find(found->messenger) : nullptr;
  if (messenger == nullptr) return;
  // The handler is copied under the lock and called after its release, so the callback does not
  // run with the messenger's lock held by this function.
  MessageHandler handler;
  {
    std::lock_guard<std::recursive_mutex> guard(messenger->lock);
    const auto registered = messenger->handlers.find(channel);
    if (registered != messenger->handlers.end()) handler = registered->second;
  }
  PendingReply pending{found->messenger, channel, method};
  // With no handler the reply is recorded at once as null data of size 0, so the message still
  // gets its reply line.
  if (handler.callback == nullptr) {
    RecordReply(pending, nullptr, 0);
    return;
  }
  // The responses table takes ownership of the pending reply; the handler receives only the
  // handle. `pending` is moved from here and must not be used below.
  const FlutterDesktopMessageResponseHandle* response =
      Live().responses.Add(std::make_unique<PendingReply>(std::move(pending)));
  // The message borrows the channel name and bytes from the caller's arguments, so its pointers
  // are not guaranteed beyond this call.
  FlutterDesktopMessage message{sizeof(FlutterDesktopMessage), channel.c_str(), bytes.data(),
                                bytes.size(), response};
  handler.callback(found->messenger, &message, handler.userData);
}

void RecordReply(const PendingReply& pending, const std::uint8_t* data, std::size_t size) {
  const AppReply reply = DecodeReply(data, size);
  TranscriptLine line("reply");
  line.AddString("channel", pending.channel);
  if (pending.method) {
    line.AddString("method", *pending.method);
  } else {
    // An absent method is written as null, so each reply line has the same key.
    line.AddNull("method");
  }
  line.AddString("hex", Hex(data, size)).AddString("kind", KindName(reply.kind));
  // Only a success carries a value, and only an error carries code, message and details; for other
  // kinds the line ends at "kind".
  if (reply.kind == AppReply::Kind::kSuccess) line.AddRaw("value", ToJson(reply.value));
  if (reply.kind == AppReply::Kind::kError) {
    line.AddString("code", reply.code);
    if (reply.message) {
      line.AddString("message", *reply.message);
    } else {
      line.AddNull("message");
    }
    line.AddRaw("details", ToJson(reply.details));
  }
  line.Write();
  ShowInDemoLog(pending.messenger, DescribeReply(pending.channel, pending.method, reply));
}

void RecordCall(FlutterDesktopMessengerRef messenger, const std::string& channel,
                const std::uint8_t* data, std::size_t size) {
  TranscriptLine line("call");
  line.AddString("channel", channel).AddString("hex", Hex(data, size));
  // Bytes that do not decode as a method call are still recorded, with channel and hex only.
  if (const std::optional<AppMethodCall> call = DecodeMethodCall(data, size)) {
    line.AddString("method", call->method).AddRaw("args", ToJson(call->arguments));
  }
  line.Write();
  ShowInDemoLog(messenger, DescribeMessageToApp(channel, data, size));
}

void AnswerEmptyLater(FlutterDesktopMessengerRef messenger, FlutterDesktopBinaryReply reply,
                      void* userData) {
  // Captures the messenger handle, not a looked-up pointer, so the lookup reflects the state when
  // the task runs.
  RunLater([messenger, reply, userData] {
    // An engine that ended meanwhile drops its pending replies: the caller's
    // `userData` may be gone with it.
    const Messenger* found = Live().messengers.Find(messenger);
    if (found != nullptr && found->engine != nullptr) reply(nullptr, 0, userData);
  });
}

}  // namespace standin
