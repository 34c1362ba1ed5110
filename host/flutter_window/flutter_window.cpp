// FlutterWindow's lifecycle: starting the engine in the window, routing the
// window's messages, and shutting everything down before the window goes.
#include "host/flutter_window/flutter_window.h"

#include <optional>
#include <utility>

#include "host/common/app_constants.h"
#include "host/common/user_mutex.h"
#include "host/diagnostics/crash_channel.h"
#include "host/engine/standard_method_codec.h"
#include "host/flutter_window/shell_notify.h"
#include "host/plugins/plugin_registrant.h"
#include "host/sound/sound_player.h"

namespace tavolinix {

namespace {

constexpr char kWindowChannelName[] = "app.tavolinix/window";

}  // namespace

FlutterWindow::FlutterWindow(const LaunchBundle& launchBundle) : bundle(launchBundle) {
  savedPlacement.length = sizeof(WINDOWPLACEMENT);
}

FlutterWindow::~FlutterWindow() {
  // The base destructor only sees a Win32Window, so this hook's releases
  // happen here for a window that still exists.
  RemoveTrayIcon();
  ShutDownEngine();
  CloseNewestSound();
}

bool FlutterWindow::AfterCreate() {
  if (!Win32Window::AfterCreate()) return false;

  const RECT client = ClientBounds();
  auto created = std::make_unique<flutter::FlutterViewController>(
      client.right - client.left, client.bottom - client.top, bundle);
  // A controller from an earlier opening goes only after the new one is stored.
  std::unique_ptr<flutter::FlutterViewController> previous =
      std::exchange(viewController, std::move(created));
  previous.reset();
  // "Failed to create view controller." is already on standard error.
  if (viewController->engine() == nullptr || viewController->view() == nullptr) return false;

  RegisterAllPlugins(viewController->engine());
  AttachContent(viewController->view()->GetNativeWindow());

  windowChannel = std::make_unique<flutter::MethodChannel>(
      viewController->engine()->messenger(), kWindowChannelName,
      &flutter::StandardMethodCodec::GetInstance());
  windowChannel->SetMethodCallHandler(
      [this](const flutter::MethodCall& call, std::unique_ptr<flutter::MethodResult> result) {
        HandleWindowCall(call, std::move(result));
      });

  // The process entry owns this mutex as the single-instance lock; this
  // handle only keeps the named object open while the window runs. A failure
  // here must not stop the till.
  instanceMutex = OpenOrCreateUserMutex(kSingleInstanceLockName);
  (void)RegisterApplicationRestart(nullptr, 0);

  // The window was created hidden; show it once the engine has a frame, so
  // that staff never see an empty window. From then on it takes links.
  viewController->engine()->SetNextFrameCallback([this]() {
    (void)Reveal();
    handoffReadiness.Set(NativeHandle());
    // NOTE: WM_TIMER is retrieved only once no posted message and no paint
    // is pending: the hook runs after the revealed window has been painted,
    // not inside the engine's frame callback. Without the timer (it cannot
    // fail short of a desktop out of resources) the hook runs now.
    if (firstFrameHook && SetTimer(NativeHandle(), kFirstFrameHookTimerId, USER_TIMER_MINIMUM, nullptr) == 0) {
      RunFirstFrameHook();
    }
  });
  viewController->ForceRedraw();
  return true;
}

LRESULT FlutterWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Whatever ends the window from here on is an orderly end: the user's
  // close, the application's exit. Set before anything else, so that a crash
  // while shutting down is dumped but not restarted.
  if (message == WM_DESTROY) MarkOrderlyEnd();
  // The engine and its plugins see every message first.
  std::optional<LRESULT> handled;
  if (viewController) handled = viewController->HandleTopLevelWindowProc(window, message, wparam, lparam);
  if (EndWithSession(message, wparam, lparam)) {
    // Only after the engine and the plugins have seen the message and shut
    // down: the window goes, and with it the loop and the process (exit 0).
    Dispose();
    return 0;
  }
  if (handled) return *handled;
  if (message == TaskbarCreatedMessage()) {
    RestoreTrayIcon();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }

  switch (message) {
    case WM_FONTCHANGE:
      if (viewController) viewController->engine()->ReloadSystemFonts();
      break;
    case WM_COMMAND:
      if (HandleMenuCommand(wparam)) return 0;
      break;
    case kTrayCallbackMessage:
      HandleTrayNotification(lparam);
      return 0;
    case WM_DPICHANGED:
      if (inFullscreen) return KeepCoveringMonitor(window);
      break;
    case WM_TIMER:
      if (wparam != kFirstFrameHookTimerId) break;
      (void)KillTimer(window, kFirstFrameHookTimerId);  // a one-shot: it fires once
      RunFirstFrameHook();
      return 0;
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void FlutterWindow::RunFirstFrameHook() {
  if (firstFrameHook) std::exchange(firstFrameHook, nullptr)();
}

void FlutterWindow::BeforeDestroy() {
  // First, so that a launch handing over from now on starts an instance of
  // its own instead of trusting its link to a closing one.
  handoffReadiness.Clear();
  // The icon goes before the engine, so that no click reaches a dying engine.
  RemoveTrayIcon();
  instanceMutex.Reset();
  ShutDownEngine();
  CloseNewestSound();
  Win32Window::BeforeDestroy();
}

bool FlutterWindow::EndWithSession(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_ENDSESSION || wparam == FALSE) return false;
  // NOTE: after this message returns Windows may end the process with any
  // exit code; the watchdog must not take that for a crash.
  MarkOrderlyEnd();
  // NOTE: Windows ends the process as soon as WM_ENDSESSION (wparam TRUE)
  // returns, without WM_DESTROY: the orderly shutdown that the destroy hook
  // gives the engine and the plugins' databases happens now or never. It
  // runs after the engine has seen the message, whoever answers it.
  BeforeDestroy();
  // NOTE: with ENDSESSION_CLOSEAPP (the Restart Manager closing the app for
  // an installer or an update) the session goes on and nothing ends the
  // process: without the window going too, it would stay blank, holding the
  // single-instance lock, until a later WM_CLOSE.
  return (lparam & ENDSESSION_CLOSEAPP) != 0;
}

void FlutterWindow::ShutDownEngine() {
  if (windowChannel) {
    // Nothing may call into this window through the channel once the engine is gone.
    windowChannel->SetMethodCallHandler(nullptr);
    windowChannel.reset();
  }
  // The field is cleared before the controller goes, so that nothing reached
  // during its destruction finds a half-destroyed controller.
  std::unique_ptr<flutter::FlutterViewController> ending = std::move(viewController);
  ending.reset();
}

}  // namespace tavolinix
