// FlutterWindow: the application's one top-level window. It hosts the engine
// and its view, serves the window-control channel, and owns the fullscreen
// state, the tray icon and the single-instance mutex.
#ifndef TAVOLINIX_HOST_FLUTTER_WINDOW_FLUTTER_WINDOW_H_
#define TAVOLINIX_HOST_FLUTTER_WINDOW_FLUTTER_WINDOW_H_

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

#include "host/common/handoff_readiness.h"
#include "host/common/unique_handle.h"
#include "host/engine/encodable_value.h"
#include "host/engine/flutter_view_controller.h"
#include "host/engine/launch_bundle.h"
#include "host/engine/method_call.h"
#include "host/engine/method_channel.h"
#include "host/engine/method_result.h"
#include "host/window/win32_window.h"

namespace tavolinix {

class FlutterWindow : public Win32Window {
 public:
  // Keeps a copy of `bundle` for the engine it starts when the window opens.
  explicit FlutterWindow(const LaunchBundle& bundle);
  ~FlutterWindow() override;

  // Runs `hook` once, on the window's thread, once the first frame is shown,
  // the window painted, and the window takes links.
  void SetFirstFrameHook(std::function<void()> hook) { firstFrameHook = std::move(hook); }

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool AfterCreate() override;
  // Runs at the start of Open, in Dispose and again on WM_DESTROY: releases
  // only what exists.
  void BeforeDestroy() override;

 private:
  // One row of the window-control channel's method table.
  struct WindowMethod {
    const char* name;
    void (FlutterWindow::*handler)(const flutter::EncodableValue* arguments,
                                   flutter::MethodResult& result);
  };
  static const WindowMethod kWindowMethods[];

  // Window-control channel (window_channel.cpp).
  void HandleWindowCall(const flutter::MethodCall& call, std::unique_ptr<flutter::MethodResult> result);
  void SendTrayEvent(const std::string& eventName);
  void OnToggleFullscreen(const flutter::EncodableValue* arguments, flutter::MethodResult& result);
  void OnIsFullscreen(const flutter::EncodableValue* arguments, flutter::MethodResult& result);
  void OnInitTray(const flutter::EncodableValue* arguments, flutter::MethodResult& result);
  void OnDestroyTray(const flutter::EncodableValue* arguments, flutter::MethodResult& result);
  void OnPlaySound(const flutter::EncodableValue* arguments, flutter::MethodResult& result);

  // Stops the channel's calls into this window, then ends the view and the
  // engine; does nothing once they are gone.
  void ShutDownEngine();
  void RunFirstFrameHook();
  // On WM_ENDSESSION for an ending session, releases what the destroy hook
  // releases; ignores every other message. Returns true when the window must
  // go as well: the Restart Manager closes only the app (ENDSESSION_CLOSEAPP).
  bool EndWithSession(UINT message, WPARAM wparam, LPARAM lparam);

  // Borderless fullscreen (fullscreen.cpp).
  void ToggleFullscreen(HWND window);
  // WM_DPICHANGED in fullscreen: covers the monitor again instead of taking
  // the suggested windowed rectangle. Returns the message's result.
  LRESULT KeepCoveringMonitor(HWND window);

  // Tray icon and menu (tray_icon.cpp).
  void AddTrayIcon();
  void RemoveTrayIcon();
  // On "TaskbarCreated": adds the icon again to a recreated, empty
  // notification area, or updates it where it is still there.
  void RestoreTrayIcon();
  void ShowTrayMenu();
  // Reacts to one notification of the tray icon (the mouse message in lparam's low word).
  void HandleTrayNotification(LPARAM lparam);
  // Returns true when `wparam` names one of the tray menu's commands.
  bool HandleMenuCommand(WPARAM wparam);

  // The bundle the engine starts from; the window's own copy.
  LaunchBundle bundle;
  // The running engine and its view; null before AfterCreate and after BeforeDestroy.
  std::unique_ptr<flutter::FlutterViewController> viewController;
  // The window-control channel; exists only while the engine runs.
  std::unique_ptr<flutter::MethodChannel> windowChannel;
  // True while the window is in borderless fullscreen: decides the next toggle's direction.
  bool inFullscreen = false;
  // Placement and styles read on entering fullscreen, restored on leaving.
  WINDOWPLACEMENT savedPlacement{};
  LONG savedStyle = 0;
  LONG savedExStyle = 0;
  // True from an add (accepted by the shell or not) until the next removal.
  bool trayIconAdded = false;
  // The record handed to Shell_NotifyIconW; its hIcon is released on removal.
  NOTIFYICONDATAW trayIconData{};
  // The named single-instance mutex, held while the window runs.
  UniqueKernelHandle instanceMutex;
  // Tells a second launch that this window takes handed-over links: set at
  // the first reveal, cleared first thing when the window goes.
  HandoffReadinessMark handoffReadiness;
  // What the process does once the window is up (it starts the watchdog).
  std::function<void()> firstFrameHook;
  // The one-shot timer after which the first-frame hook runs.
  static constexpr UINT_PTR kFirstFrameHookTimerId = 1;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_FLUTTER_WINDOW_FLUTTER_WINDOW_H_
