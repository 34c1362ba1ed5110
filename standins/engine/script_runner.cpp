#include "standins/engine/script_runner.h"

#include <windows.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/watchdog_protocol.h"
#include "standins/engine/followed_file.h"
#include "standins/engine/popup_menu.h"
#include "standins/engine/script_commands.h"
#include "standins/engine/script_parser.h"
#include "standins/engine/task_window.h"
#include "standins/engine/transcript.h"
#include "standins/engine/window_hook.h"

namespace standin {

namespace {

constexpr UINT_PTR kScriptTimerId = 0x5C1;
// The shortest period a Windows timer has.
constexpr UINT kTickMilliseconds = USER_TIMER_MINIMUM;
// How long `menu` waits for the host to open its popup menu.
constexpr ULONGLONG kMenuTimeoutMilliseconds = 5000;
// How long one tick may go on with commands that complete at once before it
// hands the thread back to the message loop: well inside the tick period, so
// the host's own messages keep flowing during a long script.
constexpr std::chrono::milliseconds kTickBudget{6};
// The messages one tick may post. A thread's posted-message queue holds
// 10,000 by default and PostMessageW fails beyond that; the host empties the
// queue between ticks.
constexpr int kPostsPerTick = 1000;

void RecordScriptError(int line, const std::string& error) {
  TranscriptLine("script-error").AddInt("line", line).AddString("error", error).Write();
}

// Returns true once the script may go on; checked at every tick.
using PendingStep = std::function<bool()>;

bool PostsMessage(ScriptCommand::Kind kind) {
  return kind == ScriptCommand::Kind::kPost || kind == ScriptCommand::Kind::kShellRestart;
}

// Returns whether `command` may run in a tick that has already run commands,
// `posted` of which posted a message. Only commands that complete at once
// join; after a post only further posts do, so any other command still runs
// after the host has handled what was posted, as in a tick of its own.
bool JoinsTick(const ScriptCommand& command, int posted) {
  using Kind = ScriptCommand::Kind;
  switch (command.kind) {
    case Kind::kPost: return posted < kPostsPerTick;
    case Kind::kInvalid:
    case Kind::kInvoke:
    case Kind::kSend:
    case Kind::kSendMessage:
    case Kind::kDpiChanged:
    case Kind::kSnapshot:
    case Kind::kShellRestart:
    case Kind::kHandle:
    case Kind::kOnce:
    case Kind::kFollow:
    case Kind::kChatter: return posted == 0;
    case Kind::kSleep:
    case Kind::kWait:
    case Kind::kWatched:
    case Kind::kMenu:
    case Kind::kClose:
    case Kind::kBlock:
    case Kind::kCrash:
    case Kind::kThrow:
    case Kind::kAbort:
    case Kind::kOverflow:
    case Kind::kCrashThread:
    case Kind::kCrashHeapLocked:
    case Kind::kFastFail:
    case Kind::kExit: return false;
  }
  return false;
}

PendingStep SleepStep(std::uint32_t milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  return [deadline] { return GetTickCount64() >= deadline; };
}

// Reads the watchdog's id from this process's crash channel: nonzero once a
// watchdog watches it, so that a fault after it is the watchdog's to dump.
bool WatchedByWatchdog() {
  const HANDLE mapping =
      OpenFileMappingW(FILE_MAP_READ, FALSE, tavolinix::CrashChannelBlockName(GetCurrentProcessId()).c_str());
  if (mapping == nullptr) return false;
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(tavolinix::CrashChannelBlock));
  const bool watched =
      view != nullptr && static_cast<const tavolinix::CrashChannelBlock*>(view)->watchdogProcessId != 0;
  if (view != nullptr) (void)UnmapViewOfFile(view);
  (void)CloseHandle(mapping);
  return watched;
}

PendingStep WatchedStep(const ScriptCommand& command) {
  const ULONGLONG deadline = GetTickCount64() + command.milliseconds;
  return [deadline, line = command.line] {
    if (WatchedByWatchdog()) return true;
    if (GetTickCount64() < deadline) return false;
    RecordScriptError(line, "no watchdog took the instance on in time");
    return true;
  };
}

PendingStep WaitStep(const ScriptCommand& command) {
  const ULONGLONG deadline = GetTickCount64() + command.milliseconds;
  const std::uint64_t since = LinesWrittenOf(command.lineType, command.channel);
  return [deadline, since, line = command.line, type = command.lineType, channel = command.channel] {
    if (LinesWrittenOf(type, channel) > since) return true;
    if (GetTickCount64() < deadline) return false;
    RecordScriptError(line, "no " + type + " line in time");
    return true;
  };
}

// Waits for the host's popup menu, acts on it, then waits for it to close:
// the keys are only queued, and the next command must not reach the menu's
// modal loop before they were read (a posted message would be dispatched
// inside it).
PendingStep MenuStep(const ScriptCommand& command) {
  struct State {
    ULONGLONG deadline;
    HWND popup = nullptr;
  };
  auto state = std::make_shared<State>(State{GetTickCount64() + kMenuTimeoutMilliseconds});
  return [state, line = command.line, item = command.menuItem] {
    if (state->popup != nullptr) {
      if (!IsWindow(state->popup) || !IsWindowVisible(state->popup)) return true;
      if (GetTickCount64() < state->deadline) return false;
      RecordScriptError(line, "the popup menu did not close");
      return true;
    }
    state->popup = FindOpenPopupMenu();
    if (state->popup == nullptr) {
      if (GetTickCount64() < state->deadline) return false;
      RecordScriptError(line, "no popup menu opened");
      return true;
    }
    state->deadline = GetTickCount64() + kMenuTimeoutMilliseconds;
    const std::string error = item == 0 ? std::string() : ChoosePopupMenuItem(state->popup, item);
    if (!error.empty()) RecordScriptError(line, error);
    // Cancelled by the script, or because the choice was impossible: either
    // way no menu stays open for the commands after.
    if (item == 0 || !error.empty()) CancelPopupMenu(state->popup);
    return false;
  };
}

// A `follow FILE` in progress: the lines read from the file and not yet run.
struct Following {
  explicit Following(const std::wstring& path) : file(path) {}
  FollowedFile file;
  std::deque<ScriptCommand> queued;
  // Lines read so far, so that a script-error names the followed line.
  int linesRead = 0;
  // A line `end` was read: once `queued` is empty the script goes on.
  bool ended = false;
};

class ScriptRunner {
 public:
  ScriptRunner(std::vector<ScriptCommand> commands, FlutterDesktopViewControllerRef controller)
      : commands_(std::move(commands)), target_(controller), controller_(controller) {}

  bool Finished() const { return finished_; }

  void Stop() {
    if (next_ == commands_.size() && !pending_ && !following_) {
      Finish();
      return;
    }
    finished_ = true;
    (void)KillTimer(TaskWindow(), kScriptTimerId);
  }
  FlutterDesktopViewControllerRef Controller() const { return controller_; }

  // Goes on with the pending step, then runs the commands of one tick (see
  // JoinsTick). NOTE: a command may run a nested message loop (a sendmsg
  // that opens a menu, a modal size loop): ticks arriving there go on with
  // the following commands, which is what makes `menu` work after a blocking
  // `sendmsg`; this tick then carries on from wherever they left the script.
  void Tick() {
    const auto deadline = std::chrono::steady_clock::now() + kTickBudget;
    int posted = 0;
    bool ranCommand = false;
    while (!finished_) {
      if (pending_) {
        if (!pending_()) return;
        pending_ = nullptr;
      }
      const ScriptCommand* next = NextCommand();
      if (next == nullptr) return;
      const bool budgetSpent = std::chrono::steady_clock::now() >= deadline;
      if (ranCommand && (budgetSpent || !JoinsTick(*next, posted))) return;
      // A followed command is taken out of the queue before it runs: a
      // nested tick inside it goes on with the next one.
      ScriptCommand followed;
      if (following_) {
        followed = std::move(following_->queued.front());
        following_->queued.pop_front();
        next = &followed;
      } else {
        ++next_;
      }
      const ScriptCommand& command = *next;
      ranCommand = true;
      if (PostsMessage(command.kind)) ++posted;
      if (PendingStep step = Start(command)) {
        pending_ = std::move(step);
        return;
      }
      if (command.kind == ScriptCommand::Kind::kClose) return;
    }
  }

 private:
  // Starts `command`; returns the step to wait for, or none when it is done.
  PendingStep Start(const ScriptCommand& command) {
    using Kind = ScriptCommand::Kind;
    switch (command.kind) {
      case Kind::kInvalid: RecordScriptError(command.line, command.error); return nullptr;
      case Kind::kSleep: return SleepStep(command.milliseconds);
      case Kind::kWait: return WaitStep(command);
      case Kind::kWatched: return WatchedStep(command);
      case Kind::kMenu: return MenuStep(command);
      case Kind::kOnce:
        // A process started again with the same script ends it here.
        if (MarkRunOnce(command.fileName)) {
          next_ = commands_.size();
          following_.reset();
        }
        return nullptr;
      case Kind::kFollow:
        if (following_) {
          RecordScriptError(command.line, "already following a file");
        } else {
          following_ = std::make_unique<Following>(PathBesideTranscript(command.fileName));
        }
        return nullptr;
      default: {
        const std::string error = RunImmediateCommand(command, target_);
        if (!error.empty()) RecordScriptError(command.line, error);
        return nullptr;
      }
    }
  }

  // Returns the command to run next: the followed file's, while one is
  // followed, then the script's own. Null when the followed file has no new
  // line yet, or at the end of the script (which then finishes).
  const ScriptCommand* NextCommand() {
    while (following_) {
      if (following_->queued.empty() && !following_->ended) ReadFollowedLines();
      if (!following_->queued.empty()) return &following_->queued.front();
      if (!following_->ended) return nullptr;
      following_.reset();
    }
    if (next_ == commands_.size()) {
      Finish();
      return nullptr;
    }
    return &commands_[next_];
  }

  void ReadFollowedLines() {
    for (const std::string& line : following_->file.TakeNewLines()) {
      const int lineNumber = ++following_->linesRead;
      const std::size_t first = line.find_first_not_of(" \t");
      const std::size_t last = line.find_last_not_of(" \t");
      if (first != std::string::npos && line.compare(first, last + 1 - first, "end") == 0) {
        // What follows `end` is not the script's to run.
        following_->ended = true;
        return;
      }
      for (ScriptCommand& command : ParseScript(line)) {
        command.line = lineNumber;
        following_->queued.push_back(std::move(command));
      }
    }
  }

  void Finish() {
    if (finished_) return;
    finished_ = true;
    (void)KillTimer(TaskWindow(), kScriptTimerId);
    TranscriptLine("script-end").Write();
  }

  const std::vector<ScriptCommand> commands_;
  const ScriptTarget target_;
  const FlutterDesktopViewControllerRef controller_;
  // The next command to start.
  std::size_t next_ = 0;
  // What the current sleep, wait or menu waits for; empty when nothing.
  PendingStep pending_;
  // The file being followed, if any.
  std::unique_ptr<Following> following_;
  // A nested tick may reach the end while an outer command still runs.
  bool finished_ = false;
};

// The script of the process (the last one started). It outlives the view
// controller, which the host may destroy from inside a command (a sendmsg
// WM_CLOSE).
std::shared_ptr<ScriptRunner> runner;

void CALLBACK OnScriptTimer(HWND, UINT, UINT_PTR, DWORD) {
  // Held for the whole tick: a nested loop inside it may start the next script.
  const std::shared_ptr<ScriptRunner> current = runner;
  if (current) current->Tick();
}

}  // namespace

void StartScriptAfterFirstFrame(FlutterDesktopViewControllerRef controller) {
  // One script per view controller, after its first frame only, and never
  // two at once.
  if (runner && (runner->Controller() == controller || !runner->Finished())) return;
  const std::string path = EnvironmentText("TAVOLINIX_STANDIN_SCRIPT");
  if (path.empty()) return;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file.is_open()) text << file.rdbuf();
  std::vector<ScriptCommand> commands = ParseScript(text.str());
  if (!file.is_open()) RecordScriptError(0, "cannot read the script " + path);
  ForgetScriptHandledMessages();
  runner = std::make_shared<ScriptRunner>(std::move(commands), controller);
  (void)SetTimer(TaskWindow(), kScriptTimerId, kTickMilliseconds, &OnScriptTimer);
}

void StopScriptOf(FlutterDesktopViewControllerRef controller) {
  if (runner && runner->Controller() == controller && !runner->Finished()) runner->Stop();
}

}  // namespace standin
