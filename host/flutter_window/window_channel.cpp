// The window-control channel "app.tavolinix/window": the application's calls
// into the host, and the tray events the host sends back.
#include <variant>

#include "host/flutter_window/flutter_window.h"
#include "host/sound/sound_player.h"

namespace tavolinix {

// Tested in this order; a name matches only byte for byte (case-sensitive,
// no trimming, no prefixes).
const FlutterWindow::WindowMethod FlutterWindow::kWindowMethods[] = {
    {"toggleFullscreen", &FlutterWindow::OnToggleFullscreen},
    {"isFullscreen", &FlutterWindow::OnIsFullscreen},
    {"initTray", &FlutterWindow::OnInitTray},
    {"destroyTray", &FlutterWindow::OnDestroyTray},
    {"playSound", &FlutterWindow::OnPlaySound},
};

void FlutterWindow::HandleWindowCall(const flutter::MethodCall& call,
                                     std::unique_ptr<flutter::MethodResult> result) {
  for (const WindowMethod& method : kWindowMethods) {
    if (call.method_name() == method.name) {
      (this->*method.handler)(call.arguments(), *result);
      return;
    }
  }
  result->NotImplemented();
}

void FlutterWindow::SendTrayEvent(const std::string& eventName) {
  // Before the channel exists (or after it is gone) the event has nowhere to go.
  if (!windowChannel) return;
  windowChannel->InvokeMethod("onTrayEvent", std::make_unique<flutter::EncodableValue>(eventName));
}

void FlutterWindow::OnToggleFullscreen(const flutter::EncodableValue*, flutter::MethodResult& result) {
  if (HWND window = NativeHandle()) ToggleFullscreen(window);
  result.Success();
}

void FlutterWindow::OnIsFullscreen(const flutter::EncodableValue*, flutter::MethodResult& result) {
  result.Success(flutter::EncodableValue(inFullscreen));
}

void FlutterWindow::OnInitTray(const flutter::EncodableValue*, flutter::MethodResult& result) {
  AddTrayIcon();
  result.Success();
}

void FlutterWindow::OnDestroyTray(const flutter::EncodableValue*, flutter::MethodResult& result) {
  RemoveTrayIcon();
  result.Success();
}

void FlutterWindow::OnPlaySound(const flutter::EncodableValue* arguments,
                                flutter::MethodResult& result) {
  const std::string* assetPath =
      arguments != nullptr ? std::get_if<std::string>(arguments) : nullptr;
  if (assetPath == nullptr) {
    result.Error("INVALID_ARG", "playSound requires a string asset path");
    return;
  }
  // A path that could leave the assets folder or break out of the MCI
  // command's quotes is refused before anything reaches MCI.
  if (!PlaySoundAsset(*assetPath)) {
    result.Error("INVALID_ARG", "playSound asset path must be a relative path inside the assets folder");
    return;
  }
  result.Success();
}

}  // namespace tavolinix
