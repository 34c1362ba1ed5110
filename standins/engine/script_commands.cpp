#include "standins/engine/script_commands.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "standins/engine/app_channel.h"
#include "standins/engine/app_codec.h"
#include "standins/engine/engine_messages.h"
#include "standins/engine/live_objects.h"
#include "standins/engine/snapshot.h"
#include "standins/engine/task_window.h"
#include "standins/engine/transcript.h"
#include "standins/engine/window_hook.h"

namespace standin {

namespace {

constexpr UINT kTrayIconId = 1;

// The rectangle a `dpichanged` points at: the stand-in's own, valid for the
// whole synchronous send.
RECT suggestedRect;

UINT ResolveMessage(const MessageSpec& message) {
  if (message.registeredName.empty()) return message.number;
  return RegisterWindowMessageW(WideFromUtf8(message.registeredName).c_str());
}

std::string Post(HWND topLevel, UINT message, WPARAM wparam, LPARAM lparam) {
  return PostMessageW(topLevel, message, wparam, lparam) ? "" : "PostMessageW failed";
}

std::string SendAndRecord(HWND topLevel, UINT message, WPARAM wparam, LPARAM lparam) {
  const LRESULT result = SendMessageW(topLevel, message, wparam, lparam);
  TranscriptLine("sendmsg").AddInt("msg", message).AddInt("result", result).Write();
  return "";
}

std::string SendDpiChanged(HWND topLevel, const ScriptCommand& command) {
  suggestedRect = RECT{command.rect[0], command.rect[1], command.rect[2], command.rect[3]};
  const WPARAM dpis = MAKEWPARAM(command.dpi, command.dpi);
  (void)SendMessageW(topLevel, WM_DPICHANGED, dpis, reinterpret_cast<LPARAM>(&suggestedRect));
  return "";
}

// Acts as a restarted shell: the icon vanishes behind the host's back, then
// the shell announces itself.
std::string RestartShell(HWND topLevel) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = topLevel;
  data.uID = kTrayIconId;
  (void)Shell_NotifyIconW(NIM_DELETE, &data);  // there may be no icon to delete
  return Post(topLevel, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
}

// Holds the window's thread for `milliseconds` without handling a message,
// as an instance that has stopped answering does: Sleep, not a timer.
std::string Block(std::uint32_t milliseconds) {
  Sleep(milliseconds);
  return "";
}

// A write through a null pointer, an access violation that nothing here
// catches. A function of its own (the task queue calls it through a pointer,
// so it is never inlined), so that a crash report names it.
void WriteThroughNull() {
  volatile int* const nowhere = nullptr;
  *nowhere = 0;
}

// Faults the window's thread the way a faulty plugin or engine would.
// NOTE: the script runs from a timer callback, and DispatchMessage swallows
// exceptions raised in timer callbacks; the fault is raised from a posted
// task instead, so that it reaches the process's unhandled-exception filter.
std::string Crash() {
  RunLater(WriteThroughNull);
  return "";
}

// Ends the process through the runtime's abort(), as a failed assertion in
// an engine or plugin would: SIGABRT, then the runtime's exit code 3.
std::string Abort() {
  std::abort();
}

// Writes `byteCount` bytes of engine messages to standard error: numbered
// lines of 100 bytes each with their line end (the last one shorter), one
// write a line, as the engine writes them.
std::string Chatter(std::uint32_t byteCount) {
  constexpr std::uint32_t kLineBytes = 100;
  static unsigned long lineNumber = 0;
  for (std::uint32_t sent = 0; sent < byteCount; sent += kLineBytes) {
    std::string line = "flutter_windows (stand-in): chatter " + std::to_string(++lineNumber) + " ";
    // The text without its line end, which WriteEngineMessage adds.
    const std::size_t length = std::min(kLineBytes, byteCount - sent) - 1;
    line.resize(std::max(length, line.size()), '.');
    WriteEngineMessage(line.c_str());
  }
  return "";
}

}  // namespace

FlutterDesktopEngineRef ScriptTarget::Engine() const {
  const ViewController* controller = Live().controllers.Find(controller_);
  return controller != nullptr ? controller->engine : nullptr;
}

HWND ScriptTarget::View() const {
  const ViewController* controller = Live().controllers.Find(controller_);
  const standin::View* view = controller != nullptr ? Live().views.Find(controller->view) : nullptr;
  return view != nullptr ? view->window->Hwnd() : nullptr;
}

HWND ScriptTarget::TopLevel() const {
  const HWND view = View();
  return view != nullptr ? GetAncestor(view, GA_ROOT) : nullptr;
}

std::string RunImmediateCommand(const ScriptCommand& command, const ScriptTarget& target) {
  using Kind = ScriptCommand::Kind;
  if (command.kind == Kind::kHandle) {
    HandleMessageFromNowOn(ResolveMessage(command.message), static_cast<LRESULT>(command.lparam));
    return "";
  }
  if (command.kind == Kind::kBlock) return Block(command.milliseconds);
  if (command.kind == Kind::kCrash) return Crash();
  if (command.kind == Kind::kAbort) return Abort();
  if (command.kind == Kind::kChatter) return Chatter(command.byteCount);
  if (command.kind == Kind::kInvoke || command.kind == Kind::kSend) {
    const FlutterDesktopEngineRef engine = target.Engine();
    if (engine == nullptr) return "the view controller was destroyed";
    if (command.kind == Kind::kInvoke) {
      SendToHost(engine, command.channel, EncodeMethodCall(command.method, command.argument), command.method);
    } else {
      SendToHost(engine, command.channel, command.bytes, std::nullopt);
    }
    return "";
  }
  const HWND topLevel = target.TopLevel();
  if (topLevel == nullptr) return "no top-level window";
  const WPARAM wparam = static_cast<WPARAM>(command.wparam);
  const LPARAM lparam = static_cast<LPARAM>(command.lparam);
  switch (command.kind) {
    case Kind::kPost: return Post(topLevel, ResolveMessage(command.message), wparam, lparam);
    case Kind::kSendMessage: return SendAndRecord(topLevel, ResolveMessage(command.message), wparam, lparam);
    case Kind::kDpiChanged: return SendDpiChanged(topLevel, command);
    case Kind::kSnapshot: RecordSnapshot(topLevel, target.View()); return "";
    // Posted, so that the exception starts from the host's window procedure
    // and not from the script's timer callback.
    case Kind::kThrow: return Post(topLevel, ThrowingMessage(), 0, 0);
    case Kind::kShellRestart: return RestartShell(topLevel);
    case Kind::kClose: return Post(topLevel, WM_CLOSE, 0, 0);
    default: return "not a command that runs at once";
  }
}

}  // namespace standin
