// The process entry: hand over to the running instance, or become it: start
// the engine in the main window and run the message loop until it is closed.
#include <windows.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/diagnostics/crash_dumps.h"
#include "host/diagnostics/host_log.h"
#include "host/entry/com_apartment.h"
#include "host/entry/console.h"
#include "host/entry/console_close.h"
#include "host/entry/launch_bundle.h"
#include "host/entry/launch_decision.h"
#include "host/entry/launch_records.h"
#include "host/entry/message_loop.h"
#include "host/entry/single_instance_lock.h"
#include "host/entry/text_utils.h"
#include "host/flutter_window/flutter_window.h"
#include "host/sound/module_path.h"
#include "resources/version.h"

namespace {

constexpr wchar_t kWindowTitle[] = L"Tavolinix";
constexpr wchar_t kDataDirectory[] = L"data";
constexpr tavolinix::WindowPoint kWindowOrigin{50, 50};
constexpr tavolinix::WindowSize kWindowSize{1600, 900};

constexpr int kExitAfterHandoff = 0;
constexpr int kExitAfterLoop = 0;
constexpr int kExitWindowFailed = 1;
constexpr int kExitNoReadyInstance = 1;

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

// Says on standard error why a launch that found no ready instance gives up.
void ReportNoReadyInstance() {
  std::cerr << "Tavolinix: another instance holds the single-instance lock but did not become ready "
               "within "
            << tavolinix::kReadyWaitBoundMs / 1000
            << " s; nothing was started and the link was not delivered." << std::endl;
}

// Ends a launch that handed over or gave up: it touches no console, COM or
// window of its own, and records what it did when output goes to the log.
int EndWithoutStarting(const tavolinix::LaunchDecision& decision, tavolinix::HostLog& log) {
  OpenLogWhereNeeded(log, /*hasConsole=*/false, /*engineRuns=*/false);
  log.Record(tavolinix::DecisionRecord(decision));
  int exitCode = kExitAfterHandoff;
  if (decision.outcome == tavolinix::LaunchDecision::Outcome::kNoReadyInstance) {
    ReportNoReadyInstance();
    exitCode = kExitNoReadyInstance;
  }
  log.Record(tavolinix::ExitRecord(exitCode));
  return exitCode;
}

// Started from a console: share it. Otherwise only a debugger gets a console
// of its own, for the engine's and the wrapper's messages. Returns whether
// the process now has a console.
bool PrepareConsole() {
  if (tavolinix::AttachToParentConsole()) return true;
  if (!IsDebuggerPresent()) return false;
  tavolinix::AttachOrCreateConsole();
  return GetConsoleWindow() != nullptr;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // The arguments are read again from GetCommandLineW; the show state is the
  // window's own decision once the first frame is drawn.

  // Lives as long as the process: the crash handler records into it.
  static tavolinix::HostLog log;

  // Held until the process returns: from before the window exists until
  // after it is gone, so that exactly one launch starts fully.
  tavolinix::SingleInstanceLock lock;
  const tavolinix::LaunchDecision decision = tavolinix::DecideLaunch(kWindowTitle, lock);
  if (decision.outcome != tavolinix::LaunchDecision::Outcome::kStartHere) {
    return EndWithoutStarting(decision, log);
  }

  const bool hasConsole = PrepareConsole();
  OpenLogWhereNeeded(log, hasConsole, /*engineRuns=*/true);
  log.Record(tavolinix::DecisionRecord(decision));
  tavolinix::InstallCrashDumps(log.File());
  tavolinix::ComApartment apartment;

  tavolinix::LaunchBundle bundle(kDataDirectory);
  std::vector<std::string> arguments = tavolinix::CommandLineArgumentsUtf8();
  bundle.entrypointArguments = std::move(arguments);

  tavolinix::FlutterWindow window(bundle);
  if (!window.Open(kWindowTitle, kWindowOrigin, kWindowSize)) {
    log.Record("start failed: the main window or the engine's view could not be created (the "
               "engine's message, if any, is above)");
    log.Record(tavolinix::ExitRecord(kExitWindowFailed));
    return kExitWindowFailed;
  }
  window.SetExitOnClose(true);
  {
    // Goes after the window's shutdown, which a closed console's handler
    // waits for.
    std::unique_ptr<tavolinix::ConsoleCloseHandler> consoleClose;
    if (hasConsole) {
      consoleClose = std::make_unique<tavolinix::ConsoleCloseHandler>(window.NativeHandle());
    }
    tavolinix::RunUntilQuit(window);
  }
  apartment.Leave();
  log.Record(tavolinix::ExitRecord(kExitAfterLoop));
  return kExitAfterLoop;
}
