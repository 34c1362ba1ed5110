// The process entry: hand over to the running instance, or become it: start
// the engine in the main window and run the message loop until it is closed.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/entry/console.h"
#include "host/entry/launch_decision.h"
#include "host/entry/launch_bundle.h"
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

// Runs the message loop until WM_QUIT. No accelerators, no dialog filtering.
void RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    (void)TranslateMessage(&message);
    (void)DispatchMessageW(&message);
  }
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
      std::fprintf(stderr,
                   "Tavolinix: another instance holds the single-instance lock but did not become "
                   "ready within %lu s; nothing was started and the link was not delivered.\n",
                   static_cast<unsigned long>(tavolinix::kReadyWaitBoundMs / 1000));
      return kExitNoReadyInstance;
    case tavolinix::LaunchDecision::Outcome::kStartHere:
      break;
  }

  // Started from a console: share it as it is. Otherwise only a debugger
  // gets a console of its own for the engine's and the wrapper's messages.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
    tavolinix::AttachOrCreateConsole();
  }
  // Plugins may need COM; start-up goes on even if it is unavailable.
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  tavolinix::LaunchBundle bundle(kDataDirectory);
  std::vector<std::string> arguments = tavolinix::CommandLineArgumentsUtf8();
  bundle.entrypointArguments = std::move(arguments);

  tavolinix::FlutterWindow window(bundle);
  if (!window.Open(kWindowTitle, kWindowOrigin, kWindowSize)) return kExitWindowFailed;
  window.SetExitOnClose(true);
  RunMessageLoop();
  // Before the window object, and with it the engine, goes.
  CoUninitialize();
  return kExitAfterLoop;
}
