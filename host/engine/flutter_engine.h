// flutter::FlutterEngine: one engine instance of the engine library.
#ifndef TAVOLINIX_HOST_ENGINE_FLUTTER_ENGINE_H_
#define TAVOLINIX_HOST_ENGINE_FLUTTER_ENGINE_H_

#include <functional>
#include <memory>
#include <string>

#include "host/engine/binary_messenger.h"
#include "host/engine/client_wrapper_namespace.h"
#include "host/engine/flutter_desktop_api.h"
#include "host/engine/launch_bundle.h"
#include "host/engine/plugin_registry.h"

namespace tavolinix_client_wrapper {

class FlutterEngine : public PluginRegistry {
 public:
  // Creates the engine from the bundle (FlutterDesktopEngineCreate). The
  // engine may be missing afterwards: see has_engine().
  explicit FlutterEngine(const tavolinix::LaunchBundle& bundle);
  // Ends the engine unless a view controller took it over.
  ~FlutterEngine() override;
  FlutterEngine(const FlutterEngine&) = delete;
  FlutterEngine& operator=(const FlutterEngine&) = delete;

  // Returns true while this object holds a live engine handle.
  bool has_engine() const { return engine_ != nullptr; }

  // Returns the engine's messenger (owned by this object), or null without an engine.
  BinaryMessenger* messenger();

  // Stores `callback` (destroying any stored one) to run once after the
  // engine's next frame, on the window's thread; the slot is empty again
  // after it ran.
  void SetNextFrameCallback(std::function<void()> callback);

  // Asks the engine to reload the system fonts (after WM_FONTCHANGE).
  void ReloadSystemFonts();

  FlutterDesktopPluginRegistrarRef RegistrarForPlugin(const std::string& plugin_name) override;

 private:
  friend class FlutterViewController;

  // Hands the engine over to a view controller, which ends it from then on;
  // this object keeps using the handle but never ends it.
  FlutterDesktopEngineRef RelinquishEngine();
  // Forgets the handle once the view controller that took it over has ended
  // it (a failed creation ends the engine at once), so that nothing later,
  // such as a font reload or a registrar lookup, touches an ended engine.
  void ForgetEngine();

  // The engine library's next-frame function: runs the stored callable once.
  static void OnNextFrame(void* user_data);

  // The engine in use; null when creation failed or the handle is spent.
  FlutterDesktopEngineRef engine_ = nullptr;
  // False once a view controller took the engine over and ends it.
  bool owns_engine_ = true;
  // Present exactly while engine_ is.
  std::unique_ptr<BinaryMessenger> messenger_;
  // The callable for the next frame; empty when none waits.
  std::function<void()> next_frame_callback_;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_FLUTTER_ENGINE_H_
