// The stand-in's live objects behind each handle kind, and the tables that
// tell a live handle from an ended or unknown one.
//
// Everything here is used on the window's thread, except the messenger's
// reference count and lock, which the interface allows from any thread.
#ifndef TAVOLINIX_STANDINS_ENGINE_LIVE_OBJECTS_H_
#define TAVOLINIX_STANDINS_ENGINE_LIVE_OBJECTS_H_

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/bundle_paths.h"
#include "standins/engine/handle_table.h"
#include "standins/engine/view_window.h"

namespace standin {

// A handler the host registered for one channel.
struct MessageHandler {
  FlutterDesktopMessageCallback callback = nullptr;
  void* userData = nullptr;
};

// A top-level window-proc delegate a plugin registered.
struct WindowProcDelegate {
  FlutterDesktopWindowProcCallback callback = nullptr;
  void* userData = nullptr;
};

struct Engine {
  // The bundle's entries, resolved against the executable's folder.
  BundlePaths bundle;
  // Owned by the engine (one reference) and by whoever added references.
  FlutterDesktopMessengerRef messenger = nullptr;
  // One registrar serves every plugin; made on the first request.
  FlutterDesktopPluginRegistrarRef registrar = nullptr;
  // Runs once after the next frame; empty when nothing is waiting.
  VoidCallback nextFrameCallback = nullptr;
  void* nextFrameUserData = nullptr;
  // The view controller that took the engine over, null before that.
  FlutterDesktopViewControllerRef controller = nullptr;
  // Consulted in registration order by the top-level window hook.
  std::vector<WindowProcDelegate> windowProcDelegates;
};

struct Messenger {
  // Null once the engine ended: the messenger is then unavailable, but stays
  // valid for reference counting and locking as long as references remain.
  FlutterDesktopEngineRef engine = nullptr;
  std::atomic<int> references{1};
  // Held between FlutterDesktopMessengerLock and Unlock.
  std::recursive_mutex lock;
  // How deep the holder of `lock` has locked it: an Unlock without a Lock is
  // reported instead of corrupting the mutex.
  int lockDepth = 0;
  // One handler per channel.
  std::map<std::string, MessageHandler> handlers;
};

struct Registrar {
  FlutterDesktopEngineRef engine = nullptr;
  // Runs when the engine ends, before the registrar's handle does.
  FlutterDesktopOnPluginRegistrarDestroyed destructionHandler = nullptr;
};

struct ViewController {
  FlutterDesktopEngineRef engine = nullptr;
  FlutterDesktopViewRef view = nullptr;
};

struct View {
  std::unique_ptr<ViewWindow> window;
  FlutterDesktopViewControllerRef controller = nullptr;
};

// A message the application sent to the host, waiting for its answer.
struct PendingReply {
  FlutterDesktopMessengerRef messenger = nullptr;
  std::string channel;
  // The method of an `invoke`; none for raw bytes from `send`.
  std::optional<std::string> method;
};

struct LiveObjects {
  HandleTable<FlutterDesktopEngineRef, Engine> engines;
  HandleTable<FlutterDesktopMessengerRef, Messenger> messengers;
  HandleTable<FlutterDesktopPluginRegistrarRef, Registrar> registrars;
  HandleTable<FlutterDesktopViewControllerRef, ViewController> controllers;
  HandleTable<FlutterDesktopViewRef, View> views;
  HandleTable<const FlutterDesktopMessageResponseHandle*, PendingReply> responses;
};

// Returns the process's one set of tables.
LiveObjects& Live();

// Writes a `misuse` line for a call of `function` with an ended or unknown handle.
void ReportMisuse(const char* function, const void* handle);

// Return the live object of a handle, or report misuse by `function` and
// return null.
Engine* FindEngine(FlutterDesktopEngineRef engine, const char* function);
Messenger* FindMessenger(FlutterDesktopMessengerRef messenger, const char* function);
Registrar* FindRegistrar(FlutterDesktopPluginRegistrarRef registrar, const char* function);
ViewController* FindController(FlutterDesktopViewControllerRef controller, const char* function);
View* FindView(FlutterDesktopViewRef view, const char* function);

// Returns the messenger of an engine that has not ended, or reports misuse by
// `function` and returns null: an unavailable messenger sends nothing.
Messenger* FindAvailableMessenger(FlutterDesktopMessengerRef messenger, const char* function);

// Ends a live engine: its registrar's destruction handler runs, its messenger
// becomes unavailable, and every handle of it is unknown from then on.
void EndEngine(FlutterDesktopEngineRef engine);

// Drops one reference; the messenger's handle ends with the last.
void ReleaseMessenger(FlutterDesktopMessengerRef messenger);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_LIVE_OBJECTS_H_
