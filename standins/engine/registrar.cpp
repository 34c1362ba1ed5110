// The plugin registrar functions: one registrar per engine, serving every
// plugin with the engine's messenger and its top-level window hook.
#include <algorithm>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/live_objects.h"

using standin::Live;

namespace {

// Returns the live engine of a live registrar, reporting misuse by `function` otherwise.
standin::Engine* EngineOf(FlutterDesktopPluginRegistrarRef registrar, const char* function) {
  const standin::Registrar* found = standin::FindRegistrar(registrar, function);
  return found != nullptr ? Live().engines.Find(found->engine) : nullptr;
}

}  // namespace

FlutterDesktopMessengerRef FlutterDesktopPluginRegistrarGetMessenger(FlutterDesktopPluginRegistrarRef registrar) {
  const standin::Engine* engine = EngineOf(registrar, __func__);
  return engine != nullptr ? engine->messenger : nullptr;
}

void FlutterDesktopPluginRegistrarSetDestructionHandler(FlutterDesktopPluginRegistrarRef registrar,
                                                        FlutterDesktopOnPluginRegistrarDestroyed callback) {
  standin::Registrar* found = standin::FindRegistrar(registrar, __func__);
  if (found != nullptr) found->destructionHandler = callback;
}

void FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopWindowProcCallback delegate,
    void* user_data) {
  standin::Engine* engine = EngineOf(registrar, __func__);
  if (engine == nullptr || delegate == nullptr) return;
  auto& delegates = engine->windowProcDelegates;
  // A delegate is known by its function: registering it again updates its data.
  const auto known = std::find_if(delegates.begin(), delegates.end(),
                                  [delegate](const standin::WindowProcDelegate& d) { return d.callback == delegate; });
  if (known != delegates.end()) {
    known->userData = user_data;
  } else {
    delegates.push_back(standin::WindowProcDelegate{delegate, user_data});
  }
}

void FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopWindowProcCallback delegate) {
  standin::Engine* engine = EngineOf(registrar, __func__);
  if (engine == nullptr) return;
  auto& delegates = engine->windowProcDelegates;
  delegates.erase(std::remove_if(delegates.begin(), delegates.end(),
                                 [delegate](const standin::WindowProcDelegate& d) { return d.callback == delegate; }),
                  delegates.end());
}
