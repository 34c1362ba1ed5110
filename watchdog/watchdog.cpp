#include "watchdog/watchdog.h"

#include <wtsapi32.h>

#include <algorithm>

#include "host/common/crash_codes.h"
#include "host/common/program_start.h"
#include "host/common/watchdog_names.h"
#include "host/common/watchdog_protocol.h"
#include "watchdog/attention_window.h"
#include "watchdog/instance_lock.h"
#include "watchdog/out_of_process_dump.h"
#include "watchdog/restart_mark.h"
#include "watchdog/watchdog_log.h"

namespace tavolinix {

namespace {

constexpr UINT_PTR kTickTimerId = 1;
constexpr UINT kTickMs = 1000;
constexpr DWORD kChannelPollMs = 50;
// How long a watchdog with nothing to watch waits for an instance to become
// ready before it exits: the one that started it shows its first frame first.
constexpr int kIdleSecondsBeforeExit = 30;

// Returns how many seconds `process` ran, from its own creation and end.
std::uint64_t UptimeSeconds(HANDLE process) {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return ticks(ended) > ticks(created) ? (ticks(ended) - ticks(created)) / kTicksPerSecond : 0;
}

std::string DumpClause(const std::wstring& path) {
  return path.empty() ? "no minidump by the watchdog" : "minidump written to " + Utf8(path) + " (by the watchdog)";
}

}  // namespace

Watchdog::Watchdog(HINSTANCE instance, const WatchdogSettings& watchdogSettings)
    : moduleInstance(instance),
      settings(watchdogSettings),
      budget(watchdogSettings.restartLimit,
             static_cast<std::uint64_t>(watchdogSettings.restartWindowMinutes) * 60 * kTicksPerSecond) {}

bool Watchdog::Create() {
  // The default access list: the user's own launches, elevated or not (an
  // elevated token carries the same user), may read it.
  hungOrRestarting.Reset(CreateEventW(nullptr, TRUE, FALSE, kHungOrRestartingEventName));
  if (!hungOrRestarting) return false;
  // A watchdog before this one may have died with the event set.
  (void)ResetEvent(hungOrRestarting.Get());
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Watchdog::WindowProc;
  windowClass.hInstance = moduleInstance;
  windowClass.lpszClassName = kWatchdogWindowClassName;
  if (RegisterClassExW(&windowClass) == 0) return false;
  // A hidden top-level window, not message-only: only top-level windows hear
  // WM_QUERYENDSESSION, WM_ENDSESSION and broadcasts.
  window = CreateWindowExW(0, kWatchdogWindowClassName, L"Tavolinix Watchdog", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                           nullptr, moduleInstance, this);
  if (window == nullptr) return false;
  // An elevated installer may post it here: messages to a less elevated
  // window pass User Interface Privilege Isolation.
  standDownMessage = RegisterWindowMessageW(kWatchdogStandDownMessageName);
  // Lock and disconnect notifications; without them only sleep is told apart.
  (void)WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION);
  // The tick drives probing and restarts: without it there is no watchdog.
  return SetTimer(window, kTickTimerId, kTickMs, nullptr) != 0;
}

int Watchdog::Run() {
  OnTick();
  for (;;) {
    std::vector<HANDLE> waits;
    if (watched) {
      waits.push_back(watched->Process());
      if (watched->CrashRecorded() != nullptr && !crashHandled) waits.push_back(watched->CrashRecorded());
    }
    for (const UniqueKernelHandle& installer : standDowns) waits.push_back(installer.Get());
    const DWORD count = static_cast<DWORD>(waits.size());
    // A start of the watchdog's own prepares its channel within moments; it
    // is looked for often, so that an orderly end right after the first
    // frame is never taken for a crash.
    const DWORD timeout =
        watched && !watched->Ready() && watched->Channel() == nullptr ? kChannelPollMs : INFINITE;
    const DWORD result = MsgWaitForMultipleObjectsEx(count, waits.data(), timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (result == WAIT_TIMEOUT) {
      (void)watched->OpenChannelIfPrepared();  // looked for again next time
      continue;
    }
    if (result == WAIT_OBJECT_0 + count) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
        (void)TranslateMessage(&message);
        (void)DispatchMessageW(&message);
      }
      continue;
    }
    if (result >= WAIT_OBJECT_0 + count) return 1;  // WAIT_FAILED: a handle went bad; nothing sane is left
    const HANDLE signalled = waits[result - WAIT_OBJECT_0];
    if (watched && signalled == watched->Process()) {
      OnInstanceEnded();
    } else if (watched && signalled == watched->CrashRecorded()) {
      OnCrashRecorded();
    } else {
      standDowns.erase(std::remove_if(standDowns.begin(), standDowns.end(),
                                      [signalled](const UniqueKernelHandle& h) { return h.Get() == signalled; }),
                       standDowns.end());
      RestartIfAllowed();
    }
  }
}

LRESULT CALLBACK Watchdog::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Watchdog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->HandleMessage(window, message, wparam, lparam);
}

LRESULT Watchdog::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == standDownMessage && standDownMessage != 0) {
    OnStandDown(static_cast<DWORD>(wparam));
    return 0;
  }
  switch (message) {
    case WM_TIMER:
      if (wparam == kTickTimerId) OnTick();
      return 0;
    case WM_QUERYENDSESSION:
      sessionEnding = true;
      return TRUE;
    case WM_ENDSESSION:
      if (wparam == FALSE) {
        sessionEnding = false;
        RestartIfAllowed();
        return 0;
      }
      // The session ends, or the Restart Manager closes the app
      // (ENDSESSION_CLOSEAPP): either way the watchdog goes.
      (void)DestroyWindow(hwnd);
      return 0;
    case WM_WTSSESSION_CHANGE:
      if (wparam == WTS_SESSION_LOCK || wparam == WTS_CONSOLE_DISCONNECT || wparam == WTS_REMOTE_DISCONNECT) {
        SetSessionMessagesPaused(true);
      } else if (wparam == WTS_SESSION_UNLOCK || wparam == WTS_CONSOLE_CONNECT || wparam == WTS_REMOTE_CONNECT) {
        SetSessionMessagesPaused(false);
      }
      return 0;
    case WM_POWERBROADCAST:
      // After a resume the window's thread needs a moment: count afresh.
      if (wparam == PBT_APMRESUMEAUTOMATIC) probe.StartAfresh();
      return TRUE;
    case kAttentionStartMessage:
      budget.Clear();
      restartWanted = true;
      restartCause = "started from the attention window";
      RestartIfAllowed();
      return 0;
    case kAttentionClosedMessage:
      attentionWindow = nullptr;
      if (Idle()) (void)DestroyWindow(hwnd);  // closed without a start: nothing is left to watch
      return 0;
    case WM_CLOSE:
      // An installer closing the app closes the watchdog too.
      (void)DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (attentionWindow != nullptr) (void)DestroyWindow(attentionWindow);
      (void)WTSUnRegisterSessionNotification(hwnd);
      PublishHungOrRestarting(false);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Watchdog::OnTick() {
  if (!watched) TakeOnReadyInstance();
  if (watched && !watched->Ready() && watched->BecomeReady()) {
    // The instance started here is ready: launches may hand over again.
    probe.StartAfresh();
    PublishHungOrRestarting(false);
  }
  if (watched && watched->Ready() && !sessionAway) ProbeForHang(UnbiasedNow());
  RestartIfAllowed();
  idleSeconds = Idle() ? idleSeconds + 1 : 0;
  if (idleSeconds > kIdleSecondsBeforeExit) (void)DestroyWindow(window);
}

void Watchdog::TakeOnReadyInstance() {
  const HWND ready = FindReadyInstanceWindow();
  if (ready == nullptr) return;
  std::unique_ptr<WatchedInstance> instance = WatchedInstance::TakeOn(ready);
  if (!instance) return;  // an elevated instance: not this watchdog's
  // A start by someone else: the first counts, and after a start of the
  // watchdog's own that handed over to it (its start was taken back), this
  // one stands for it.
  const std::uint64_t now = UnbiasedNow();
  if (attentionWindow != nullptr) {
    (void)DestroyWindow(attentionWindow);  // someone started Tavolinix: nothing needs attention
    budget.Clear();
  }
  budget.RecordStart(now);
  Watch(std::move(instance));
  PublishHungOrRestarting(false);
}

void Watchdog::Watch(std::unique_ptr<WatchedInstance> instance) {
  watched = std::move(instance);
  executable = watched->ImagePath();
  probe.StartAfresh();
  hangDumped = endedForHang = crashHandled = false;
  crashDumpPath.clear();
  restartWanted = false;
}

void Watchdog::ProbeForHang(std::uint64_t now) {
  // NOTE: an ending window's thread answers every probe still on its way;
  // that is no recovery.
  if (WaitForSingleObject(watched->Process(), 0) != WAIT_TIMEOUT) return;
  // A crash handed over (and left to the instance's own writer) holds the
  // window's thread: that is the crash's business, not a hang.
  if (crashHandled) return;
  const std::uint64_t unanswered = probe.UnansweredFor(now) / kTicksPerSecond;
  if (hangDumped && unanswered == 0) {
    RecordWatchdogLine("Tavolinix (pid " + std::to_string(watched->ProcessId()) + ") responds again after " +
                       std::to_string(hangSeconds) + " s");
    hangDumped = false;
    PublishHungOrRestarting(false);
  }
  if (unanswered > 0 && !watched->HasDebugger()) {
    hangSeconds = unanswered;
    if (!hangDumped && unanswered >= settings.hangDumpSeconds) {
      hangDumped = true;
      PublishHungOrRestarting(true);
      const std::wstring path = WriteHangDump(watched->Process(), watched->ProcessId(), watched->WindowThreadId());
      RecordWatchdogLine("Tavolinix (pid " + std::to_string(watched->ProcessId()) + ") not responding for " +
                         std::to_string(unanswered) + " s; " + DumpClause(path));
      crashDumpPath = path;
    }
    if (settings.hangRestartSeconds != 0 && unanswered >= settings.hangRestartSeconds && !endedForHang) {
      endedForHang = true;
      // The end shows as the process's signal, handled as any other end.
      (void)TerminateProcess(watched->Process(), kHangExitCode);
    }
  }
  probe.Probe(watched->Window(), now);
}

void Watchdog::OnCrashRecorded() {
  crashHandled = true;
  CrashChannelBlock* channel = watched->Channel();
  crashCode = static_cast<DWORD>(channel->crashCode);
  if (watched->HasDebugger()) {
    watched->ReportDump(kDumpLeftToInstance);  // the debugger has the crash; the watchdog keeps out
    return;
  }
  PublishHungOrRestarting(true);
  crashDumpPath = WriteCrashDump(watched->Process(), watched->ProcessId(),
                                 static_cast<DWORD>(channel->crashThreadId),
                                 static_cast<std::uint64_t>(channel->exceptionPointers));
  if (crashDumpPath.empty()) {
    watched->ReportDump(kDumpLeftToInstance);  // the instance tries its own writer
    return;
  }
  watched->ReportDump(kDumpWrittenByWatchdog);
  // The process is ended with the crash's code, as the crash would have.
  (void)TerminateProcess(watched->Process(), crashCode);
}

void Watchdog::OnInstanceEnded() {
  DWORD exitCode = 0;
  (void)GetExitCodeProcess(watched->Process(), &exitCode);  // STILL_ACTIVE cannot be: it is signalled
  const bool orderly = watched->EndsInOrderlyWay();
  const bool wasReady = watched->Ready();
  const std::uint64_t uptime = UptimeSeconds(watched->Process());
  const DWORD processId = watched->ProcessId();
  watched.reset();
  if (orderly) {
    // A crash after the orderly flag was dumped, and is not restarted.
    if (crashHandled && !crashDumpPath.empty()) {
      RecordWatchdogLine("Tavolinix (pid " + std::to_string(processId) + ") crashed while closing: " +
                         DescribeCode(crashCode) + "; " + DumpClause(crashDumpPath) + "; not restarted");
    }
    (void)DestroyWindow(window);
    return;
  }
  if (!wasReady && !crashHandled && (FindReadyInstanceWindow() != nullptr || SingleInstanceLockHeld())) {
    // A start of the watchdog's own that handed over to another launch's
    // instance: neither a start nor a failure. That one is watched next.
    budget.ForgetLastStart();
    TakeOnReadyInstance();
    return;
  }
  const std::string cause = endedForHang  ? "not responding for " + std::to_string(hangSeconds) + " s, ended with " +
                                                DescribeCode(kHangExitCode)
                            : crashHandled ? DescribeCode(crashCode)
                                           : DescribeCode(exitCode);
  restartCause = "Tavolinix (pid " + std::to_string(processId) + ") ended" +
                 (wasReady ? std::string() : std::string(" before the watchdog saw its window ready")) + ": " + cause + "; it ran " +
                 std::to_string(uptime) + " s; " + DumpClause(crashDumpPath);
  restartWanted = true;
  PublishHungOrRestarting(true);
  RestartIfAllowed();
}


void Watchdog::RestartIfAllowed() {
  if (!restartWanted || watched) return;
  if (sessionEnding || !standDowns.empty()) return;  // once they are over
  if (FindReadyInstanceWindow() != nullptr || SingleInstanceLockHeld()) return;  // another launch's: watched next tick
  const std::uint64_t now = UnbiasedNow();
  if (settings.restartLimit == 0) {
    restartWanted = false;
    RecordWatchdogLine(restartCause + "; restarts are turned off (RestartLimit 0)");
    (void)DestroyWindow(window);  // nothing is left to watch
    return;
  }
  if (!budget.MayStart(now)) {
    GiveUp();
    return;
  }
  DWORD error = 0;
  UniqueKernelHandle process;
  {
    const RestartMarkInEnvironment mark;
    process = StartProgramByFullPath(executable, error);
  }
  std::unique_ptr<WatchedInstance> started = process ? WatchedInstance::TakeOnStarted(std::move(process)) : nullptr;
  restartWanted = false;
  if (!started) {
    RecordWatchdogLine(restartCause + "; it could not be started again (error " + std::to_string(error) + ")");
    (void)DestroyWindow(window);  // nothing is left to watch
    return;
  }
  budget.RecordStart(now);
  const DWORD startedId = started->ProcessId();
  const std::string cause = restartCause;
  // Watched from its start: a crash or an orderly end before its first
  // frame is told apart from a failed start.
  Watch(std::move(started));
  RecordWatchdogLine(cause + "; restarted as pid " + std::to_string(startedId) + ", start " +
                     std::to_string(budget.StartsInWindow(now)) + " of " + std::to_string(settings.restartLimit) +
                     " within " + std::to_string(settings.restartWindowMinutes) + " min");
}

void Watchdog::GiveUp() {
  restartWanted = false;
  PublishHungOrRestarting(false);
  RecordWatchdogLine(restartCause + "; not restarted: " + std::to_string(settings.restartLimit) +
                     " starts within " + std::to_string(settings.restartWindowMinutes) +
                     " min already; giving up until someone starts Tavolinix");
  if (attentionWindow == nullptr) attentionWindow = ShowAttentionWindow(moduleInstance, window);
}

void Watchdog::OnStandDown(DWORD installerProcessId) {
  UniqueKernelHandle installer(OpenProcess(SYNCHRONIZE, FALSE, installerProcessId));
  if (!installer) return;  // already gone: nothing to wait for
  RecordWatchdogLine("standing down while the installer (pid " + std::to_string(installerProcessId) + ") runs");
  standDowns.push_back(std::move(installer));
}

void Watchdog::SetSessionMessagesPaused(bool paused) {
  sessionAway = paused;
  // A locked or disconnected session is no hang; count afresh after it.
  probe.StartAfresh();
}

void Watchdog::PublishHungOrRestarting(bool published) {
  (void)(published ? SetEvent(hungOrRestarting.Get()) : ResetEvent(hungOrRestarting.Get()));
}

bool Watchdog::Idle() const {
  return !watched && !restartWanted && attentionWindow == nullptr && standDowns.empty();
}

}  // namespace tavolinix
