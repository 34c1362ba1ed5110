#include "standins/engine/script_commands.h"

#include <shellapi.h>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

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

// Recurses until the stack overflows. Each frame keeps a buffer live and
// uses it after the call, so that the compiler can neither drop the frames
// nor turn the recursion into a loop.
// Never reached: the stack runs out long before. Volatile, so that the
// compiler cannot prove the recursion endless and refuse it.
volatile unsigned recursionStop = ~0u;

int RecurseWithoutEnd(unsigned depth) {
  if (depth == recursionStop) return 0;
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return RecurseWithoutEnd(depth + 1) + frame[(depth * 7) % sizeof frame];
}

void OverflowStack() { (void)RecurseWithoutEnd(0); }

// A posted task, as for `crash`: the overflow must reach the process's
// unhandled-exception filter, not a timer callback's swallowing.
std::string Overflow() {
  RunLater(OverflowStack);
  return "";
}

DWORD WINAPI CrashingThread(void*) {
  WriteThroughNull();
  return 0;
}

// An access violation on a thread of the engine's own while the window's
// thread runs on.
std::string CrashThread() {
  const HANDLE thread = CreateThread(nullptr, 0, &CrashingThread, nullptr, 0, nullptr);
  if (thread == nullptr) return "CreateThread failed";
  (void)CloseHandle(thread);  // the thread runs on without its handle
  return "";
}

DWORD WINAPI HoldHeapLock(void* locked) {
  (void)HeapLock(GetProcessHeap());
  (void)SetEvent(static_cast<HANDLE>(locked));
  Sleep(INFINITE);  // holds the lock until the process ends
  return 0;
}

// Takes the process heap's lock on a thread of its own, then faults on the
// window's thread: a crash inside the allocator leaves the heap so. Every
// allocation is made before the lock is taken, so the stand-in itself never
// waits on it.
void FaultWithHeapLocked() {
  const HANDLE locked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE holder = locked != nullptr ? CreateThread(nullptr, 0, &HoldHeapLock, locked, 0, nullptr) : nullptr;
  if (holder != nullptr) (void)WaitForSingleObject(locked, INFINITE);
  WriteThroughNull();
}

std::string CrashHeapLocked() {
  RunLater(FaultWithHeapLocked);
  return "";
}

// NOTE: on Windows a fail-fast ends the process at once, with
// STATUS_STACK_BUFFER_OVERRUN, and no handler of the process runs. MinGW's
// headers lack the intrinsic: it is the instruction "int 0x29" with the
// code in ECX, as Visual C++ emits it.
[[noreturn]] void FailFast(unsigned int code) {
#if defined(_MSC_VER)
  __fastfail(code);
#else
  __asm__ volatile("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
#endif
}

std::string FastFail() { FailFast(FAST_FAIL_FATAL_APP_EXIT); }

// Ends the process as a library that gives up would: no window message, no
// handler, just the exit code.
std::string Exit(std::uint32_t code) { ExitProcess(code); }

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
  if (command.kind == Kind::kOverflow) return Overflow();
  if (command.kind == Kind::kCrashThread) return CrashThread();
  if (command.kind == Kind::kCrashHeapLocked) return CrashHeapLocked();
  if (command.kind == Kind::kFastFail) return FastFail();
  if (command.kind == Kind::kExit) return Exit(command.exitCode);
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

std::wstring PathBesideTranscript(const std::string& name) {
  if (name.find_first_of("\\/:") != std::string::npos) return WideFromUtf8(name);
  const std::string transcript = EnvironmentText("TAVOLINIX_STANDIN_TRANSCRIPT");
  const std::size_t slash = transcript.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : transcript.substr(0, slash + 1);
  return WideFromUtf8(folder + name);
}

bool MarkRunOnce(const std::string& fileName) {
  // CREATE_NEW: of two processes racing here, exactly one creates the file.
  const HANDLE file = CreateFileW(PathBesideTranscript(fileName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  (void)CloseHandle(file);
  return false;
}

}  // namespace standin
