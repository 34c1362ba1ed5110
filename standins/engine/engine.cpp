// The engine functions: creation (keeping the properties), messenger and
// registrar access, the next-frame callback, font reload, destruction.
#include <memory>
#include <string>
#include <vector>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/engine_messages.h"
#include "standins/engine/live_objects.h"
#include "standins/engine/task_window.h"
#include "standins/engine/transcript.h"
#include "standins/engine/view_window.h"

using standin::Live;

namespace {

// Writes the `engine` line: the properties exactly as the caller passed them.
void RecordProperties(const FlutterDesktopEngineProperties& properties) {
  std::vector<std::string> args;
  if (properties.dart_entrypoint_argv != nullptr) {
    for (int i = 0; i < properties.dart_entrypoint_argc; ++i) {
      const char* arg = properties.dart_entrypoint_argv[i];
      args.emplace_back(arg != nullptr ? arg : "");
    }
  }
  standin::TranscriptLine line("engine");
  line.AddString("assets", standin::Utf8FromWide(properties.assets_path))
      .AddString("icu", standin::Utf8FromWide(properties.icu_data_path))
      .AddString("aot", standin::Utf8FromWide(properties.aot_library_path));
  if (properties.dart_entrypoint != nullptr) {
    line.AddString("entrypoint", properties.dart_entrypoint);
  } else {
    line.AddNull("entrypoint");
  }
  line.AddStringList("args", args)
      .AddInt("argc", properties.dart_entrypoint_argc)
      .AddBool("argvNull", properties.dart_entrypoint_argv == nullptr)
      .AddRaw("settings", "[" + std::to_string(static_cast<int>(properties.gpu_preference)) + "," +
                              std::to_string(static_cast<int>(properties.ui_thread_policy)) + "]")
      .Write();
}

}  // namespace

FlutterDesktopEngineRef FlutterDesktopEngineCreate(const FlutterDesktopEngineProperties* engine_properties) {
  if (engine_properties == nullptr) return nullptr;
  RecordProperties(*engine_properties);
  // Made now, on the window thread: replies and the script run there, even
  // when some later call comes from another thread.
  (void)standin::TaskWindow();
  auto engine = std::make_unique<standin::Engine>();
  engine->bundle = standin::ResolveBundle(engine_properties->assets_path,
                                          engine_properties->icu_data_path,
                                          engine_properties->aot_library_path);
  const FlutterDesktopEngineRef handle = Live().engines.Add(std::move(engine));
  // One message of the engine's own on its standard error, as a real engine
  // writes some: where it ends up shows where the engine's output goes.
  standin::WriteEngineMessage("flutter_windows (stand-in): engine created.");
  auto messenger = std::make_unique<standin::Messenger>();
  messenger->engine = handle;
  Live().engines.Find(handle)->messenger = Live().messengers.Add(std::move(messenger));
  return handle;
}

bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  standin::Engine* found = standin::FindEngine(engine, __func__);
  if (found == nullptr) return false;
  if (found->controller != nullptr) {
    // The view controller owns this engine and will end it: ending it here
    // would leave the controller with an ended engine.
    standin::ReportMisuse(__func__, engine);
    return false;
  }
  standin::EndEngine(engine);
  return true;
}

FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine) {
  const standin::Engine* found = standin::FindEngine(engine, __func__);
  return found != nullptr ? found->messenger : nullptr;
}

FlutterDesktopPluginRegistrarRef FlutterDesktopEngineGetPluginRegistrar(FlutterDesktopEngineRef engine,
                                                                        const char* plugin_name) {
  standin::Engine* found = standin::FindEngine(engine, __func__);
  if (found == nullptr) return nullptr;
  standin::TranscriptLine line("registrar");
  if (plugin_name != nullptr) {
    line.AddString("plugin", plugin_name);
  } else {
    line.AddNull("plugin");
  }
  line.Write();
  if (found->registrar == nullptr) {
    auto registrar = std::make_unique<standin::Registrar>();
    registrar->engine = engine;
    found->registrar = Live().registrars.Add(std::move(registrar));
  }
  return found->registrar;
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine, VoidCallback callback,
                                              void* user_data) {
  standin::Engine* found = standin::FindEngine(engine, __func__);
  if (found == nullptr) return;
  found->nextFrameCallback = callback;
  found->nextFrameUserData = user_data;
  // A callback set after the first frame waits for the next one: make one.
  if (const standin::ViewController* controller = Live().controllers.Find(found->controller)) {
    if (const standin::View* view = Live().views.Find(controller->view)) view->window->RequestFrame();
  }
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine) {
  if (standin::FindEngine(engine, __func__) == nullptr) return;
  standin::TranscriptLine("fonts").Write();
}
