// The process entry: hand over to the running instance, or become it: start
// the engine in the main window and run the message loop until it is closed.
#include <windows.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/handoff_readiness.h"
#include "host/common/window_names.h"
#include "host/diagnostics/crash_channel.h"
#include "host/diagnostics/crash_dumps.h"
#include "host/diagnostics/host_log.h"
#include "host/diagnostics/log_check_timer.h"
#include "host/engine/launch_bundle.h"
#include "host/entry/com_apartment.h"
#include "host/entry/console.h"
#include "host/entry/console_close.h"
#include "host/entry/fault_visibility.h"
#include "host/entry/handoff.h"
#include "host/entry/interactive_session.h"
#include "host/entry/launch_decision.h"
#include "host/entry/launch_records.h"
#include "host/entry/message_loop.h"
#include "host/entry/single_instance_lock.h"
#include "host/entry/text_utils.h"
#include "host/entry/watchdog_start.h"
#include "host/flutter_window/flutter_window.h"
#include "host/sound/module_path.h"
#include "resources/version.h"

namespace {

constexpr wchar_t kDataDirectory[] = L"data";
constexpr tavolinix::WindowPoint kWindowOrigin{50, 50};
constexpr tavolinix::WindowSize kWindowSize{1600, 900};

constexpr int kExitAfterHandoff = 0;
constexpr int kExitAfterLoop = 0;
constexpr int kExitWindowFailed = 1;
constexpr int kExitNoReadyInstance = 1;
constexpr int kExitInstanceMoreElevated = 1;
constexpr int kExitLinkUnconfirmed = 1;
constexpr int kExitNonInteractiveSession = 1;

// The main window, for the crash path: a crash removes its readiness mark
// first thing, so that launches meanwhile wait and then start afresh instead
// of handing their links to a dying instance.
HWND crashingWindow = nullptr;

void ForgetReadinessOnCrash() {
  if (crashingWindow != nullptr) tavolinix::RemoveReadinessMark(crashingWindow);
}

// Opens the log when output would go nowhere, with the start record first:
// the version, the executable and how many arguments it got (never their
// text). Costs nothing more where there is no log, on the handoff's fast path
// in particular.
void OpenLogWhereNeeded(tavolinix::HostLog& log, bool hasConsole, bool engineRuns) {
  if (!tavolinix::OutputGoesNowhere(hasConsole)) return;
  log.Open(engineRuns, tavolinix::StartRecord(TAVOLINIX_VERSION_TEXT,
                                              tavolinix::WideToUtf8(tavolinix::ModuleFilePath(nullptr).c_str()),
                                              tavolinix::CommandLineArgumentsUtf8().size()));
}

// Says on standard error, and in the log, why a launch starts nothing.
void ReportStartedNothing(const std::string& reason, tavolinix::HostLog& log) {
  std::cerr << "Tavolinix: " << reason << std::endl;
  log.Record(reason);
}

// Ends a launch that handed over or gave up: it touches no console, COM or
// window of its own, and records what it did when output goes to the log.
int EndWithoutStarting(const tavolinix::LaunchDecision& decision, tavolinix::HostLog& log) {
  using Outcome = tavolinix::LaunchDecision::Outcome;
  OpenLogWhereNeeded(log, /*hasConsole=*/false, /*engineRuns=*/false);
  log.Record(tavolinix::DecisionRecord(decision));
  int exitCode = kExitAfterHandoff;
  if (decision.outcome == Outcome::kNoReadyInstance) {
    std::cerr << "Tavolinix: another instance holds the single-instance lock but did not become ready within "
              << tavolinix::kReadyWaitBoundMs / 1000 << " s; nothing was started and the link was not delivered."
              << std::endl;
    exitCode = kExitNoReadyInstance;
  } else if (decision.outcome == Outcome::kInstanceMoreElevated) {
    std::cerr << "Tavolinix: the running instance runs as administrator and this launch does not; Windows "
                 "drops a link between them, so it was not delivered. Start Tavolinix the same way both times."
              << std::endl;
    exitCode = kExitInstanceMoreElevated;
  } else if (decision.outcome == Outcome::kLinkUnconfirmed) {
    std::cerr << "Tavolinix: handing the link to the running instance did not finish within "
              << tavolinix::kAppLinkBoundMs / 1000
              << " s; it may not have arrived. It was not sent again: open it once more if it is missing."
              << std::endl;
    exitCode = kExitLinkUnconfirmed;
  }
  log.Record(tavolinix::ExitRecord(exitCode));
  return exitCode;
}

// A launch in session 0 or on an invisible window station: nobody would see
// an instance started there, and the till's own lives elsewhere.
int EndInNonInteractiveSession(tavolinix::HostLog& log) {
  OpenLogWhereNeeded(log, /*hasConsole=*/false, /*engineRuns=*/false);
  ReportStartedNothing("started in a non-interactive session (a service, session 0): no window can be shown "
                       "there and no running instance reached; started nothing",
                       log);
  log.Record(tavolinix::ExitRecord(kExitNonInteractiveSession));
  return kExitNonInteractiveSession;
}

// Started from a console: share it. Otherwise only a debugger gets a console
// of its own, for the engine's and the wrapper's messages. Returns whose
// console the process now has; nothing without one.
std::optional<tavolinix::ConsoleOwner> PrepareConsole() {
  if (tavolinix::AttachToParentConsole()) return tavolinix::ConsoleOwner::kParentConsole;
  if (!IsDebuggerPresent()) return std::nullopt;
  tavolinix::AttachOrCreateConsole();
  if (GetConsoleWindow() == nullptr) return std::nullopt;
  return tavolinix::ConsoleOwner::kOwnConsole;
}

// Prepares this instance to be watched: its end of the crash channel now, the
// watchdog itself once the first frame is shown (start-up goes no slower).
// An elevated instance is not watched: a restart would run elevated, unasked.
void PrepareWatchdog(tavolinix::FlutterWindow& window, tavolinix::HostLog& log, tavolinix::LaunchOrigin origin) {
  if (tavolinix::RunsElevated()) {
    log.Record("watchdog: none for an instance running as administrator; crashes are dumped in-process and "
               "not restarted");
    return;
  }
  if (!tavolinix::OpenCrashChannel()) {
    log.Record("watchdog: none, the crash channel could not be prepared; crashes are dumped in-process and "
               "not restarted");
    return;
  }
  if (origin == tavolinix::LaunchOrigin::kWatchdogRestart) {
    // The watchdog that started this instance watches it already: a second
    // start would only spawn a watchdog that exits at once, or, if this
    // instance closes meanwhile, one that waits idle for the next. After the
    // first frame, as below: the window's creation registers for restart.
    window.SetFirstFrameHook([] { tavolinix::LeaveCrashesToWatchdog(); });
    return;
  }
  window.SetFirstFrameHook([&log] {
    const std::string failure = tavolinix::StartWatchdog();
    if (!failure.empty()) {
      log.Record("watchdog: " + failure + "; crashes are dumped in-process and not restarted");
    }
  });
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // The arguments are read again from GetCommandLineW; the show state is the
  // window's own decision once the first frame is drawn.

  tavolinix::MakeFaultsVisible();
  // Lives as long as the process: the crash handler records into it.
  static tavolinix::HostLog log;

  if (!tavolinix::RunsInInteractiveSession()) return EndInNonInteractiveSession(log);

  // Held until the process returns: from before the window exists until
  // after it is gone, so that exactly one launch starts fully.
  tavolinix::SingleInstanceLock lock;
  const tavolinix::LaunchOrigin origin = tavolinix::TakeLaunchOrigin();
  const tavolinix::LaunchDecision decision = tavolinix::DecideLaunch(tavolinix::kWindowTitle, lock, origin);
  if (decision.outcome != tavolinix::LaunchDecision::Outcome::kStartHere) {
    return EndWithoutStarting(decision, log);
  }

  const std::optional<tavolinix::ConsoleOwner> console = PrepareConsole();
  OpenLogWhereNeeded(log, console.has_value(), /*engineRuns=*/true);
  log.Record(tavolinix::DecisionRecord(decision));
  tavolinix::InstallCrashDumps(log.File());
  tavolinix::SetCrashPreparation(&ForgetReadinessOnCrash);
  tavolinix::ComApartment apartment;

  tavolinix::LaunchBundle bundle(kDataDirectory);
  std::vector<std::string> arguments = tavolinix::CommandLineArgumentsUtf8();
  bundle.entrypointArguments = std::move(arguments);

  tavolinix::FlutterWindow window(bundle);
  PrepareWatchdog(window, log, origin);
  if (!window.Open(tavolinix::kWindowTitle, kWindowOrigin, kWindowSize)) {
    log.Record("start failed: the main window or the engine's view could not be created (the "
               "engine's message, if any, is above)");
    log.Record(tavolinix::ExitRecord(kExitWindowFailed));
    return kExitWindowFailed;
  }
  crashingWindow = window.NativeHandle();
  // The plugins are registered now; a filter of theirs would take the crashes.
  if (tavolinix::CrashFilterReplaced()) {
    log.Record("crash dumps: a module replaced the unhandled-exception filter at start; crashes it "
               "does not pass on leave no dump");
  }
  window.SetExitOnClose(true);
  // Goes after the window's shutdown and after the COM apartment is left:
  // a closed console's handler waits for that, and the process ends as soon
  // as it returns.
  std::unique_ptr<tavolinix::ConsoleCloseHandler> consoleClose;
  if (console) consoleClose = std::make_unique<tavolinix::ConsoleCloseHandler>(window.NativeHandle(), *console);
  {
    std::unique_ptr<tavolinix::LogCheckTimer> logCheck;
    if (log.IsOpen()) logCheck = std::make_unique<tavolinix::LogCheckTimer>(log);
    tavolinix::RunUntilQuit(window);
  }
  crashingWindow = nullptr;
  apartment.Leave();
  log.Record(tavolinix::ExitRecord(kExitAfterLoop));
  return kExitAfterLoop;
}
