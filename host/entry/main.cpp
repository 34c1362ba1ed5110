// The process entry: hand over to the running instance, or become it: start
// the engine in the main window and run the message loop until it is closed.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/entry/com_apartment.h"
#include "host/entry/console.h"
#include "host/entry/console_close.h"
#include "host/entry/launch_bundle.h"
#include "host/entry/launch_decision.h"
#include "host/entry/message_loop.h"
#include "host/entry/single_instance_lock.h"
#include "host/entry/text_utils.h"
#include "host/flutter_window/flutter_window.h"

namespace {

constexpr wchar_t kWindowTitle[] = L"Tavolinix";
constexpr wchar_t kDataDirectory[] = L"data";
constexpr tavolinix::WindowPoint kWindowOrigin{50, 50};
constexpr tavolinix::WindowSize kWindowSize{1600, 900};

constexpr int kExitAfterHandoff = 0;
constexpr int kExitAfterLoop = 0;
constexpr int kExitWindowFailed = 1;
constexpr int kExitNoReadyInstance = 1;

// Says on standard error why a launch that found no ready instance gives up.
void ReportNoReadyInstance() {
  std::fprintf(stderr,
               "Tavolinix: another instance holds the single-instance lock but did not become "
               "ready within %lu s; nothing was started and the link was not delivered.\n",
               static_cast<unsigned long>(tavolinix::kReadyWaitBoundMs / 1000));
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

  // Held until the process returns: from before the window exists until
  // after it is gone, so that exactly one launch starts fully.
  tavolinix::SingleInstanceLock lock;
  switch (tavolinix::DecideLaunch(kWindowTitle, lock).outcome) {
    case tavolinix::LaunchDecision::Outcome::kHandedOver:
      return kExitAfterHandoff;
    case tavolinix::LaunchDecision::Outcome::kNoReadyInstance:
      ReportNoReadyInstance();
      return kExitNoReadyInstance;
    case tavolinix::LaunchDecision::Outcome::kStartHere:
      break;
  }

  const bool hasConsole = PrepareConsole();
  tavolinix::ComApartment apartment;

  tavolinix::LaunchBundle bundle(kDataDirectory);
  std::vector<std::string> arguments = tavolinix::CommandLineArgumentsUtf8();
  bundle.entrypointArguments = std::move(arguments);

  tavolinix::FlutterWindow window(bundle);
  if (!window.Open(kWindowTitle, kWindowOrigin, kWindowSize)) return kExitWindowFailed;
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
  return kExitAfterLoop;
}
